/*
 * Tries the sources in turn and returns at the first usable one, so a missing profile or user just
 * moves on to the next.
 */
#include "account/AccountDisplayName.hpp"

namespace zarid {

std::string accountDisplayName(const std::optional<Profile>& profile, const std::optional<AuthUser>& user,
                               const std::string& fallback) {
    if (profile && profile->displayName && !profile->displayName->empty()) return *profile->displayName;
    if (user) {
        if (user->userMetadata.is_object()) {
            const auto it = user->userMetadata.find("display_name");
            if (it != user->userMetadata.end() && it->is_string() && !it->get<std::string>().empty())
                return it->get<std::string>();
        }
        // Without an "@", find gives npos and substr keeps the whole text; "ann@home" gives "ann".
        if (user->email && !user->email->empty()) return user->email->substr(0, user->email->find('@'));
    }
    return fallback;
}

} // namespace zarid
