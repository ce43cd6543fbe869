/*
 * Turns raw request bytes into structures in three separate stages. parseRequestHead yields the
 * request along with the framing and length that a BodyDecoder is built from. The decoder then
 * takes the body in pieces, keeping its position between calls, until it is done or has failed
 * with an HTTP status. parseMultipart works on a body that is already complete and needs the
 * Content-Type value for its boundary. The stages share only the small helpers at the top, and bad
 * input comes back as a result value.
 */
#include "HttpParser.hpp"

#include <algorithm>
#include <charconv>

namespace zarid {

namespace {

constexpr std::size_t kMaxHeaderFields = 100;
// Counts the CRLF as well, and also bounds the line that closes a chunk's data.
constexpr std::size_t kMaxChunkLine = 4096;
// A budget for all trailer lines of one body together, not for each line.
constexpr std::size_t kMaxTrailerBytes = 8192;
constexpr std::size_t kMaxPartHeadBytes = 8192;

std::string lower(std::string_view text) {
    std::string out(text);
    // Only ASCII letters change, whatever the locale, so bytes of UTF-8 sequences pass through
    // intact.
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Bytes from 0x80 up are accepted. The parameter is unsigned so that they do not compare as
// negative.
bool isFieldValueByte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

HeadError headError(int status, std::string message) { return HeadError{status, std::move(message)}; }

std::optional<long long> decimal(std::string_view text) {
    // Eighteen digits stay below the long long maximum of about 9.2e18, so the conversion cannot
    // overflow. Leading zeros count towards the limit.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first non-digit, so the end pointer must be checked: "12a"
    // would otherwise read as 12.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

void splitQuery(const std::string& query, HttpRequest& request) {
    std::size_t pos = 0;
    // Splitting comes before decoding, so an escaped '&' or '=' stays inside its key or value.
    // After a trailing '&', pos equals the size, and the empty pair is skipped.
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (!pair.empty()) {
            // Only the first '=' separates: "a=b=c" gives key "a" and value "b=c", while "flag"
            // gives an empty value.
            auto eq = pair.find('=');
            std::string key = percentDecode(pair.substr(0, eq), true);
            std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), false);
            request.query.emplace_back(std::move(key), std::move(value));
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
}

// The value of parameter `name` in "a; name=value; b=\"quoted\"".
std::optional<std::string> parameter(std::string_view text, std::string_view name) {
    // Whatever precedes the first ';', such as the media type, is skipped.
    std::size_t pos = text.find(';');
    while (pos != std::string_view::npos && pos < text.size()) {
        std::string_view rest = trimmedOws(text.substr(pos + 1));
        auto eq = rest.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        // The key found is lowercased but the wanted name is not, so callers must pass it in lower
        // case.
        std::string key = lower(trimmedOws(rest.substr(0, eq)));
        std::string_view value = trimmedOws(rest.substr(eq + 1));
        std::string out;
        std::size_t used = 0;
        // A quoted value is read to its closing quote, so a ';' inside it does not end the
        // parameter. A backslash makes the next character literal, and a missing closing quote
        // ends the search with nothing.
        if (!value.empty() && value.front() == '"') {
            std::size_t i = 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out += value[i];
            }
            if (i >= value.size()) return std::nullopt;
            // Counts raw characters including both quotes, unlike out.size(), so the search for
            // the next ';' starts behind the quoted text.
            used = i + 1;
        } else {
            used = std::min(value.find(';'), value.size());
            out = std::string(trimmedOws(value.substr(0, used)));
        }
        if (key == name) return out;
        std::size_t next = value.find(';', used);
        if (next == std::string_view::npos) return std::nullopt;
        // value is a view into text, so the pointer difference turns its offset back into a
        // position in text.
        pos = static_cast<std::size_t>(value.data() + next - text.data());
    }
    return std::nullopt;
}

} // namespace

std::variant<ParsedHead, HeadError> parseRequestHead(std::string_view head) {
    ParsedHead parsed;
    HttpRequest& request = parsed.request;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    for (unsigned char c : requestLine)
        if (c < 0x20 || c == 0x7F) return headError(400, "control character in the request line");
    auto sp1 = requestLine.find(' ');
    // A missing first space carries npos into sp2, so the next check covers both. Exactly two
    // spaces are required: "GET  / HTTP/1.1" has three and is refused.
    auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return headError(400, "malformed request line");
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = requestLine.substr(sp2 + 1);
    if (!isHttpToken(method)) return headError(400, "malformed method");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return headError(400, "unsupported protocol version");
    if (target.empty() || target.front() != '/') return headError(400, "malformed request target");
    for (unsigned char c : target)
        if (c >= 0x80) return headError(400, "malformed request target");
    request.method = std::string(method);
    request.http10 = version == "HTTP/1.0";
    // The query is cut off before decoding, so an escaped '?' remains part of the path.
    auto qmark = target.find('?');
    request.rawPath = std::string(target.substr(0, qmark));
    request.path = percentDecode(request.rawPath);
    if (qmark != std::string_view::npos) splitQuery(std::string(target.substr(qmark + 1)), request);
    // Names and values become JSON texts and SQL parameters: only UTF-8.
    bool utf8 = isValidUtf8(request.path);
    for (const auto& [key, value] : request.query) utf8 = utf8 && isValidUtf8(key) && isValidUtf8(value);
    // Checked after decoding, because escapes can produce bytes that the raw target may not
    // contain.
    if (!utf8) return headError(400, "the request line is not valid UTF-8");

    std::size_t fields = 0;
    // Without a CRLF there are no header fields; npos + 2 would wrap round to 1 and read the
    // request line again.
    std::size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    bool haveLength = false;
    while (pos < head.size()) {
        auto next = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        pos = next == std::string_view::npos ? head.size() : next + 2;
        // The 100th field still passes and the 101st is answered with 431.
        if (++fields > kMaxHeaderFields) return headError(431, "too many header fields");
        if (line.empty() || line.front() == ' ' || line.front() == '\t') return headError(400, "folded or empty header line");
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return headError(400, "header line without a colon");
        // The name is not trimmed, so a blank before the colon reaches the token check with it.
        std::string_view name = line.substr(0, colon);
        if (!isHttpToken(name)) return headError(400, "malformed header name");
        std::string_view value = trimmedOws(line.substr(colon + 1));
        for (unsigned char c : value)
            if (!isFieldValueByte(c)) return headError(400, "control character in a header value");
        std::string key = lower(name);
        if (key == "content-length") {
            auto length = decimal(value);
            // Repeated lengths must agree: 5 and 5 pass, 5 and 6 do not. haveLength tells an
            // announced 0 from no header at all.
            if (!length || (haveLength && *length != parsed.contentLength)) return headError(400, "malformed Content-Length");
            parsed.contentLength = *length;
            haveLength = true;
        }
        auto [it, inserted] = request.headers.emplace(key, std::string(value));
        // Repeated fields are joined in order of arrival, as in "a, b". Content-Length keeps its
        // first text, since repeats are equal in value.
        if (!inserted && key != "content-length") it->second += ", " + std::string(value);
    }

    std::string coding = lower(trimmedOws(request.header("transfer-encoding")));
    if (request.headers.count("transfer-encoding")) {
        // Both framings at once is how requests are smuggled past proxies.
        if (haveLength || request.http10) return headError(400, "ambiguous message framing");
        // Two "chunked" headers were joined to "chunked, chunked" above and so end here, as does
        // an empty value.
        if (coding != "chunked") return headError(501, "unsupported transfer coding");
        parsed.framing = BodyFraming::Chunked;
    } else if (haveLength) {
        // A length of 0 becomes None, so the decoder starts out done instead of waiting for bytes.
        parsed.framing = parsed.contentLength > 0 ? BodyFraming::Length : BodyFraming::None;
    }
    return parsed;
}

BodyDecoder::BodyDecoder(BodyFraming framing, long long contentLength, std::size_t maxBytes)
    : framing_(framing), maxBytes_(maxBytes) {
    if (framing_ == BodyFraming::None) {
        state_ = State::Done;
    } else if (framing_ == BodyFraming::Length) {
        remaining_ = static_cast<unsigned long long>(contentLength);
        // An announced length over the limit fails before a single byte is taken.
        if (remaining_ > maxBytes_) fail(413);
        else if (remaining_ == 0) state_ = State::Done;
    }
}

void BodyDecoder::fail(int status) {
    state_ = State::Failed;
    errorStatus_ = status;
}

std::size_t BodyDecoder::feed(std::string_view data) {
    // Done and Failed are final: further input is left untouched and 0 is returned.
    if (state_ != State::NeedMore) return 0;
    if (framing_ == BodyFraming::Chunked) return feedChunked(data);
    // For a 100000-byte body arriving in small pieces, the first reservation asks for 65536 bytes
    // and the next for 100000, not the doubled 131072.
    std::size_t take = static_cast<std::size_t>(std::min<unsigned long long>(remaining_, data.size()));
    // Memory grows with what arrived, never beyond the announced length.
    if (body_.size() + take > body_.capacity())
        body_.reserve(static_cast<std::size_t>(std::min<unsigned long long>(
            body_.size() + remaining_, std::max<std::size_t>(2 * body_.capacity(), 64 * 1024))));
    body_.append(data.data(), take);
    remaining_ -= take;
    if (remaining_ == 0) state_ = State::Done;
    return take;
}

std::size_t BodyDecoder::feedChunked(std::string_view data) {
    // Input may be split anywhere, as step_, remaining_ and line_ carry over between calls.
    // "4\r\nWiki\r\n0\r\n\r\n" goes through SizeLine, Data, DataEnd, SizeLine and Trailer to Done,
    // using 14 bytes; what follows is not consumed.
    std::size_t used = 0;
    while (used < data.size() && state_ == State::NeedMore) {
        if (step_ == Step::Data) {
            std::size_t take = static_cast<std::size_t>(std::min<unsigned long long>(remaining_, data.size() - used));
            body_.append(data.data() + used, take);
            used += take;
            remaining_ -= take;
            if (remaining_ == 0) step_ = Step::DataEnd;
            continue;
        }
        // Line-oriented steps: collect up to the next LF.
        auto lf = data.find('\n', used);
        std::size_t end = lf == std::string_view::npos ? data.size() : lf + 1;
        // A partial line waits here for its rest, even when the CR and LF arrive in different
        // calls.
        line_.append(data.data() + used, end - used);
        used = end;
        // After 8000 trailer bytes the next trailer line may have 192. The inner min keeps the
        // unsigned subtraction from wrapping.
        std::size_t limit = step_ == Step::Trailer ? kMaxTrailerBytes - std::min(trailerBytes_, kMaxTrailerBytes) : kMaxChunkLine;
        // Must come before the test for a missing LF, or a line that never ends could grow without
        // bound.
        if (line_.size() > limit) {
            fail(step_ == Step::Trailer ? 431 : 400);
            break;
        }
        if (lf == std::string_view::npos) break;
        if (line_.size() < 2 || line_[line_.size() - 2] != '\r') {
            fail(400); // a bare LF ends no line here
            break;
        }
        // A view into line_, so line_ may be cleared only after the step has finished with it.
        std::string_view line(line_.data(), line_.size() - 2);
        if (step_ == Step::DataEnd) {
            // Anything between the chunk's last byte and its CRLF means the announced size was
            // wrong.
            if (!line.empty()) {
                fail(400);
                break;
            }
            step_ = Step::SizeLine;
        } else if (step_ == Step::SizeLine) {
            // Chunk extensions after ';' are ignored.
            std::string_view size = line.substr(0, line.find(';'));
            while (!size.empty() && (size.back() == ' ' || size.back() == '\t')) size.remove_suffix(1);
            unsigned long long value = 0;
            auto [ptr, ec] = std::from_chars(size.data(), size.data() + size.size(), value, 16);
            // Fifteen hex digits are 60 bits, so the value always fits.
            if (size.empty() || size.size() > 15 || ec != std::errc() || ptr != size.data() + size.size()) {
                fail(400);
                break;
            }
            // Subtracting avoids overflow in a sum, and cannot wrap because every earlier chunk
            // passed this check. With a limit of 100 and 90 bytes held, size "A" (10) passes and
            // "B" (11) fails.
            if (value > maxBytes_ - body_.size()) {
                fail(413);
                break;
            }
            remaining_ = value;
            step_ = value == 0 ? Step::Trailer : Step::Data;
        } else { // Trailer: fields are read past and dropped
            trailerBytes_ += line_.size();
            if (line.empty()) state_ = State::Done;
            else if (line.find(':') == std::string_view::npos) fail(400);
        }
        line_.clear();
    }
    return used;
}

std::optional<MultipartUpload> parseMultipart(std::string_view body, std::string_view contentType) {
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
    std::string delimiter = "--" + *boundary;
    // The CRLF before a delimiter belongs to the delimiter, so it is not counted as part of the
    // content.
    std::string separator = "\r\n" + delimiter;
    MultipartUpload upload;
    bool haveFile = false;
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    // Text before the first delimiter is allowed only if the delimiter starts a line. Testing pos
    // < 2 first keeps pos - 2 from wrapping.
    if (pos != 0 && (pos < 2 || body.substr(pos - 2, 2) != "\r\n")) return std::nullopt;
    while (true) {
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--") break; // the closing delimiter
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        // Also refuses a longer word that merely begins with the boundary.
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        auto headEnd = body.find("\r\n\r\n", pos);
        std::string_view head;
        std::size_t contentStart = 0;
        if (body.substr(pos, 2) == "\r\n") { // a part without header fields
            contentStart = pos + 2;
        } else {
            if (headEnd == std::string_view::npos || headEnd - pos > kMaxPartHeadBytes) return std::nullopt;
            head = body.substr(pos, headEnd - pos);
            contentStart = headEnd + 4;
        }
        auto next = body.find(separator, contentStart);
        // A body cut off before its closing delimiter is refused, not returned with partial
        // content.
        if (next == std::string_view::npos) return std::nullopt;
        std::string_view content = body.substr(contentStart, next - contentStart);

        // Declared inside the loop so that no part inherits the type or names of the one before.
        std::string partType;
        std::optional<std::string> name, filename;
        std::size_t at = 0;
        while (at < head.size()) {
            auto end = head.find("\r\n", at);
            std::string_view line = head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? head.size() : end + 2;
            auto colon = line.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            std::string key = lower(trimmedOws(line.substr(0, colon)));
            std::string_view value = trimmedOws(line.substr(colon + 1));
            if (key == "content-type") {
                partType = std::string(value);
            } else if (key == "content-disposition") {
                name = parameter(value, "name");
                filename = parameter(value, "filename");
            }
        }
        // A part is the file if it has a filename, even an empty one, or if its name is present
        // but empty.
        if (filename || (name && name->empty())) {
            if (haveFile) return std::nullopt; // two files: which one?
            upload.bytes = std::string(content);
            upload.contentType = partType;
            haveFile = true;
        } else if (name && lower(*name) == "cachecontrol") {
            upload.cacheControl = std::string(content);
        }
        // Steps over the CRLF only, leaving pos on the delimiter, where the top of the loop
        // expects it.
        pos = next + 2;
    }
    if (!haveFile) return std::nullopt;
    return upload;
}

} // namespace zarid
