/*
 * Converts, trims, case-maps and splits UTF-8 texts with the help of ICU. Input is decoded by
 * forEachCodePoint; case mapping and character splitting then work on UTF-16, the form ICU takes,
 * and return through toUtf8, while trimming works on whole code points. Failures are not reported
 * to the caller: ill-formed input turns into U+FFFD, and a failing ICU call has a fallback result.
 */
#include "camera/UnicodeText.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace zarid::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of a UTF-8 text; every ill-formed sequence gives one U+FFFD.
template <typename Fn>
void forEachCodePoint(std::string_view utf8, Fn&& fn) {
    // U8_NEXT classifies bytes by value, so they must be unsigned; a plain char may be negative
    // from 0x80 on.
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the sequence it reads, ill-formed or not, which is what ends the loop. A
        // negative c marks an ill-formed one.
        U8_NEXT(s, i, length, c);
        fn(c < 0 ? kReplacement : static_cast<char32_t>(c));
    }
}

// Splits the code point into groups of six bits behind a lead byte: U+00E9 gives C3 A9, and U+20AC
// gives E2 82 AC. Surrogates must be replaced beforehand, as toUtf8 does, because the three-byte
// branch would encode them into invalid UTF-8.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string changeCase(std::string_view utf8, bool upper) {
    const std::u16string source = toUtf16(utf8);
    // Case mapping can lengthen a text, up to three units for one. "straße" has 6 units, gets room
    // for 22 and needs 7 in upper case.
    std::u16string result(source.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const auto fn = upper ? u_strToUpper : u_strToLower;
    // The root locale: the mapping never follows the process locale.
    const std::int32_t n = fn(reinterpret_cast<UChar*>(result.data()), static_cast<std::int32_t>(result.size()),
                              reinterpret_cast<const UChar*>(source.data()), static_cast<std::int32_t>(source.size()),
                              "", &status);
    // On failure the text comes back with its case unchanged, so a caller cannot tell this from a
    // text that needed no mapping.
    if (U_FAILURE(status) || n < 0) return std::string(utf8);
    // Cuts off the unused zero units, which would otherwise become part of the text.
    result.resize(static_cast<std::size_t>(n));
    return toUtf8(result);
}

} // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough without regrowth: a code point takes at least as many UTF-8 bytes as UTF-16 units.
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](char32_t c) {
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (U16_IS_LEAD(u) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
            appendUtf8(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, utf16[i + 1])));
            // The trail unit was used together with its lead; visited again, it would add a stray
            // U+FFFD.
            ++i;
        } else if (U16_IS_SURROGATE(u)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Decodes first so that white space of several bytes, such as U+3000, is recognised. A text of
// nothing but white space leaves first equal to last and gives an empty string. Ill-formed bytes
// inside the text come back as U+FFFD.
std::string trimmed(std::string_view utf8) {
    std::u32string points;
    forEachCodePoint(utf8, [&](char32_t c) { points.push_back(c); });
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && isSpace(points[first])) ++first;
    while (last > first && isSpace(points[last - 1])) --last;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = first; i < last; ++i) appendUtf8(out, points[i]);
    return out;
}

std::string upperCased(std::string_view utf8) { return changeCase(utf8, true); }
std::string lowerCased(std::string_view utf8) { return changeCase(utf8, false); }

bool isLetterOrDigit(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

std::vector<Character> characters(std::string_view utf8) {
    const std::u16string units = toUtf16(utf8);
    std::vector<Character> out;
    if (units.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator keeps a pointer to the units instead of a copy, so units must stay alive and
    // unchanged until ubrk_close.
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                                   static_cast<std::int32_t>(units.size()), &status);
    if (U_FAILURE(status) || it == nullptr) {
        // Without break data, code points stand in for characters.
        for (std::size_t i = 0; i < units.size();) {
            // Takes a surrogate pair as one step of 2 units, so that toUtf8 never sees half of it.
            const std::size_t n = (U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) ? 2 : 1;
            out.push_back({toUtf8(std::u16string_view(units).substr(i, n)), n});
            i += n;
        }
        return out;
    }
    std::int32_t start = ubrk_first(it);
    // Each boundary ends one character and starts the next. An "e" followed by U+0301 is a single
    // entry with a utf16Length of 2.
    for (std::int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        const auto n = static_cast<std::size_t>(end - start);
        out.push_back({toUtf8(std::u16string_view(units).substr(static_cast<std::size_t>(start), n)), n});
    }
    ubrk_close(it);
    return out;
}

} // namespace zarid::unicode
