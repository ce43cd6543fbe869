#pragma once
// The threads that run requests. Each thread is started with a set-up call
// (it takes its own database connection there). Work is taken in the order
// it came, except that at most `heavyLimit` pieces of heavy work (password
// hashing, image rendering) run at once, so that the other threads stay free
// for everything else.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarid {

class WorkerPool {
public:
    using Job = std::function<void()>;

    WorkerPool(int threads, int heavyLimit, std::function<void(int index)> threadSetUp);
    ~WorkerPool(); // stops the threads; work not yet started is dropped
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Job job, bool heavy = false);
    int size() const { return static_cast<int>(threads_.size()); }

private:
    struct Queued {
        std::uint64_t order = 0;
        Job job;
    };
    void run(int index);

    std::function<void(int)> setUp_;
    int heavyLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> light_, heavy_;
    int heavyRunning_ = 0;
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace zarid
