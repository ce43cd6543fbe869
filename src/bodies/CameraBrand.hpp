#pragma once
// The two camera makers recipes are written for; raw texts "fujifilm" and "ricoh".
#include <array>
#include <optional>
#include <string_view>

#include "core/Json.hpp"

namespace zarid {

enum class CameraBrand { fujifilm, ricoh };

inline constexpr std::array<CameraBrand, 2> kAllCameraBrands = {CameraBrand::fujifilm, CameraBrand::ricoh};

inline constexpr std::string_view rawValue(CameraBrand b) { return b == CameraBrand::fujifilm ? "fujifilm" : "ricoh"; }

// Case matters; any other text gives nothing.
inline constexpr std::optional<CameraBrand> cameraBrandFromRaw(std::string_view raw) {
    if (raw == "fujifilm") return CameraBrand::fujifilm;
    if (raw == "ricoh") return CameraBrand::ricoh;
    return std::nullopt;
}

// Coded on its own as the raw text; any other value fails to decode.
inline nlohmann::json toJson(CameraBrand b) { return std::string(rawValue(b)); }
inline CameraBrand cameraBrandFromJson(const nlohmann::json& value) {
    if (const auto b = cameraBrandFromRaw(json::asString(value, "CameraBrand"))) return *b;
    throw json::DecodeError("Cannot initialize CameraBrand from invalid String value " + value.dump());
}

} // namespace zarid
