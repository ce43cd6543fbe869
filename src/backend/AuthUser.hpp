#pragma once
// The signed-in user record of the backend's authentication (what
// AuthService.currentUser holds while someone is signed in).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Uuid.hpp"

namespace zarid {

struct AuthUser {
    Uuid id;
    nlohmann::json userMetadata = nlohmann::json::object(); // text keys to JSON values
    std::optional<std::string> email;

    bool operator==(const AuthUser&) const = default;
};

} // namespace zarid
