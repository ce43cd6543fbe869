#pragma once
// The threads that run requests. Each thread is started with a set-up call
// (it takes its own database connection there). Work is taken in the order
// it came, within these bounds:
// - each kind of long-running work (password hashing, image rendering,
//   expensive reads) has its own cap of threads it may hold at once;
// - some threads are kept for one kind: cheap requests have a share no
//   long-running work takes, and password hashing (sign-in) one thread
//   nothing else takes, so no kind waits for the threads another one holds;
// - work with a key (one account's writes to one table) runs one at a time
//   per key; later work of that key waits without holding a thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarid {

enum class WorkKind { Light, Hashing, Render, ExpensiveRead };

struct WorkerShares {
    int hashing = 1;        // threads password hashing may hold at once
    int render = 1;         // threads image rendering may hold at once
    int expensiveRead = 1;  // threads expensive reads may hold at once
    int lightReserve = 0;   // threads only cheap work may take
    int hashingReserve = 0; // threads only password hashing may take

    // The shares of a pool of `threads`: hashing half, rendering and
    // expensive reads a quarter each; from four threads on, a quarter kept
    // for cheap work and one for hashing.
    static WorkerShares of(int threads);
};

class RequestWorkerPool {
public:
    using Job = std::function<void()>;

    RequestWorkerPool(int threads, WorkerShares shares, std::function<void(int index)> threadSetUp);
    ~RequestWorkerPool(); // stops the threads; work not yet started is dropped
    RequestWorkerPool(const RequestWorkerPool&) = delete;
    RequestWorkerPool& operator=(const RequestWorkerPool&) = delete;

    void submit(Job job, WorkKind kind = WorkKind::Light, std::string key = {});
    int size() const { return threadCount_; }

private:
    static constexpr std::size_t kKinds = 4;
    struct Queued {
        std::uint64_t order = 0;
        Job job;
        WorkKind kind = WorkKind::Light;
        std::string key;
    };
    void run(int index);
    void enqueue(Queued queued);
    bool mayStart(WorkKind kind) const;
    // The queue whose front may start now and came first; nullptr when none.
    std::deque<Queued>* next();

    std::function<void(int)> setUp_;
    int limits_[kKinds];
    int reserves_[kKinds] = {};
    int running_[kKinds] = {};
    int runningAll_ = 0;
    int threadCount_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queues_[kKinds];
    std::map<std::string, std::deque<Queued>> keyed_; // keys that run, with the work waiting behind them
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace zarid
