/*
 * Runs queued jobs on a fixed set of threads fed from two queues, light and heavy, which share one
 * mutex and one counter of arrival order. A submitted job wakes one thread; it takes the older of
 * the two queue fronts, passing over heavy work while the limit is reached, and runs it with the
 * mutex released.
 */
#include "WorkerPool.hpp"

#include <algorithm>

namespace zarid {

WorkerPool::WorkerPool(int threads, int heavyLimit, std::function<void(int)> threadSetUp)
    : setUp_(std::move(threadSetUp)), heavyLimit_(std::max(1, heavyLimit)) {
    threads = std::max(1, threads);
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        light_.clear();
        heavy_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(Job job, bool heavy) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        (heavy ? heavy_ : light_).push_back({nextOrder_++, std::move(job)});
    }
    wake_.notify_one();
}

void WorkerPool::run(int index) {
    if (setUp_) setUp_(index);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !light_.empty() || (!heavy_.empty() && heavyRunning_ < heavyLimit_); });
        if (stopping_) return;
        bool heavyAllowed = !heavy_.empty() && heavyRunning_ < heavyLimit_;
        bool takeHeavy = heavyAllowed && (light_.empty() || heavy_.front().order < light_.front().order);
        auto& queue = takeHeavy ? heavy_ : light_;
        Job job = std::move(queue.front().job);
        queue.pop_front();
        if (takeHeavy) ++heavyRunning_;
        lock.unlock();
        job();
        // What the job captured is destroyed before the mutex is taken again, so a destructor that
        // submits work cannot deadlock.
        job = nullptr;
        lock.lock();
        if (takeHeavy) {
            --heavyRunning_;
            // The freed slot can make a sleeper's wait condition true without any submit, so one
            // is woken for it.
            if (!heavy_.empty()) wake_.notify_one();
        }
    }
}

} // namespace zarid
