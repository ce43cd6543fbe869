/*
 * Turns a profile's links into chips. chips trims each link, completes it to an absolute address
 * and parses it, then platform classifies the parsed host and path, and the result picks the label
 * and icon. Links that are blank or do not parse to a host are dropped without affecting the
 * others.
 */
#include "backend/SocialLinkChip.hpp"

#include <array>
#include <utility>

namespace zarid {

namespace {

using P = SocialLinkChip::Platform;

// The bare domains (compared lower-cased, after a leading "www.") of the
// platforms recognised by host, in the order they are tried.
const std::array<std::pair<std::string_view, P>, 9> kDomains = {{
    {"instagram.com", P::instagram},
    {"tiktok.com", P::tiktok},
    {"twitter.com", P::twitter},
    {"x.com", P::twitter},
    {"youtube.com", P::youtube},
    {"youtu.be", P::youtube},
    {"threads.net", P::threads},
    {"bsky.app", P::bluesky},
    {"github.com", P::github},
}};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

std::string_view SocialLinkChip::platformLabel(Platform p) {
    switch (p) {
    case P::instagram: return "Instagram";
    case P::tiktok: return "TikTok";
    case P::twitter: return "Twitter";
    case P::youtube: return "YouTube";
    case P::threads: return "Threads";
    case P::bluesky: return "Bluesky";
    case P::github: return "GitHub";
    case P::mastodon: return "Mastodon";
    case P::other: return "";
    }
    return "";
}

std::string_view SocialLinkChip::platformIcon(Platform p) {
    switch (p) {
    case P::instagram: return "camera";
    case P::tiktok: return "music.note";
    case P::twitter: return "bird";
    case P::youtube: return "play.rectangle";
    case P::threads: return "at";
    case P::bluesky: return "cloud";
    case P::github: return "chevron.left.forwardslash.chevron.right";
    case P::mastodon: return "ellipsis.bubble";
    case P::other: return "globe";
    }
    return "globe";
}

SocialLinkChip::Platform SocialLinkChip::platform(const UrlParts& url) {
    if (url.host.empty()) return P::other;
    std::string host = asciiLower(url.host);
    if (startsWith(host, "www.")) host.erase(0, 4);
    for (const auto& [domain, platform] : kDomains)
        if (host == domain) return platform;
    // A path test has to serve where hosts aren't fixed. It comes after the table because a listed
    // host may use "/@name" paths as well and must keep its own platform.
    return startsWith(url.path, "/@") ? P::mastodon : P::other;
}

std::vector<SocialLinkChip> SocialLinkChip::chips(const std::vector<std::string>& links) {
    std::vector<SocialLinkChip> out;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string text = trimWhitespace(links[i]);
        if (text.empty()) continue;
        // The lower-cased copy serves the scheme test only. The address keeps its own spelling,
        // since upper and lower case can differ in a path.
        const std::string lower = asciiLower(text);
        const std::string absolute =
            startsWith(lower, "http://") || startsWith(lower, "https://") ? text : "https://" + text;
        const auto parts = parseUrl(absolute);
        if (!parts || parts->host.empty()) continue;
        const Platform p = platform(*parts);
        SocialLinkChip chip;
        if (p == P::other) {
            chip.label = startsWith(parts->host, "www.") ? parts->host.substr(4) : parts->host;
        } else {
            chip.label = std::string(platformLabel(p));
        }
        chip.icon = std::string(platformIcon(p));
        // The index counts skipped links too: after one blank link, the next chip's id starts with
        // "1-". Equal links still get different ids.
        chip.id = std::to_string(i) + "-" + absolute;
        chip.url = absolute;
        chip.accessibilityLabel = "Open " + chip.label;
        out.push_back(std::move(chip));
    }
    return out;
}

} // namespace zarid
