/*
 * Picks an account's display name from several sources, returning at the first usable one.
 */
#include "editor/AccountDisplayName.hpp"

namespace zarid {

std::string accountDisplayName(const AccountNameSources& s, const std::string& fallback) {
    if (s.hasProfile && s.profileDisplayName && !s.profileDisplayName->empty()) return *s.profileDisplayName;
    if (s.hasUser) {
        if (s.userMetadata.is_object()) {
            const auto it = s.userMetadata.find("display_name");
            if (it != s.userMetadata.end() && it->is_string() && !it->get<std::string>().empty())
                return it->get<std::string>();
        }
        // Without an "@", find returns npos and substr keeps the whole text.
        if (s.userEmail && !s.userEmail->empty()) return s.userEmail->substr(0, s.userEmail->find('@'));
    }
    return fallback;
}

} // namespace zarid
