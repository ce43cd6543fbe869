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
//   per key; later work of that key waits without holding a thread;
// - within a kind, work with a lane (password hashing: the account it is
//   for) takes turns by lane, each lane's in the order it came, so a flood
//   for one account waits behind itself, not in front of everyone else;
//   lanes whose next work has a lower rank go first (hashing: of clients
//   and accounts that failed less lately).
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

    void submit(Job job, WorkKind kind = WorkKind::Light, std::string key = {}, std::string lane = {}, int rank = 0);
    int size() const { return threadCount_; }
    // Work of this kind waiting for a thread (not counting work waiting behind its key).
    std::size_t queued(WorkKind kind);
    // Work of this kind on a thread now.
    int running(WorkKind kind);

private:
    static constexpr std::size_t kKinds = 4;
    struct Queued {
        std::uint64_t order = 0;
        Job job;
        WorkKind kind = WorkKind::Light;
        std::string key;
        std::string lane;
        int rank = 0;
    };
    // One kind's waiting work: lanes in turn, each in arrival order.
    class KindQueue {
    public:
        bool empty() const { return turns_.empty(); }
        std::size_t size() const { return size_; }
        // What goes next: the front of the lane of the lowest rank whose turn comes first.
        const Queued& front() const { return lanes_.at(*nextTurn()).front(); }
        Queued pop();
        void push(Queued queued);
        void clear();

    private:
        std::deque<std::string>::const_iterator nextTurn() const;
        std::map<std::string, std::deque<Queued>> lanes_;
        std::deque<std::string> turns_; // the lanes with work, in turn
        std::size_t size_ = 0;
    };
    void run(int index);
    void enqueue(Queued queued);
    bool mayStart(WorkKind kind) const;
    // The queue whose front may start now and came first; nullptr when none.
    KindQueue* next();

    std::function<void(int)> setUp_;
    int limits_[kKinds];
    int reserves_[kKinds] = {};
    int running_[kKinds] = {};
    int runningAll_ = 0;
    int threadCount_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    KindQueue queues_[kKinds];
    std::map<std::string, std::deque<Queued>> keyed_; // keys that run, with the work waiting behind them
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace zarid
