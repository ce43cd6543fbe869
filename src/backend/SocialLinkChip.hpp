#pragma once
// A profile link shown as a chip: the platform it points to, a label, a
// symbol name, the address to open and an accessible name.
#include <string>
#include <string_view>
#include <vector>

#include "backend/UrlParts.hpp"

namespace zarid {

struct SocialLinkChip {
    enum class Platform { instagram, tiktok, twitter, youtube, threads, bluesky, github, mastodon, other };

    std::string id;    // position in the link list, "-", the URL
    std::string label;
    std::string icon;  // symbol name
    std::string url;   // absolute URL text opened on press
    std::string accessibilityLabel;

    bool operator==(const SocialLinkChip&) const = default;

    // One chip per link that parses (a scheme-less link gets "https://"),
    // in the links' order; ids keep the link's own position.
    static std::vector<SocialLinkChip> chips(const std::vector<std::string>& links);
    static Platform platform(const UrlParts& url);
    static std::string_view platformLabel(Platform platform);
    static std::string_view platformIcon(Platform platform);
};

} // namespace zarid
