#pragma once
// Spreads row bands of an image over a fixed set of worker threads. Several
// renders may use one executor at once (a batch renders several files): their
// jobs queue and every worker helps with the oldest unfinished one, and the
// calling thread works on its own job too, so a job always makes progress.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarid {

class BandExecutor {
public:
    // `threads` is the total number of threads working on a job, the caller
    // included; 0 means one per hardware thread.
    explicit BandExecutor(int threads = 0);
    ~BandExecutor();
    BandExecutor(const BandExecutor&) = delete;
    BandExecutor& operator=(const BandExecutor&) = delete;

    int threadCount() const { return threadCount_; }

    // Calls fn(begin, end) for consecutive ranges of `grain` rows (the last
    // one shorter) that together cover [0, rows), and returns when all are
    // done. The ranges run in any order on any of the threads; fn must not
    // call forBands itself.
    void forBands(int rows, int grain, const std::function<void(int begin, int end)>& fn);

    // A band height that gives each thread several bands of at least
    // `minimum` rows (for load balancing on a busy machine).
    int grainFor(int rows, int minimum = 4) const;

    // The process-wide executor with one thread per hardware thread.
    static BandExecutor& shared();

private:
    struct Job;
    void workerLoop();
    static void runBands(Job& job);

    int threadCount_ = 1;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
};

} // namespace zarid
