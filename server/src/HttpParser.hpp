#pragma once
// The parsers of what a client sends: the request head (request line and
// header fields), the body framing (Content-Length or chunked) and
// multipart/form-data upload bodies. Strict: whatever could be read two
// ways is refused. Free of Qt, so that they can be fuzzed on their own.
#include "HttpMessage.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zarid {

enum class BodyFraming { None, Length, Chunked };

struct ParsedHead {
    HttpRequest request; // without body and peer address
    BodyFraming framing = BodyFraming::None;
    long long contentLength = 0;
};

struct HeadError {
    int status = 400;
    std::string message;
};

// Parses a request head: everything before the blank line that ends it.
std::variant<ParsedHead, HeadError> parseRequestHead(std::string_view head);

// Reads a body in the framing of its head, in pieces as they arrive, up to
// `maxBytes` of content.
class BodyDecoder {
public:
    enum class State { NeedMore, Done, Failed };

    BodyDecoder(BodyFraming framing, long long contentLength, std::size_t maxBytes);

    // Takes bytes from the front of `data` and returns how many it used;
    // bytes after the end of the body are left for the next request.
    std::size_t feed(std::string_view data);
    State state() const { return state_; }
    int errorStatus() const { return errorStatus_; }
    std::string& body() { return body_; }
    std::size_t bodySize() const { return body_.size(); }
    // Bytes still to come of a body of known length (Content-Length); 0 for chunked bodies.
    long long remainingLength() const {
        return framing_ == BodyFraming::Length && state_ == State::NeedMore ? static_cast<long long>(remaining_) : 0;
    }

private:
    enum class Step { SizeLine, Data, DataEnd, Trailer };
    void fail(int status);
    std::size_t feedChunked(std::string_view data);

    BodyFraming framing_;
    std::size_t maxBytes_;
    State state_ = State::NeedMore;
    int errorStatus_ = 0;
    std::string body_;
    unsigned long long remaining_ = 0; // of the body (length) or of the chunk (chunked)
    Step step_ = Step::SizeLine;
    std::string line_;                 // a chunk-size or trailer line being read
    std::size_t trailerBytes_ = 0;
};

struct MultipartUpload {
    std::string bytes;
    std::string contentType;  // of the file part, "" when it has none
    std::optional<std::string> cacheControl; // the "cacheControl" field as sent
};

// A multipart/form-data body with one file part and an optional
// "cacheControl" field; nothing when it cannot be read.
std::optional<MultipartUpload> parseMultipart(std::string_view body, std::string_view contentType);

} // namespace zarid
