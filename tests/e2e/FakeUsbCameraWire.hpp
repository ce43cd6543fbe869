#pragma once
// What the fake libusb in zarid (FakeUsbCamera.cpp) and the simulated body
// in the journeys (CameraSocketServer) say over their Unix socket: a request
// header (and the bytes of a write), answered by a reply header (and the
// bytes of a read). Statuses are the values of zarid's UsbStatus.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace zarid::e2e::wire {

struct Request {
    char op; // 'O' open, 'W' write, 'R' read, 'H' clear halt
    std::uint8_t endpoint;
    std::uint16_t unused;
    std::uint32_t length; // of the write, or the most a read takes
};

struct Reply {
    std::int32_t status;
    std::uint32_t length; // moved
};

inline bool sendAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

inline bool readAll(int fd, void* data, std::size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace zarid::e2e::wire
