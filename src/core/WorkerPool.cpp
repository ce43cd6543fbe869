#include "core/WorkerPool.hpp"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zarid {

WorkerPool::WorkerPool(std::size_t workers) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            break; // fewer helpers; the callers still do all the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

namespace {

// The cores this process may run on (its affinity mask, which a container
// or `taskset` narrows), else the machine's count.
std::size_t usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(usableCores() - 1);
    return pool;
}

void WorkerPool::claimChunks(const std::function<void(std::size_t)>& chunk, std::size_t chunks) {
    for (;;) {
        const std::size_t c = nextChunk_.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) return;
        chunk(c);
    }
}

void WorkerPool::run(std::size_t chunks, const std::function<void(std::size_t)>& chunk) {
    bool idle = false;
    if (threads_.empty() || chunks <= 1 || !busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        for (std::size_t c = 0; c < chunks; ++c) chunk(c);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &chunk;
        jobChunks_ = chunks;
        nextChunk_.store(0, std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
    claimChunks(chunk, chunks);
    // Every chunk is claimed; no worker may join any more, and those that
    // did finish theirs.
    {
        std::unique_lock lock(mutex_);
        job_ = nullptr;
        helpersDone_.wait(lock, [this] { return helpers_ == 0; });
    }
    busy_.store(false, std::memory_order_release);
}

void WorkerPool::workerLoop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (!job_) continue; // that job is over already
        const auto* job = job_;
        const std::size_t chunks = jobChunks_;
        ++helpers_;
        lock.unlock();
        claimChunks(*job, chunks);
        lock.lock();
        if (--helpers_ == 0) helpersDone_.notify_all();
    }
}

} // namespace zarid
