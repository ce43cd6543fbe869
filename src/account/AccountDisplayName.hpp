#pragma once
// The name the window shows for the signed-in account.
#include <optional>
#include <string>

#include "backend/AuthUser.hpp"
#include "backend/Profile.hpp"

namespace zarid {

// First match: the profile's display name when not empty (not trimmed); a
// non-empty text under the user metadata's "display_name"; the part of the
// user's e-mail before its first "@"; the fallback.
std::string accountDisplayName(const std::optional<Profile>& profile, const std::optional<AuthUser>& user,
                               const std::string& fallback);

} // namespace zarid
