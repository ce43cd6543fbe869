#pragma once
// A UUID compared as a value: written upper-case and hyphenated, read in
// either case.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static std::optional<Uuid> parse(std::string_view text);
    static Uuid random(); // version 4

    std::string toString() const;      // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string toLowerString() const; // for storage paths that use lower case
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;
};

} // namespace zarid

template <>
struct std::hash<zarid::Uuid> {
    size_t operator()(const zarid::Uuid& u) const noexcept {
        size_t h = 1469598103934665603ull;
        for (auto b : u.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
