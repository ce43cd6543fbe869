#pragma once
// Fujifilm sensor generation, ordered by generation; raw values 1 (i) to 5 (v).
#include <array>
#include <cstdint>
#include <optional>

#include "core/Json.hpp"

namespace zarid {

enum class XTransVersion : std::int64_t { i = 1, ii = 2, iii = 3, iv = 4, v = 5 };

inline constexpr std::array<XTransVersion, 5> kAllXTransVersions = {
    XTransVersion::i, XTransVersion::ii, XTransVersion::iii, XTransVersion::iv, XTransVersion::v};

inline constexpr std::int64_t rawValue(XTransVersion v) { return static_cast<std::int64_t>(v); }

// Nothing for any value outside 1 to 5.
inline constexpr std::optional<XTransVersion> xTransVersionFromRaw(std::int64_t raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<XTransVersion>(raw);
}

// Coded on its own as the raw integer; any other value fails to decode.
inline nlohmann::json toJson(XTransVersion v) { return rawValue(v); }
inline XTransVersion xTransVersionFromJson(const nlohmann::json& value) {
    if (const auto v = xTransVersionFromRaw(json::asInt(value, "XTransVersion"))) return *v;
    throw json::DecodeError("Cannot initialize XTransVersion from invalid Int value " + value.dump());
}

} // namespace zarid
