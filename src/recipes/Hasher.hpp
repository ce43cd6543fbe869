#pragma once
// Feeds values in order into one hash, as the recipe values hash their fields.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Date.hpp"
#include "core/Uuid.hpp"

namespace zarid {

class Hasher {
public:
    template <typename T>
    void add(const T& value) {
        mix(std::hash<T>{}(value));
    }
    // A presence marker (0 absent, 1 present), then the value when present.
    template <typename T>
    void add(const std::optional<T>& value) {
        mix(value ? 1 : 0);
        if (value) add(*value);
    }
    void add(const Date& date) { add(date.secondsSince2001); }
    std::size_t finish() const { return state_; }

private:
    void mix(std::size_t v) { state_ ^= v + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2); }
    std::size_t state_ = 0xCBF29CE484222325ull;
};

} // namespace zarid
