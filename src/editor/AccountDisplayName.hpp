#pragma once
// The name the window shows for the signed-in account.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarid {

// What the name is chosen from: the profile's display name (when a profile
// has loaded) and two fields of the signed-in backend user (when one is).
struct AccountNameSources {
    bool hasProfile = false;
    std::optional<std::string> profileDisplayName;
    bool hasUser = false;
    nlohmann::json userMetadata = nlohmann::json::object();
    std::optional<std::string> userEmail;
};

// First match: a non-empty profile display name (not trimmed); a non-empty
// text under the user metadata's "display_name"; the part of the user's
// e-mail before its first "@"; the fallback.
std::string accountDisplayName(const AccountNameSources& sources, const std::string& fallback);

} // namespace zarid
