#pragma once
// HTTP/1.1 requests and responses as the server's endpoints see them, and
// the small text helpers of the protocol. Free of Qt, so that the parsers
// can be fuzzed on their own.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarid {

struct HttpRequest {
    std::string method;
    std::string path;                 // percent-decoded
    std::string rawPath;              // as sent
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    std::map<std::string, std::string> headers;              // lower-case names
    std::string body;
    std::string peerAddress;          // the client's address, for per-address limits
    std::string account;              // the subject of a verified bearer token, "" for anonymous requests
    bool http10 = false;              // an HTTP/1.0 request line

    std::string header(const std::string& lowerName) const;
    // The first query value of a name, or "" when absent.
    std::string queryValue(const std::string& name) const;
    bool hasQuery(const std::string& name) const;
};

// A body sent from an open file, read piece by piece while the client takes
// it, so that an answer nobody reads never sits in memory whole.
struct FileBody {
    std::shared_ptr<std::FILE> file;
    long long size = 0;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    FileBody fileBody; // when it holds a file, the body is that file and `body` stays empty

    static HttpResponse json(int status, std::string body);
    static HttpResponse empty(int status);
    void setHeader(const std::string& name, const std::string& value);
    std::string header(const std::string& name) const;
};

const char* httpReasonPhrase(int status);
std::string percentDecode(const std::string& text, bool plusAsSpace = false);
bool isValidUtf8(std::string_view text);
// An RFC 9110 token (header names, media type parts, cache directives).
bool isHttpToken(std::string_view text);
// A header value that can be written on one line: no CR, LF or NUL.
bool isSafeHeaderValue(std::string_view text);
// "type/subtype" with optional ";name=value" parameters.
bool isValidMediaType(std::string_view text);
// Cache-Control directives: token ["=" (token | quoted-string)], comma-separated.
bool isValidCacheControl(std::string_view text);
// `text` without the spaces and tabs at either end (a field value's
// optional whitespace).
std::string_view trimmedOws(std::string_view text);
// The items of a comma-separated header value, trimmed ("a, b" gives a and b).
std::vector<std::string> headerListItems(std::string_view value);
// The lower-case "type/subtype" of a media type, without parameters.
std::string mediaTypeEssence(std::string_view text);

} // namespace zarid
