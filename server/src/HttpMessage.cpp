/*
 * Holds the text rules of HTTP messages: decoding, UTF-8 validation, grammar checks for header
 * values, and lookup in the request and response objects. The two header checks work in layers:
 * they refuse overlong or line-breaking text, split it outside quoted strings, then test each part
 * as a token or parameter. Nothing here keeps state. The string_view results and parts point into
 * the text passed in, which must outlive them.
 */
#include "HttpMessage.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace zarid {

namespace {

std::string lower(std::string text) {
    // Changes A to Z only, so the result does not depend on the locale and the bytes of UTF-8
    // letters stay whole.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 0x7F can have.
bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// A quoted-string at the start of `text`; its length, or 0 when there is none.
std::size_t quotedStringLength(std::string_view text) {
    if (text.empty() || text.front() != '"') return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A backslash takes the next byte with it, so an escaped quote does not end the string:
        // "a\"b" has length 6. A backslash as the last byte leaves the string open and gives 0.
        if (c == '\\') {
            if (++i >= text.size()) return 0;
            unsigned char escaped = static_cast<unsigned char>(text[i]);
            if (escaped < 0x20 && escaped != '\t') return 0;
            continue;
        }
        // The length includes both quotes. Text may follow the closing one, so a caller that wants
        // nothing after it must compare lengths.
        if (c == '"') return i + 1;
        if ((c < 0x20 && c != '\t') || c == 0x7F) return 0;
    }
    return 0;
}

// token "=" (token | quoted-string)
bool isParameter(std::string_view text, bool valueRequired) {
    // Only the outer whitespace is dropped: "a = b" fails because the name would be "a " with its
    // space.
    text = trimmedOws(text);
    auto eq = text.find('=');
    // A bare name such as no-cache passes for Cache-Control, but not as a media type parameter.
    if (eq == std::string_view::npos) return !valueRequired && isHttpToken(text);
    std::string_view name = text.substr(0, eq);
    std::string_view value = text.substr(eq + 1);
    if (!isHttpToken(name) || value.empty()) return false;
    // The quoted string must fill the whole value: "a"b is refused, as its quoted part is 3 bytes
    // of 4.
    if (value.front() == '"') return quotedStringLength(value) == value.size();
    return isHttpToken(value);
}

// Splits at `sep` outside quoted strings; false when a quote is left open.
bool splitOutsideQuotes(std::string_view text, char sep, std::vector<std::string_view>& parts) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            std::size_t length = quotedStringLength(text.substr(i));
            if (length == 0) return false;
            // Lands on the closing quote, and the loop's own step moves past it. So a="x;y";b=1
            // splits at ';' into two parts, not three.
            i += length - 1;
        } else if (text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is added even when empty, so there is at least one part, and a trailing
    // separator as in "text/html;" leaves an empty part that isParameter refuses.
    parts.push_back(text.substr(start));
    return true;
}

} // namespace

std::string_view trimmedOws(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string percentDecode(const std::string& text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text. An incomplete or invalid escape is copied as it
        // stands: "100%" and "%zz" come out unchanged.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Decoded bytes are not decoded again, so "%2541" gives "%41". The result may hold
                // any byte, NUL and broken UTF-8 included.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // An encoded plus, "%2B", was handled above and stays a plus even when '+' stands for a
        // space.
        if (c == '+' && plusAsSpace) {
            out.push_back(' ');
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            // Plain ASCII, eight bytes at a time (large messages are mostly that).
            for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
                std::memcpy(&word, text.data() + i, 8);
                // The mask tests the top bit of all eight bytes at once. On a hit i stays at the
                // start of this word, and the outer loop finds the exact byte.
                if (word & 0x8080808080808080ULL) break;
            }
            continue;
        }
        // The lead byte gives the length and the top bits, and each following byte adds six: C3 A9
        // gives (0x03 << 6) | 0x29 = 0xE9, "é". C0 AF would give 0x2F, which fits in one byte, so
        // the range check below refuses it.
        int length = 0;
        unsigned int code = 0;
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07;
        else return false;
        // Must come before the loop, which reads the following bytes without a check of its own.
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool isHttpToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool isSafeHeaderValue(std::string_view text) {
    // The length 3 is given because a view made from the literal alone would end at the NUL and
    // not look for it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isValidMediaType(std::string_view text) {
    if (text.size() > 255 || !isSafeHeaderValue(text)) return false;
    std::vector<std::string_view> parts;
    if (!splitOutsideQuotes(text, ';', parts)) return false;
    std::string_view essence = trimmedOws(parts.front());
    auto slash = essence.find('/');
    // A second slash is refused here as well, since '/' is no token character: "a/b/c" leaves
    // "b/c" as the subtype.
    if (slash == std::string_view::npos || !isHttpToken(essence.substr(0, slash)) || !isHttpToken(essence.substr(slash + 1)))
        return false;
    // Part 0 is the type itself; the parameters start at 1.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!isParameter(parts[i], true)) return false;
    return true;
}

bool isValidCacheControl(std::string_view text) {
    if (text.empty() || text.size() > 255 || !isSafeHeaderValue(text)) return false;
    std::vector<std::string_view> parts;
    if (!splitOutsideQuotes(text, ',', parts)) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return isParameter(part, false); });
}

std::vector<std::string> headerListItems(std::string_view value) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    // pos may equal the size after a trailing comma; substr then gives an empty item, which is
    // dropped. "a,,b," gives two items.
    while (pos <= value.size()) {
        auto comma = value.find(',', pos);
        std::string_view item = trimmedOws(value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (!item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return items;
}

std::string mediaTypeEssence(std::string_view text) {
    // Without a ';' find gives npos and the whole text is taken. The form is not checked: "
    // Text/HTML ; q=1" gives "text/html", and "abc" stays "abc".
    std::string_view essence = trimmedOws(text.substr(0, text.find(';')));
    return lower(std::string(essence));
}

// The name must already be in lower case, as the map's keys are. An absent header and an empty one
// look the same.
std::string HttpRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::queryValue(const std::string& name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

// Tells a parameter given without a value from one not given at all, which queryValue cannot.
bool HttpRequest::hasQuery(const std::string& name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

HttpResponse HttpResponse::json(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

// Replaces the first header of that name in any letter case and keeps the spelling it was added
// with. To send a name twice, add to headers directly.
void HttpResponse::setHeader(const std::string& name, const std::string& value) {
    auto key = lower(name);
    for (auto& [n, v] : headers) {
        if (lower(n) == key) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::string HttpResponse::header(const std::string& name) const {
    auto key = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == key) return v;
    return {};
}

const char* httpReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Never null, so a status that is not listed still has text to write.
    default: return "Status";
    }
}

} // namespace zarid
