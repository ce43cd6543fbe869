#pragma once
// A user's public profile: the signed-in user's own, held by the profile
// service, and any author's shown on a public profile page.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Uuid.hpp"

namespace zarid {

struct ProfileRow;
struct SocialLinksRow;

// A profile's links as the user typed them, trimmed, without blanks and
// repeats.
struct SocialLinks {
    std::vector<std::string> urls;

    bool operator==(const SocialLinks&) const = default;

    // Trimmed (white space and line breaks), empty texts and exact repeats
    // dropped; first occurrences keep their order.
    static std::vector<std::string> normalizedURLs(const std::vector<std::string>& urls);
    // Nothing without an object or when nothing is left after normalising.
    static std::optional<SocialLinks> fromRow(const std::optional<SocialLinksRow>& row);
};

struct Profile {
    Uuid id;                                // the user's identity
    std::string username;                   // empty when the row has none
    std::optional<std::string> displayName; // shown instead of the username when present
    std::optional<std::string> bio;
    std::optional<std::string> avatarURL;   // a text that parses as an absolute URL, or absent
    std::optional<SocialLinks> socialLinks; // absent rather than empty
    std::vector<std::string> cameras;       // camera model ids, in the user's order
    std::map<std::string, std::string> cameraColors; // model id -> colour id
    bool analyticsOptIn = false;

    bool operator==(const Profile&) const = default;

    static Profile fromRow(const ProfileRow& row);
};

} // namespace zarid
