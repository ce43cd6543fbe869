// The pool of big pixel buffers: an encoder's output room never takes a
// buffer that held a picture, and a picture buffer of a slightly bigger photo
// replaces the pooled ones it would otherwise sit beside; a full pool makes
// room for a bigger buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/PixelMemory.hpp"

using namespace zarid;

namespace {
constexpr std::size_t kMiB = std::size_t(1) << 20;
}

TEST(PixelMemory, OutputRoomNeverTakesAPictureBufferButAPictureTakesAnyBuffer) {
    PixelMemory::trimPool();
    void* picture = PixelMemory::take(8 * kMiB);
    std::memset(picture, 1, 8 * kMiB); // a picture writes all of it
    PixelMemory::release(picture);
    ASSERT_EQ(PixelMemory::pooledBytes(), 8 * kMiB);

    void* room = PixelMemory::take(6 * kMiB, PixelMemory::Use::part);
    EXPECT_NE(room, picture);
    EXPECT_EQ(PixelMemory::pooledBytes(), 8 * kMiB);
    PixelMemory::release(room);
    // Pooled room serves the next output room, and a picture too.
    void* again = PixelMemory::take(6 * kMiB, PixelMemory::Use::part);
    EXPECT_EQ(again, room);
    PixelMemory::release(again);
    void* small = PixelMemory::take(5 * kMiB);
    EXPECT_EQ(small, room);
    PixelMemory::release(small);
    // Having held a picture, it is no output room any more.
    void* later = PixelMemory::take(6 * kMiB, PixelMemory::Use::part);
    EXPECT_NE(later, room);
    EXPECT_NE(later, picture);
    PixelMemory::release(later);
    PixelMemory::trimPool();
}

TEST(PixelMemory, AFreshPictureBufferReplacesPooledOnesALittleTooSmall) {
    PixelMemory::trimPool();
    void* smaller = PixelMemory::take(7 * kMiB);    // a 24 MP photo's picture, say
    void* much = PixelMemory::take(2 * kMiB);       // a much smaller buffer
    void* room = PixelMemory::take(7 * kMiB, PixelMemory::Use::part);
    PixelMemory::release(smaller);
    PixelMemory::release(much);
    PixelMemory::release(room);
    ASSERT_EQ(PixelMemory::pooledBytes(), 16 * kMiB);

    void* bigger = PixelMemory::take(8 * kMiB); // the next photo is a little bigger
    // The 7 MiB picture buffer went back to the system; the small buffer and
    // the output room stay for their own kinds of use.
    EXPECT_EQ(PixelMemory::pooledBytes(), 9 * kMiB);
    PixelMemory::release(bigger);
    EXPECT_EQ(PixelMemory::pooledBytes(), 17 * kMiB);
    PixelMemory::trimPool();
}

TEST(PixelMemory, ABufferGivenBackToAFullPoolTakesThePlaceOfSmallerOnes) {
    // As many buffers as the pool keeps fill it; a bigger one given back
    // puts the smallest out (its fresh pages would cost less again), one
    // smaller than every pooled buffer goes back to the system.
    PixelMemory::trimPool();
    std::vector<void*> held;
    const std::size_t n = PixelMemory::kPoolBlocks, full = n / 2 * 2 + n / 2 * 3; // MiB
    for (std::size_t i = 0; i < n; ++i) held.push_back(PixelMemory::take(std::size_t(2 + i % 2) * kMiB));
    void* big = PixelMemory::take(8 * kMiB);
    void* small = PixelMemory::take(1 * kMiB);
    for (void* p : held) PixelMemory::release(p);
    ASSERT_EQ(PixelMemory::pooledBytes(), full * kMiB); // half of 2 MiB, half of 3 MiB
    PixelMemory::release(big);
    EXPECT_EQ(PixelMemory::pooledBytes(), (full - 2 + 8) * kMiB);
    PixelMemory::release(small);
    EXPECT_EQ(PixelMemory::pooledBytes(), (full - 2 + 8) * kMiB);
    // The big buffer is there to be taken again.
    EXPECT_EQ(PixelMemory::take(8 * kMiB), big);
    PixelMemory::release(big);
    PixelMemory::trimPool();
}
