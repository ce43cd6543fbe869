// The backend's reading of what clients send, over arbitrary bytes: the
// request head, the body in Content-Length or chunked framing (fed in pieces
// of varying size), and multipart upload bodies. It must refuse or read,
// never crash, and what it accepts must be safe to use: header values that
// stay on one line, texts that are UTF-8, bodies within their cap.
#include "HttpParser.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t piece = 1 + data[0] % 64;
    std::size_t maxBody = 1 + static_cast<std::size_t>(data[1]) * 64;
    std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto headEnd = input.find("\r\n\r\n");
    std::string_view headText = input.substr(0, headEnd);
    std::string_view rest = headEnd == std::string_view::npos ? std::string_view() : input.substr(headEnd + 4);

    auto parsed = zarid::parseRequestHead(headText);
    if (auto* error = std::get_if<zarid::HeadError>(&parsed)) {
        check(error->status >= 400 && error->status < 600);
        // Without a head, the bytes may still be a multipart body of a known boundary.
        auto upload = zarid::parseMultipart(input, "multipart/form-data; boundary=XyZ");
        if (upload) check(upload->bytes.size() <= input.size());
        return 0;
    }
    const auto& head = std::get<zarid::ParsedHead>(parsed);
    check(zarid::isValidUtf8(head.request.path));
    for (const auto& [key, value] : head.request.query) check(zarid::isValidUtf8(key) && zarid::isValidUtf8(value));
    for (const auto& [name, value] : head.request.headers) {
        check(zarid::isHttpToken(name) && zarid::isSafeHeaderValue(value));
        if (zarid::isValidMediaType(value) || zarid::isValidCacheControl(value)) check(zarid::isSafeHeaderValue(value));
        (void)zarid::mediaTypeEssence(value);
    }

    zarid::BodyDecoder decoder(head.framing, head.contentLength, maxBody);
    std::size_t offset = 0;
    while (decoder.state() == zarid::BodyDecoder::State::NeedMore && offset < rest.size()) {
        std::string_view chunk = rest.substr(offset, piece);
        std::size_t used = decoder.feed(chunk);
        check(used <= chunk.size());
        check(decoder.body().size() <= maxBody);
        if (used == 0 && decoder.state() == zarid::BodyDecoder::State::NeedMore) break;
        offset += used;
    }
    if (decoder.state() == zarid::BodyDecoder::State::Failed) check(decoder.errorStatus() >= 400);
    if (decoder.state() == zarid::BodyDecoder::State::Done && head.framing == zarid::BodyFraming::Length)
        check(decoder.body().size() == static_cast<std::size_t>(head.contentLength));

    std::string contentType = head.request.header("content-type");
    auto upload = zarid::parseMultipart(decoder.body(), contentType.empty() ? "multipart/form-data; boundary=XyZ" : contentType);
    if (upload) check(upload->bytes.size() <= decoder.body().size());
    return 0;
}
