/*
 * Serves a simulated camera over a Unix socket, with one thread for each connection. An acceptor
 * thread hands every accepted socket to serve(), which reads a request, carries it out on that
 * connection's own link and sends back a reply. The acceptor and stop() share the lists of sockets
 * and threads. stop() works in a fixed order: the acceptor ends first, then the sockets are shut
 * down to wake their threads, and they are closed only after those threads are joined.
 */
#include "e2e/CameraSocketServer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "e2e/FakeUsbCameraWire.hpp"

namespace zarid::e2e {

namespace {

using wire::readAll;
using wire::Reply;
using wire::Request;
using wire::sendAll;

// Far above the largest transfer zarid makes (64 KiB, its container buffer).
constexpr std::uint32_t kMaxTransfer = 1 << 20;

} // namespace

bool CameraSocketServer::start(const std::filesystem::path& path) {
    path_ = path;
    // bind() fails on a path that exists, so a socket file left by an earlier run has to go first.
    std::filesystem::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The 100 ms limit lets the loop see stopping_ even when nobody connects.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            fds_.push_back(fd);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    });
    return true;
}

void CameraSocketServer::stop() {
    if (listener_ < 0) return;
    stopping_ = true;
    // Once the acceptor is joined, no thread can add to connections_ or fds_.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutting down makes a blocked readAll() return. Closing here instead could let the
        // descriptor number be reused while serve() still holds it.
        for (const int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();
    for (const int fd : fds_) ::close(fd);
    ::close(listener_);
    listener_ = -1;
    std::filesystem::remove(path_);
}

void CameraSocketServer::serve(int fd) {
    auto link = camera_.makeLink();
    std::vector<std::uint8_t> buffer;
    Request request{};
    while (readAll(fd, &request, sizeof request)) {
        // Checked before the buffer is sized, because the length comes straight from the socket.
        if (request.length > kMaxTransfer) break;
        Reply reply{};
        buffer.assign(request.length, 0);
        switch (request.op) {
        case 'O': reply.status = static_cast<std::int32_t>(link->open()); break;
        case 'W': {
            if (!readAll(fd, buffer.data(), buffer.size())) return;
            const UsbTransfer t = link->write(buffer, std::chrono::milliseconds(5000));
            reply = {static_cast<std::int32_t>(t.status), static_cast<std::uint32_t>(t.bytes)};
            break;
        }
        case 'R': {
            const UsbTransfer t = link->read(buffer, std::chrono::milliseconds(5000));
            reply = {static_cast<std::int32_t>(t.status), static_cast<std::uint32_t>(t.bytes)};
            break;
        }
        case 'H':
            // The top bit of a USB endpoint address is its direction: 0x81 clears bulkIn, 0x02
            // clears bulkOut.
            reply.status = static_cast<std::int32_t>(
                link->clearHalt(request.endpoint & 0x80 ? UsbEndpoint::bulkIn : UsbEndpoint::bulkOut));
            break;
        default: reply.status = static_cast<std::int32_t>(UsbStatus::failed);
        }
        if (!sendAll(fd, &reply, sizeof reply)) break;
        if (request.op == 'R' && reply.length > 0 && !sendAll(fd, buffer.data(), reply.length)) break;
    }
    link->close();
}

} // namespace zarid::e2e
