#pragma once
// The library filter's set of flag kinds, an 8-bit option set:
// 1 picks, 2 unflagged, 4 rejects. Empty means no flag filter.
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "library/ImageFlag.hpp"

namespace zarid {

struct FlagFilter {
    std::uint8_t rawValue = 0;

    static constexpr std::uint8_t picks = 1;
    static constexpr std::uint8_t unflagged = 2;
    static constexpr std::uint8_t rejects = 4;

    constexpr FlagFilter() = default;
    constexpr explicit FlagFilter(std::uint8_t raw) : rawValue(raw) {}
    constexpr FlagFilter(std::initializer_list<std::uint8_t> members) {
        for (auto m : members) rawValue |= m;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(std::uint8_t member) const { return (rawValue & member) == member; }
    constexpr void insert(std::uint8_t member) { rawValue |= member; }
    constexpr void remove(std::uint8_t member) { rawValue &= static_cast<std::uint8_t>(~member); }
    constexpr FlagFilter unionWith(FlagFilter o) const { return FlagFilter(rawValue | o.rawValue); }
    constexpr bool operator==(const FlagFilter&) const = default;

    // The member a photo with this flag needs.
    static constexpr std::uint8_t memberFor(std::optional<ImageFlag> flag) {
        if (!flag) return unflagged;
        return *flag == ImageFlag::pick ? picks : rejects;
    }
};

} // namespace zarid
