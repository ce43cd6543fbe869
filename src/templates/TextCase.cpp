/*
 * Upper-cases UTF-8 text without consulting the locale, and trims and splits text into words.
 * upperCased() decodes one character at a time, maps it through upperOf() and re-encodes it with
 * appendUtf8() only if it changed. The trimming and splitting functions return views into their
 * argument, so the caller's text must outlive the results.
 */
#include "templates/TextCase.hpp"

#include <cstdint>

namespace zarid::textcase {

namespace {

char32_t upperOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20; // à … þ
    if (c == 0xFF) return 0x178;                                 // ÿ
    if (c == 0xB5) return 0x39C;                                 // µ
    if (c >= 0x100 && c <= 0x17F) {                              // Latin Extended-A
        // Dotless ı must be handled before the pair rule, which would take its odd code down to
        // 0x130, the dotted İ.
        if (c == 0x131) return U'I';
        if (c == 0x17F) return U'S';
        // Cases sit side by side in this block, but which parity is the small letter differs by
        // range: ā (0x101) goes to 0x100, while ĺ (0x13A) goes to 0x139. Codes outside both
        // ranges, such as 0x138 and 0x149, stay as they are.
        const bool pairedEvenOdd = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool pairedOddEven = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (pairedEvenOdd && (c & 1)) return c - 1;
        if (pairedOddEven && !(c & 1)) return c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20; // Greek α … ω
    // Kept out of the range above because 0x3C2 - 0x20 is 0x3A2, not a letter; both sigmas share
    // the capital 0x3A3.
    if (c == 0x3C2) return 0x3A3;                                // final sigma
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;               // Cyrillic а … я
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;               // ѐ … џ
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::string upperCased(std::string_view s) {
    std::string out;
    // Enough for the whole result: no mapping in upperOf() needs more bytes than its source, and ı
    // and ſ shrink from two to one.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
        }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails the size test, so the loop below never reads past the end.
        bool valid = len > 0 && i + std::size_t(len) <= s.size();
        for (int k = 1; valid && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cb & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // Copies a single byte and resumes at the next one, so a good character right after a
        // broken lead byte is still decoded.
        if (!valid) {
            out += s[i];
            ++i;
            continue;
        }
        // For é, bytes C3 A9 decode to 0xE9, which maps to 0xC9 and is written as C3 89.
        const char32_t u = upperOf(c);
        if (u == c) out.append(s.substr(i, std::size_t(len)));
        else appendUtf8(out, u);
        i += std::size_t(len);
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::vector<std::string_view> spaceSeparatedWords(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        // The test drops the empty piece that trailing spaces would otherwise produce.
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

} // namespace zarid::textcase
