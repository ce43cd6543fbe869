/*
 * Runs submitted jobs on a fixed set of threads, choosing what starts next under one mutex.
 * submit() puts a job in its kind's queue, or behind its key if that key is held; a thread in
 * run() asks next() for a job that may start, runs it unlocked, then updates the counts and
 * releases the key's next job. Kinds compete by arrival order, within their caps and the reserves.
 */
#include "RequestWorkerPool.hpp"

#include <algorithm>

namespace zarid {

namespace {
std::size_t index(WorkKind kind) { return static_cast<std::size_t>(kind); }
} // namespace

WorkerShares WorkerShares::of(int threads) {
    WorkerShares shares;
    shares.hashing = std::max(1, threads / 2);
    shares.render = std::max(1, threads / 4);
    shares.expensiveRead = std::max(1, threads / 4);
    // With 8 threads: hashing 4, render 2, expensive reads 2, and 2 + 1 threads in reserve. With 2
    // threads each cap is 1 and nothing is reserved.
    if (threads >= 4) {
        shares.lightReserve = threads / 4;
        shares.hashingReserve = 1;
    }
    return shares;
}

RequestWorkerPool::RequestWorkerPool(int threads, WorkerShares shares, std::function<void(int)> threadSetUp)
    : setUp_(std::move(threadSetUp)) {
    threads = std::max(1, threads);
    // Set before any thread starts: the workers read it through size() while threads_ is still
    // being filled.
    threadCount_ = threads;
    limits_[index(WorkKind::Light)] = threads;
    limits_[index(WorkKind::Hashing)] = std::clamp(shares.hashing, 1, threads);
    limits_[index(WorkKind::Render)] = std::clamp(shares.render, 1, threads);
    limits_[index(WorkKind::ExpensiveRead)] = std::clamp(shares.expensiveRead, 1, threads);
    // Reserves leave at least one thread every kind may take.
    reserves_[index(WorkKind::Light)] = std::clamp(shares.lightReserve, 0, threads - 1);
    // The light reserve is served first: with 2 threads and 1 kept for light work, the hashing
    // reserve becomes 0.
    reserves_[index(WorkKind::Hashing)] =
        std::clamp(shares.hashingReserve, 0, threads - 1 - reserves_[index(WorkKind::Light)]);
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
}

RequestWorkerPool::~RequestWorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& queue : queues_) queue.clear();
        keyed_.clear();
    }
    // Jobs already running are finished, not cut off: the joins wait for them.
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

// Needs at least one lane. Only a strictly lower rank replaces the best so far, so equal ranks
// keep their turn order, and the search ends once a rank of 0 or less is found.
std::deque<std::string>::const_iterator RequestWorkerPool::KindQueue::nextTurn() const {
    auto best = turns_.begin();
    if (turns_.size() == 1) return best;
    int bestRank = lanes_.at(*best).front().rank;
    for (auto it = std::next(best); it != turns_.end() && bestRank > 0; ++it) {
        int rank = lanes_.at(*it).front().rank;
        if (rank < bestRank) {
            best = it;
            bestRank = rank;
        }
    }
    return best;
}

RequestWorkerPool::Queued RequestWorkerPool::KindQueue::pop() {
    auto turn = nextTurn();
    auto lane = lanes_.find(*turn);
    turns_.erase(turn);
    Queued queued = std::move(lane->second.front());
    lane->second.pop_front();
    --size_;
    // A lane with more waiting takes its next turn after the others'.
    if (lane->second.empty())
        lanes_.erase(lane);
    else
        turns_.push_back(lane->first);
    return queued;
}

void RequestWorkerPool::KindQueue::push(Queued queued) {
    auto [lane, fresh] = lanes_.try_emplace(queued.lane);
    if (fresh) turns_.push_back(queued.lane);
    // Keep each lane in arrival order: work released by its key goes back to its place.
    auto at = std::upper_bound(lane->second.begin(), lane->second.end(), queued.order,
                               [](std::uint64_t order, const Queued& q) { return order < q.order; });
    lane->second.insert(at, std::move(queued));
    ++size_;
}

void RequestWorkerPool::KindQueue::clear() {
    lanes_.clear();
    turns_.clear();
    size_ = 0;
}

std::size_t RequestWorkerPool::queued(WorkKind kind) {
    std::lock_guard lock(mutex_);
    return queues_[index(kind)].size();
}

int RequestWorkerPool::running(WorkKind kind) {
    std::lock_guard lock(mutex_);
    return running_[index(kind)];
}

void RequestWorkerPool::submit(Job job, WorkKind kind, std::string key, std::string lane, int rank) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        Queued queued{nextOrder_++, std::move(job), kind, std::move(key), std::move(lane), rank};
        if (!queued.key.empty()) {
            // The entry marks the key as held from submission on, even before its job has a
            // thread; an empty deque means nothing waits behind it.
            auto [it, fresh] = keyed_.try_emplace(queued.key);
            if (!fresh) {
                // Its key runs: it waits behind, holding no thread.
                it->second.push_back(std::move(queued));
                return;
            }
        }
        enqueue(std::move(queued));
    }
    wake_.notify_all();
}

void RequestWorkerPool::enqueue(Queued queued) { queues_[index(queued.kind)].push(std::move(queued)); }

bool RequestWorkerPool::mayStart(WorkKind kind) const {
    if (running_[index(kind)] >= limits_[index(kind)]) return false;
    // A free thread beyond what the other kinds keep for themselves.
    int kept = 0;
    // A reserve counts only as far as its kind does not already fill it. With 8 threads, reserves
    // of 2 light and 1 hashing, and 4 hashing and 1 render running, 2 are kept, so one more render
    // may start (8 - 5 - 2 = 1); after that only light work may.
    for (std::size_t k = 0; k < kKinds; ++k)
        if (k != index(kind)) kept += std::max(0, reserves_[k] - running_[k]);
    return size() - runningAll_ - kept > 0;
}

RequestWorkerPool::KindQueue* RequestWorkerPool::next() {
    KindQueue* best = nullptr;
    for (std::size_t k = 0; k < kKinds; ++k) {
        auto& queue = queues_[k];
        if (queue.empty() || !mayStart(static_cast<WorkKind>(k))) continue;
        if (!best || queue.front().order < best->front().order) best = &queue;
    }
    return best;
}

void RequestWorkerPool::run(int threadIndex) {
    if (setUp_) setUp_(threadIndex);
    std::unique_lock lock(mutex_);
    while (true) {
        KindQueue* queue = nullptr;
        // The predicate runs under the lock and leaves the chosen queue in the variable, so the
        // pop below takes the very work that was found startable.
        wake_.wait(lock, [&] { return stopping_ || (queue = next()) != nullptr; });
        if (stopping_) return;
        Queued work = queue->pop();
        ++running_[index(work.kind)];
        ++runningAll_;
        lock.unlock();
        work.job();
        // Destroys what the job captured while the lock is free and before its key is released.
        work.job = nullptr;
        lock.lock();
        --running_[index(work.kind)];
        --runningAll_;
        if (!work.key.empty()) {
            auto it = keyed_.find(work.key);
            // The entry is gone if the destructor cleared the keys while this job ran.
            if (it != keyed_.end()) {
                if (it->second.empty()) {
                    keyed_.erase(it);
                } else {
                    // The entry stays, so the key remains held by the job now queued.
                    enqueue(std::move(it->second.front()));
                    it->second.pop_front();
                }
            }
        }
        // One finished job can make several others startable, by freeing a cap, a thread or a key.
        wake_.notify_all();
    }
}

} // namespace zarid
