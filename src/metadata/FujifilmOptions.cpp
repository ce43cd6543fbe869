/*
 * Writes and reads signed numbers behind a prefix, and looks up numeric ranges in the menu
 * catalogue. With a one-letter prefix, signedValue reads back what signedText wrote, zero
 * included.
 */
#include "metadata/FujifilmOptions.hpp"

#include <charconv>
#include <regex>

#include "metadata/SpecData.hpp"

namespace zarid::FujifilmOptions {

NumericRangeSpec range(std::string_view key) {
    const auto& ranges = SpecData::fujifilmMenu().ranges;
    auto it = ranges.find(key);
    // fatal() must not return, because the line after it would then dereference end().
    if (it == ranges.end()) SpecData::fatal("fujifilm-menu.json missing range '" + std::string(key) + "'");
    return it->second;
}

std::string signedText(std::string_view prefix, std::int64_t value) {
    std::string out(prefix);
    if (value > 0) out += '+';
    out += std::to_string(value);
    return out;
}

std::optional<std::int64_t> signedValue(std::string_view text, std::string_view prefix) {
    // The prefix goes into the pattern as it is; callers pass single letters.
    std::regex pattern;
    try {
        pattern = std::regex(std::string(prefix) + R"(([+-]?\d+))");
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    std::match_results<std::string_view::const_iterator> match;
    // The search skips a prefix with no number right behind it: "B x B-3" with "B" matches "B-3".
    if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
    std::string_view rest(&*match[0].first, static_cast<std::size_t>(match[0].length()));
    if (rest.empty()) return std::nullopt;
    rest.remove_prefix(1); // the prefix's first character
    // from_chars accepts a minus sign but rejects a plus, so "+2" has to become "2" first.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // A number too large for 64 bits sets ec and yields nothing.
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

} // namespace zarid::FujifilmOptions
