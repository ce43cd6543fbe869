#pragma once
// A user's public profile as the backend stores it. Only the fields the
// recipe rules and the account name read are held here.
#include <optional>
#include <string>

#include "core/Uuid.hpp"

namespace zarid {

struct Profile {
    Uuid id;                                // the user's identity
    std::optional<std::string> displayName; // empty or absent: no display name
    std::optional<std::string> avatarURL;   // absent when the user has no avatar

    bool operator==(const Profile&) const = default;
};

} // namespace zarid
