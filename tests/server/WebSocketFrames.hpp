#pragma once
// WebSocket frames written and read by hand over a LoopbackClient, for
// clients no library makes: many sockets from chosen addresses that stop
// reading, floods of pings, frames that break the rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarid::test {

// The handshake of an anonymous realtime socket (the test key, protocol 2.0.0).
inline const std::string kRealtimeUpgrade =
    "GET /realtime/v1/websocket?apikey=local-test-key&vsn=2.0.0 HTTP/1.1\r\nHost: t\r\n"
    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

// A frame as a client sends it: masked unless told otherwise.
inline std::string clientFrame(unsigned opcode, const std::string& payload, bool fin = true, bool masked = true) {
    std::string frame(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
    auto size = static_cast<std::uint64_t>(payload.size());
    char maskBit = masked ? static_cast<char>(0x80) : 0;
    if (size < 126) {
        frame += static_cast<char>(maskBit | static_cast<char>(size));
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(maskBit | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xFF);
    }
    if (!masked) return frame + payload;
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ key[i % 4]);
    return frame;
}

struct ServerFrame {
    unsigned opcode = 0;
    std::string payload;
    // The status of a close frame (1005 when it carries none).
    int closeCode() const {
        if (payload.size() < 2) return 1005;
        return (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    }
};

// Where the next whole frame a server sent lies in `received` from `at`
// (moved past it), its payload not copied; nothing while it is incomplete.
struct FrameBounds {
    unsigned opcode = 0;
    std::size_t payloadAt = 0, payloadSize = 0;
};
inline std::optional<FrameBounds> nextServerFrameBounds(const std::string& received, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(received[i]); };
    if (at > received.size() || received.size() - at < 2) return std::nullopt;
    std::uint64_t length = byte(at + 1) & 0x7F;
    std::size_t head = 2;
    if (length == 126) {
        if (received.size() - at < 4) return std::nullopt;
        length = (std::uint64_t(byte(at + 2)) << 8) | byte(at + 3);
        head = 4;
    } else if (length == 127) {
        if (received.size() - at < 10) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | byte(at + 2 + i);
        head = 10;
    }
    if (received.size() - at - head < length) return std::nullopt;
    FrameBounds frame{byte(at) & 0x0Fu, at + head, static_cast<std::size_t>(length)};
    at += head + static_cast<std::size_t>(length);
    return frame;
}

// The next whole frame a server sent in `received` from `at` (moved past
// it), or nothing while it is incomplete.
inline std::optional<ServerFrame> nextServerFrame(const std::string& received, std::size_t& at) {
    auto bounds = nextServerFrameBounds(received, at);
    if (!bounds) return std::nullopt;
    return ServerFrame{bounds->opcode, received.substr(bounds->payloadAt, bounds->payloadSize)};
}

// Where the frames begin in what a client received: after the handshake answer.
inline std::size_t framesStart(const std::string& received) {
    std::size_t end = received.find("\r\n\r\n");
    return end == std::string::npos ? received.size() + 1 : end + 4;
}

// The whole frames a server sent, from what a client received.
inline std::vector<ServerFrame> serverFrames(const std::string& received) {
    std::vector<ServerFrame> frames;
    std::size_t at = framesStart(received);
    while (auto frame = nextServerFrame(received, at)) frames.push_back(std::move(*frame));
    return frames;
}

// The status of the server's close frame among `frames`, if one came.
inline std::optional<int> closeCodeOf(const std::vector<ServerFrame>& frames) {
    for (const auto& frame : frames)
        if (frame.opcode == 0x8) return frame.closeCode();
    return std::nullopt;
}

} // namespace zarid::test
