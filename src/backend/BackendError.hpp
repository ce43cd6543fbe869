#pragma once
// Every failure the backend client reports: the HTTP status (0 when no
// answer arrived), the service's code, message, details and hint. Table and
// procedure errors carry PostgreSQL codes ("P0001", "23505", …); the other
// services their own codes.
#include <exception>
#include <optional>
#include <string>

namespace zarid {

class BackendError : public std::exception {
public:
    enum class Kind {
        network,     // no answer: connection refused, time-out, cancelled
        http,        // an error answer of the service
        decoding,    // an answer that does not decode
        noSession,   // the call needs a signed-in user and there is none
        invalidInput // a request the client refuses to send
    };

    BackendError(Kind kind, int status, std::optional<std::string> code, std::string message,
                 std::optional<std::string> detail = std::nullopt, std::optional<std::string> hint = std::nullopt);

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::optional<std::string>& detail() const { return detail_; }
    const std::optional<std::string>& hint() const { return hint_; }

    // The text shown to users: the service's message (at most 500 characters).
    const char* what() const noexcept override { return message_.c_str(); }

    // An error answer of the service, read from its JSON body (PostgREST's
    // {code, message, details, hint}, the auth server's {error_code, msg,
    // error_description}, storage's {error, message}) or from the status alone.
    static BackendError fromResponse(int status, const std::string& body);
    static BackendError network(const std::string& message);
    static BackendError decoding(const std::string& message);
    static BackendError noSession();

private:
    Kind kind_;
    int status_;
    std::optional<std::string> code_;
    std::string message_;
    std::optional<std::string> detail_;
    std::optional<std::string> hint_;
};

// Text from a server or a link cut to at most `limit` characters (UTF-8
// code points), control characters replaced by spaces.
std::string boundedDisplayText(const std::string& text, std::size_t limit = 500);

} // namespace zarid
