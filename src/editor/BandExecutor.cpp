#include "editor/BandExecutor.hpp"

#include <algorithm>
#include <atomic>

namespace zarid {

struct BandExecutor::Job {
    const std::function<void(int, int)>* fn = nullptr;
    int rows = 0;
    int grain = 1;
    int bandCount = 0;
    std::atomic<int> next{0};
    int helpers = 0; // workers inside runBands, guarded by the executor's mutex
};

BandExecutor::BandExecutor(int threads) {
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threadCount_ = threads;
    workers_.reserve(std::size_t(threads - 1));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

BandExecutor::~BandExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

BandExecutor& BandExecutor::shared() {
    static BandExecutor executor;
    return executor;
}

int BandExecutor::grainFor(int rows, int minimum) const {
    // Four bands per thread balance a machine where other work takes cores.
    int bands = threadCount_ * 4;
    return std::max(minimum, (rows + bands - 1) / std::max(bands, 1));
}

void BandExecutor::runBands(Job& job) {
    for (;;) {
        int band = job.next.fetch_add(1, std::memory_order_relaxed);
        if (band >= job.bandCount) break;
        int begin = band * job.grain;
        int end = std::min(job.rows, begin + job.grain);
        (*job.fn)(begin, end);
    }
}

void BandExecutor::forBands(int rows, int grain, const std::function<void(int, int)>& fn) {
    if (rows <= 0) return;
    grain = std::max(1, grain);
    Job job;
    job.fn = &fn;
    job.rows = rows;
    job.grain = grain;
    job.bandCount = (rows + grain - 1) / grain;
    if (job.bandCount == 1 || workers_.empty()) {
        for (int b = 0; b < job.bandCount; ++b) fn(b * grain, std::min(rows, (b + 1) * grain));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(&job);
    }
    wake_.notify_all();
    runBands(job);
    // Every band is claimed now. Take the job off the queue so no worker
    // picks it up again, then wait for the workers still running its bands.
    std::unique_lock lock(mutex_);
    auto it = std::find(jobs_.begin(), jobs_.end(), &job);
    if (it != jobs_.end()) jobs_.erase(it);
    idle_.wait(lock, [&] { return job.helpers == 0; });
}

void BandExecutor::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job* job = jobs_.front();
        if (job->next.load(std::memory_order_relaxed) >= job->bandCount) {
            // Fully claimed; its owner removes it. Drop it from the front so
            // the next job can be helped.
            jobs_.pop_front();
            continue;
        }
        ++job->helpers;
        lock.unlock();
        runBands(*job);
        lock.lock();
        if (--job->helpers == 0) idle_.notify_all();
    }
}

} // namespace zarid
