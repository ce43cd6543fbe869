/*
 * Shows how WorkerPool splits a range of indices into chunks and runs a callback on each. The
 * tests read their plain counters right after forEachChunk returns, so they need that call to wait
 * for its chunks and to pass a chunk's exception on.
 */
#include "core/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zarid {
namespace {

TEST(WorkerPoolTest, VisitsEveryIndexOnceInBoundedChunks) {
    WorkerPool pool(3);
    struct Case {
        std::size_t count, chunkSize;
    };
    // Covers an empty range, one shorter than a chunk, an exact fit, a short last chunk (1001 by
    // 64 leaves 41) and chunk size 0, which acts as 1.
    for (const Case c : std::vector<Case>{{0, 4}, {1, 4}, {4, 4}, {1001, 64}, {5000, 7}, {10, 0}}) {
        const std::size_t count = c.count, chunkSize = c.chunkSize;
        // Chunks write to separate elements, so the counters need no lock.
        std::vector<int> visits(count, 0);
        pool.forEachChunk(count, chunkSize, [&](std::size_t begin, std::size_t end) {
            ASSERT_LT(begin, end);
            ASSERT_LE(end - begin, std::max<std::size_t>(chunkSize, 1));
            ASSERT_EQ(begin % std::max<std::size_t>(chunkSize, 1), 0u);
            for (std::size_t i = begin; i < end; ++i) ++visits[i];
        });
        EXPECT_EQ(visits, std::vector<int>(count, 1)) << count << " by " << chunkSize;
    }
}

TEST(WorkerPoolTest, NestedCallsRunInlineAndErrorsReachTheCaller) {
    WorkerPool pool(2);
    std::vector<int> visits(64 * 64, 0);
    // With chunk size 1 the start of the chunk is the outer index itself.
    pool.forEachChunk(64, 1, [&](std::size_t outer, std::size_t) {
        pool.forEachChunk(64, 8, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) ++visits[outer * 64 + i];
        });
    });
    EXPECT_EQ(visits, std::vector<int>(64 * 64, 1));

    EXPECT_THROW(pool.forEachChunk(100, 10,
                                   [](std::size_t begin, std::size_t) {
                                       // 50 is a multiple of the chunk size 10, so exactly one
                                       // chunk starts there.
                                       if (begin == 50) throw std::runtime_error("chunk failed");
                                   }),
                 std::runtime_error);
    int after = 0; // the pool still works after a failed call
    pool.forEachChunk(1, 1, [&](std::size_t, std::size_t) { ++after; });
    EXPECT_EQ(after, 1);

    WorkerPool none(0); // no helper threads: the caller does all
    std::size_t sum = 0;
    none.forEachChunk(100, 9, [&](std::size_t begin, std::size_t end) { sum += end - begin; });
    EXPECT_EQ(sum, 100u);
}

} // namespace
} // namespace zarid
