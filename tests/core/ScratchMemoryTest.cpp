#include "core/ScratchMemory.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace zarid::scratch {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// The pool is the process's: each test starts from an empty one.
class ScratchMemory : public ::testing::Test {
protected:
    void SetUp() override { releaseIdle(); }
    void TearDown() override { releaseIdle(); }
};

TEST_F(ScratchMemory, ABlockGivenBackIsTakenAgainByTheSmallestThatHoldsIt) {
    std::uint8_t* small = nullptr;
    std::uint8_t* large = nullptr;
    {
        Buffer a = take(3 * kMiB);
        Buffer b = take(9 * kMiB + 1);
        ASSERT_TRUE(a && b);
        std::memset(a.data(), 1, a.size()); // writable to its end
        std::memset(b.data(), 2, b.size());
        small = a.data();
        large = b.data();
        EXPECT_EQ(idleBytes(), 0u);
    }
    EXPECT_EQ(idleBytes(), 3 * kMiB + 10 * kMiB); // whole mebibytes

    // Both hold 2 MiB: the smaller is taken, the larger stays for a larger file.
    Buffer c = take(2 * kMiB);
    EXPECT_EQ(c.data(), small);
    EXPECT_EQ(c.size(), 2 * kMiB);
    Buffer d = take(9 * kMiB);
    EXPECT_EQ(d.data(), large);
    // Nothing idle holds this one: a new block.
    Buffer e = take(11 * kMiB);
    ASSERT_TRUE(e);
    EXPECT_NE(e.data(), small);
    EXPECT_NE(e.data(), large);
    EXPECT_EQ(idleBytes(), 0u);
}

TEST_F(ScratchMemory, ReleasingIdleBlocksLeavesTheOnesInUse) {
    Buffer inUse = take(kMiB);
    ASSERT_TRUE(inUse);
    { Buffer dropped = take(4 * kMiB); }
    EXPECT_EQ(releaseIdle(), 4 * kMiB);
    EXPECT_EQ(idleBytes(), 0u);
    std::memset(inUse.data(), 7, inUse.size()); // still mapped
    EXPECT_EQ(inUse.data()[kMiB - 1], 7);
}

TEST_F(ScratchMemory, AMovedBlockIsGivenBackOnce) {
    Buffer a = take(kMiB);
    Buffer b = std::move(a);
    EXPECT_FALSE(a); // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    Buffer c = take(2 * kMiB);
    c = std::move(b); // c's own block goes back now
    EXPECT_EQ(idleBytes(), 2 * kMiB);
    c = Buffer();
    EXPECT_EQ(idleBytes(), 3 * kMiB);
}

// Idle blocks are bounded in number and in bytes: a block over either bound
// goes back to the system at once.
TEST_F(ScratchMemory, TheIdleBlocksAreBounded) {
    {
        std::vector<Buffer> many;
        for (int i = 0; i < 40; ++i) many.push_back(take(kMiB));
    }
    EXPECT_EQ(idleBytes(), 16 * kMiB);
    releaseIdle();
    {
        Buffer first = take(40 * kMiB);
        Buffer second = take(30 * kMiB);
    } // the second goes back first; with the first, 70 MiB would be over 64
    EXPECT_EQ(idleBytes(), 30 * kMiB);
    { Buffer huge = take(100 * kMiB); }
    EXPECT_EQ(idleBytes(), 30 * kMiB);
}

TEST_F(ScratchMemory, NothingIsAskedForNothing) {
    EXPECT_FALSE(take(0));
    EXPECT_EQ(idleBytes(), 0u);
}

} // namespace
} // namespace zarid::scratch
