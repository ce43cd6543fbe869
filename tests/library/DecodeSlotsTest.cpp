/*
 * Checks how decode slots are granted, queued and handed on, using a made-up processor count.
 * Small thumbnails have their own pool, while medium and large share a second one. An acquire
 * either returns true with a slot or returns false and keeps the callback, which a later release
 * runs when it passes the slot on.
 */
#include "library/DecodeSlots.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarid {
namespace {

TEST(DecodeSlots, LimitsFollowTheProcessorCount)
{
    // Small is the larger of 4 and p; the shared pool is the larger of 2 and p / 2 rounded down,
    // so 7 processors give 7 and 3.
    const int expectedSmall[] = {4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int expectedLarge[] = {2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    for (int p = 1; p <= 12; ++p) {
        EXPECT_EQ(DecodeSlots::limit(ThumbnailTier::Small, p), expectedSmall[p - 1]) << p;
        EXPECT_EQ(DecodeSlots::limit(ThumbnailTier::Medium, p), expectedLarge[p - 1]) << p;
        EXPECT_EQ(DecodeSlots::limit(ThumbnailTier::Large, p), expectedLarge[p - 1]) << p;
    }
}

TEST(DecodeSlots, WaitersAreServedInArrivalOrderAndTheSlotPassesStraightOn)
{
    DecodeSlots slots([] { return 2; });
    std::vector<int> order;
    EXPECT_TRUE(slots.acquire(ThumbnailTier::Medium, {}));
    EXPECT_TRUE(slots.acquire(ThumbnailTier::Large, {})); // medium and large share a pool of 2
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(slots.acquire(ThumbnailTier::Large, [&order, i] { order.push_back(i); }));
    EXPECT_EQ(slots.counts().activeLarge, 2);
    EXPECT_EQ(slots.counts().waitingLarge, 3u);

    // The callback has already run when release returns, so the order can be checked at once.
    slots.release(ThumbnailTier::Large);
    EXPECT_EQ(order, (std::vector<int>{0}));
    EXPECT_EQ(slots.counts().activeLarge, 2); // handed over, not freed
    slots.release(ThumbnailTier::Medium);
    slots.release(ThumbnailTier::Large);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(slots.counts().waitingLarge, 0u);
    // Five grants and three releases so far leave two slots held, now by waiters 1 and 2.
    slots.release(ThumbnailTier::Large);
    slots.release(ThumbnailTier::Large);
    EXPECT_EQ(slots.counts().activeLarge, 0);
}

TEST(DecodeSlots, SmallNeverWaitsBehindLargerTiers)
{
    DecodeSlots slots([] { return 8; });
    // Eight processors allow 4 large and 8 small.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(slots.acquire(ThumbnailTier::Large, {}));
    EXPECT_FALSE(slots.acquire(ThumbnailTier::Medium, [] {}));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(slots.acquire(ThumbnailTier::Small, {})) << i;
    EXPECT_FALSE(slots.acquire(ThumbnailTier::Small, [] {}));
    const auto c = slots.counts();
    EXPECT_EQ(c.activeSmall, 8);
    EXPECT_EQ(c.activeLarge, 4);
    EXPECT_EQ(c.waitingSmall, 1u);
    EXPECT_EQ(c.waitingLarge, 1u);
}

TEST(DecodeSlots, TheLimitIsReadAtEveryAcquire)
{
    int processors = 8;
    DecodeSlots slots([&] { return processors; });
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(slots.acquire(ThumbnailTier::Large, {}));
    processors = 2; // granted slots stay granted
    // The limit is now 2 with 4 active, so this one waits.
    EXPECT_FALSE(slots.acquire(ThumbnailTier::Large, [] {}));
    EXPECT_EQ(slots.counts().activeLarge, 4);
}

} // namespace
} // namespace zarid
