#pragma once
// The other end of the fake libusb (FakeUsbCamera.cpp) that the camera
// journey preloads into zarid: every device handle zarid opens is one
// connection here and one link to the simulated body, whose transcript and
// slots the journey then reads.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/SimulatedFujifilmCamera.hpp"

namespace zarid::e2e {

class CameraSocketServer {
public:
    explicit CameraSocketServer(test::SimulatedFujifilmCamera& camera) : camera_(camera) {}
    ~CameraSocketServer() { stop(); }
    // Listens at `path`; false when it cannot.
    bool start(const std::filesystem::path& path);
    void stop();

private:
    void serve(int fd);

    test::SimulatedFujifilmCamera& camera_;
    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> fds_;
};

} // namespace zarid::e2e
