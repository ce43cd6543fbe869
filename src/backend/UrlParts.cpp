/*
 * Splits absolute URLs into parts and percent-encodes text. parseUrl peels the text step by step:
 * scheme, fragment, query, then the authority with its user info and port, and what is left is the
 * path. Nothing is decoded, and only the scheme changes case. The two encoders share one routine
 * and differ only in which bytes they leave alone.
 */
#include "backend/UrlParts.hpp"

#include "core/UrlText.hpp"

namespace zarid {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isSubDelim(unsigned char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

std::string encode(std::string_view text, bool pathCharacters) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // A percent sign is in neither set, so text that is already encoded gets encoded again:
        // "%20" becomes "%2520".
        if (isUnreserved(c) || (pathCharacters && (isSubDelim(c) || c == ':' || c == '@' || c == '/'))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<UrlParts> parseUrl(std::string_view text) {
    if (!isValidUrlText(text)) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    // A colon after one of these belongs to a path, query or fragment, as in "/a:b", so the text
    // has no scheme.
    if (scheme.find_first_of("/?#") != std::string_view::npos) return std::nullopt;
    UrlParts parts;
    parts.scheme = asciiLower(scheme);
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, because a "?" behind "#" is part of it: "p#a?b" has no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        parts.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" ends the user info, so "a@b@h" leaves the host "h".
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view host = authority;
        // A bracketed address holds colons of its own and must be handled before the port search:
        // "[::1]:80" gives the host "[::1]", brackets kept.
        if (!host.empty() && host.front() == '[') {
            const auto close = host.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = host.substr(0, close + 1);
            authority.remove_prefix(close + 1);
            if (!authority.empty() && authority.front() != ':') return std::nullopt;
        } else if (const auto portColon = host.find(':'); portColon != std::string_view::npos) {
            // Digits or nothing may follow the colon. The port is checked and then dropped, so
            // "h:" and "h:80" both give "h".
            const std::string_view port = host.substr(portColon + 1);
            for (char c : port)
                if (c < '0' || c > '9') return std::nullopt;
            host = host.substr(0, portColon);
        }
        parts.host = std::string(host);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string trimWhitespace(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string percentEncodePath(std::string_view text) { return encode(text, true); }
std::string percentEncodeComponent(std::string_view text) { return encode(text, false); }

} // namespace zarid
