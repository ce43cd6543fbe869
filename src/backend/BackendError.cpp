/*
 * Builds the client's error values from an HTTP answer or from a local failure. fromResponse()
 * tries several JSON spellings for each field and falls back to a text for the status. Every path
 * ends in the constructor, which bounds the message for display.
 */
#include "backend/BackendError.hpp"

#include <nlohmann/json.hpp>

namespace zarid {

namespace {

// Integers become text, so 404 reads as "404"; a member of another type counts as absent.
std::optional<std::string> stringMember(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return std::nullopt;
}

std::string statusText(int status) {
    switch (status) {
    case 400: return "Bad request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 409: return "Conflict";
    case 413: return "Payload too large";
    case 415: return "Unsupported media type";
    case 429: return "Too many requests";
    default: return status >= 500 ? "The server failed (status " + std::to_string(status) + ")"
                                  : "Request failed (status " + std::to_string(status) + ")";
    }
}

} // namespace

// An invalid byte becomes one replacement character and counts as one towards the limit, as does
// each whole sequence.
std::string boundedDisplayText(const std::string& text, std::size_t limit) {
    std::string out;
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size() && points < limit;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A stray
        // continuation byte gets 1 and is caught below.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        bool valid = i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // Only one byte is skipped, so what follows is read again: 0xC3 followed by "(" gives a
        // replacement character and then "(".
        if (!valid || (len == 1 && c >= 0x80)) {
            out += "\xEF\xBF\xBD"; // replacement character
            i += 1;
        } else if (len == 1 && (c < 0x20 || c == 0x7F)) {
            out += ' ';
            i += 1;
        } else {
            out.append(text, i, len);
            i += len;
        }
        ++points;
    }
    return out;
}

// Only the message is cut and cleaned; detail and hint are kept as received.
BackendError::BackendError(Kind kind, int status, std::optional<std::string> code, std::string message,
                           std::optional<std::string> detail, std::optional<std::string> hint)
    : kind_(kind), status_(status), code_(std::move(code)), message_(boundedDisplayText(message)),
      detail_(std::move(detail)), hint_(std::move(hint)) {}

BackendError BackendError::fromResponse(int status, const std::string& body) {
    // With exceptions off, a body that is not JSON yields a discarded value, which is no object
    // and so takes the status-only path at the end.
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object()) {
        std::optional<std::string> code = stringMember(j, "code");
        // The auth server's "code" is the HTTP status; its own code is "error_code".
        if (auto errorCode = stringMember(j, "error_code")) code = errorCode;
        std::optional<std::string> message = stringMember(j, "message");
        if (!message) message = stringMember(j, "msg");
        if (!message) message = stringMember(j, "error_description");
        if (!message) message = stringMember(j, "error");
        // "error" serves as the code only when it was not used as the message.
        // {"error":"invalid_grant","error_description":"Bad"} gives code invalid_grant and message
        // Bad; "error" alone gives a message and no code.
        if (!code && stringMember(j, "error") && message != stringMember(j, "error")) code = stringMember(j, "error");
        return BackendError(Kind::http, status, code, message.value_or(statusText(status)), stringMember(j, "details"),
                            stringMember(j, "hint"));
    }
    return BackendError(Kind::http, status, std::nullopt, statusText(status));
}

BackendError BackendError::network(const std::string& message) {
    return BackendError(Kind::network, 0, std::nullopt, message);
}

BackendError BackendError::decoding(const std::string& message) {
    return BackendError(Kind::decoding, 0, std::nullopt, message);
}

BackendError BackendError::noSession() {
    return BackendError(Kind::noSession, 0, std::nullopt, "Auth session missing!");
}

} // namespace zarid
