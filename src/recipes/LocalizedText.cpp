#include "recipes/LocalizedText.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace zarid {
namespace {

std::unique_ptr<icu::Collator> makeCollator() {
    // The C and POSIX locales map to en_US_POSIX, whose collation orders by
    // code point (upper case first); people get the root order there.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX" || std::string_view(locale.getName()) == "en_US_POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (collator) {
        // Secondary strength: base letters and accents count, case does not.
        collator->setStrength(icu::Collator::SECONDARY);
    }
    return collator;
}

// One collator per thread: ICU collators are not meant to be shared by
// threads that compare at the same time.
icu::Collator* collator() {
    thread_local std::unique_ptr<icu::Collator> instance = makeCollator();
    return instance.get();
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

icu::UnicodeString folded(std::string_view text) {
    auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.foldCase();
    return s;
}

} // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    auto* c = collator();
    if (!c) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                       icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string localizedCaseInsensitiveSortKey(std::string_view text) {
    auto* c = collator();
    if (!c) return std::string(text);
    const auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(static_cast<std::size_t>(s.length()) * 4 + 16, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    int32_t needed = c->getSortKey(s, bytes, static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        bytes = reinterpret_cast<uint8_t*>(key.data());
        needed = c->getSortKey(s, bytes, needed);
    }
    // The key ends with a zero byte, which plain string order does not need.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
    return key;
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (isAscii(text) && isAscii(part)) {
        if (part.size() > text.size()) return false;
        const auto hit = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                     [](char x, char y) { return asciiFold(x) == asciiFold(y); });
        return hit != text.end();
    }
    return folded(text).indexOf(folded(part)) >= 0;
}

} // namespace zarid
