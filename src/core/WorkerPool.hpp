#pragma once
// A few threads, started on first use and kept for the life of the process,
// that help the calling thread through a range of work in chunks. The caller
// always works too and claims chunks until none is left, so a call never
// waits for a sleeping worker to wake up; workers that wake in time take
// chunks off its hands. Chunk bounds depend only on the count and the chunk
// size, so a caller that writes each chunk's results to that chunk's own
// slots gets the same output whatever the scheduling.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarid {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // One worker fewer than the process has cores to run on.
    static WorkerPool& shared();

    std::size_t workerCount() const { return threads_.size(); }

    // Calls f(begin, end) for the consecutive chunks of [0, count), each
    // `chunkSize` long (the last one shorter), and returns when all are done.
    // While another call is running on the pool (from another thread, or
    // from inside a chunk), the chunks run on the calling thread alone. The
    // first exception (in chunk order) is rethrown once every chunk has ended.
    template <typename F>
    void forEachChunk(std::size_t count, std::size_t chunkSize, F&& f) {
        if (chunkSize == 0) chunkSize = 1;
        const std::size_t chunks = count / chunkSize + (count % chunkSize != 0 ? 1 : 0);
        std::vector<std::exception_ptr> errors(chunks);
        const std::function<void(std::size_t)> chunk = [&](std::size_t c) {
            try {
                const std::size_t begin = c * chunkSize;
                f(begin, begin + std::min(chunkSize, count - begin));
            } catch (...) {
                errors[c] = std::current_exception();
            }
        };
        run(chunks, chunk);
        for (const auto& error : errors)
            if (error) std::rethrow_exception(error);
    }

private:
    void run(std::size_t chunks, const std::function<void(std::size_t)>& chunk);
    void claimChunks(const std::function<void(std::size_t)>& chunk, std::size_t chunks);
    void workerLoop();

    std::vector<std::thread> threads_;
    std::atomic<bool> busy_{false}; // one call on the pool at a time
    std::mutex mutex_;
    std::condition_variable wake_, helpersDone_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    const std::function<void(std::size_t)>* job_ = nullptr; // null once every chunk is claimed
    std::size_t jobChunks_ = 0;
    std::size_t helpers_ = 0; // workers inside the current job
    std::atomic<std::size_t> nextChunk_{0};
};

} // namespace zarid
