#pragma once
// A plain socket to the test backend from any loopback address
// (127.0.0.0/8 all reaches it), for the tests of per-client limits: it may
// shrink its receive buffer and never read, trickle a body, or hold a
// request half sent. Reads poll with bounds; nothing here waits forever.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace zarid::test {

class LoopbackClient {
public:
    // `receiveBuffer` > 0 makes the kernel's buffer small: an unread answer stays with the server.
    LoopbackClient(int port, const std::string& source, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }

    // Sends all of `bytes`, waiting up to 10 s for room; false when the server closed or never took them.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fd_ >= 0 && sent < bytes.size() && std::chrono::steady_clock::now() < until) {
            pollfd watch{fd_, POLLOUT, 0};
            if (::poll(&watch, 1, 100) <= 0) continue;
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return sent == bytes.size();
    }

    // Takes what arrives until the server closes, nothing more arrives for
    // `quietMs` after the first bytes, or `totalMs` pass; all that arrived so
    // far is received(). However long the server first works on its answer
    // (on a loaded machine), the wait for the first bytes is `totalMs`.
    const std::string& read(int quietMs = 1500, int totalMs = 15000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
        while (fd_ >= 0 && !closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            int wait = received_.empty() ? static_cast<int>(left) : static_cast<int>(std::min<long long>(quietMs, left));
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, wait) <= 0) break;
            take();
        }
        return received_;
    }

    // True when the server closed the connection within `ms`.
    bool closedWithin(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (fd_ >= 0 && !closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(std::min<long long>(left, 50))) > 0) take();
        }
        return closed_;
    }

    // Waits up to `ms` for bytes and takes them; false when none came or the server closed.
    bool receiveMore(int ms) {
        if (fd_ < 0 || closed_) return false;
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, ms) <= 0) return false;
        std::size_t before = received_.size();
        take();
        return received_.size() > before;
    }

    // True when the server has closed (or reset) the connection; reads nothing.
    // The server may close from another thread just after answering someone
    // else, so a caller can wait up to `waitMs` for the hang-up to arrive.
    bool hungUp(int waitMs = 0) const {
        if (fd_ < 0 || closed_) return true;
        pollfd watch{fd_, POLLRDHUP, 0};
        return ::poll(&watch, 1, waitMs) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    const std::string& received() const { return received_; }
    // Forgets the first `count` bytes received (a long-running reader's, already read).
    void dropReceived(std::size_t count) { received_.erase(0, count); }
    // The status of the first answer received, 0 before one arrived.
    int status() const { return received_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(received_.c_str() + 9) : 0; }

private:
    void take() {
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            closed_ = true;
        else
            received_.append(chunk, static_cast<std::size_t>(n));
    }

    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

} // namespace zarid::test
