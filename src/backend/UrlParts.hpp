#pragma once
// The small URL handling the backend side needs, without Qt: splitting an
// absolute URL into its parts, percent-encoding paths and query values, and
// trimming texts as the profile rules do.
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

struct UrlParts {
    std::string scheme; // lower case
    std::string host;   // as written (empty for "scheme:path" forms)
    std::string path;   // as written, "" or starting with "/"
    std::string query;  // without "?"
};

// An absolute URL ("scheme:" followed by the rest) made only of the
// characters a URI may hold; nothing otherwise. With "//", the authority is
// split into user info (dropped), host and port.
std::optional<UrlParts> parseUrl(std::string_view text);

// White space and line breaks removed at both ends.
std::string trimWhitespace(std::string_view text);

// Every byte outside the RFC 3986 path characters (unreserved, sub-delims,
// ":", "@", "/") written as %HH.
std::string percentEncodePath(std::string_view text);
// Every byte outside the unreserved characters written as %HH (query values).
std::string percentEncodeComponent(std::string_view text);

// ASCII lower case.
std::string asciiLower(std::string_view text);

} // namespace zarid
