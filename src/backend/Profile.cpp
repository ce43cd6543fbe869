/*
 * Converts decoded profile rows into the Profile the rest of the program uses, replacing most
 * absent columns with empty values and cleaning the links on the way.
 */
#include "backend/Profile.hpp"

#include <unordered_set>

#include "backend/BackendRows.hpp"
#include "backend/UrlParts.hpp"

namespace zarid {

std::vector<std::string> SocialLinks::normalizedURLs(const std::vector<std::string>& urls) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& url : urls) {
        std::string trimmed = trimWhitespace(url);
        // Repeats are judged after trimming, so " a ", "", "a", "b" gives "a", "b". The set holds
        // its own copy, which leaves the text free to be moved out below.
        if (trimmed.empty() || !seen.insert(trimmed).second) continue;
        out.push_back(std::move(trimmed));
    }
    return out;
}

std::optional<SocialLinks> SocialLinks::fromRow(const std::optional<SocialLinksRow>& row) {
    if (!row) return std::nullopt;
    auto urls = normalizedURLs(row->urls.value_or(std::vector<std::string>{}));
    if (urls.empty()) return std::nullopt;
    return SocialLinks{std::move(urls)};
}

Profile Profile::fromRow(const ProfileRow& row) {
    Profile p;
    p.id = row.id;
    p.username = row.username.value_or("");
    p.displayName = row.displayName;
    p.bio = row.bio;
    // An avatar text that does not parse is dropped, and the rest of the profile is still used.
    if (row.avatarURL && parseUrl(*row.avatarURL)) p.avatarURL = row.avatarURL;
    p.socialLinks = SocialLinks::fromRow(row.socialLinks);
    p.cameras = row.cameras.value_or(std::vector<std::string>{});
    p.cameraColors = row.cameraColors.value_or(std::map<std::string, std::string>{});
    p.analyticsOptIn = row.analyticsOptIn.value_or(false);
    return p;
}

} // namespace zarid
