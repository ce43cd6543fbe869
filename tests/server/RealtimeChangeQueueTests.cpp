// The order in which the realtime feed checks row changes: accounts take
// turns, one change of an account at a time, a row's changes in commit
// order, and updates still waiting join the change of their row before them.
#include "RealtimeChangeQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using zarid::RealtimeChangeQueue;

namespace {

RealtimeChangeQueue::Change change(long long id, const std::string& account, const std::string& row,
                                   const std::string& type = "UPDATE") {
    return {id, account, "recipes", type, "[\"" + row + "\"]", {}};
}

// Takes what may be checked now, one change at a time, each done before the next.
std::vector<long long> drain(RealtimeChangeQueue& queue) {
    std::vector<long long> ids;
    while (auto taken = queue.tryTake()) {
        ids.push_back(taken->id);
        queue.done(*taken);
    }
    return ids;
}

} // namespace

TEST(RealtimeChangeQueue, AccountsTakeTurnsWithOneChangeEachAtATime) {
    RealtimeChangeQueue queue;
    for (long long id = 1; id <= 4; ++id) queue.add(change(id, "busy", "r" + std::to_string(id)));
    queue.add(change(5, "other", "s"));
    queue.add(change(6, "", "t")); // made without an account
    // Each account's first change is under way at once; the busy account's
    // others wait for its first, nobody else's wait for them.
    std::vector<RealtimeChangeQueue::Change> underWay;
    while (auto taken = queue.tryTake()) underWay.push_back(*taken);
    std::vector<long long> ids;
    for (const auto& c : underWay) ids.push_back(c.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<long long>({1, 5, 6}));
    EXPECT_EQ(queue.oldestId(), 1);
    for (const auto& c : underWay) queue.done(c);
    EXPECT_EQ(drain(queue), std::vector<long long>({2, 3, 4}));
    EXPECT_EQ(queue.oldestId(), 0);
}

TEST(RealtimeChangeQueue, ARowsChangesAreCheckedInCommitOrderAcrossAccounts) {
    RealtimeChangeQueue queue;
    queue.add(change(1, "owner", "r"));
    queue.add(change(2, "fan", "r")); // the favourite count of the same recipe
    queue.add(change(3, "fan", "s"));
    auto first = queue.tryTake();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);
    // The fan's next change is of a row still being checked, and the fan's changes keep their order.
    EXPECT_FALSE(queue.tryTake());
    queue.done(*first);
    EXPECT_EQ(drain(queue), std::vector<long long>({2, 3}));
}

TEST(RealtimeChangeQueue, WaitingUpdatesOfARowAreCheckedOnce) {
    RealtimeChangeQueue queue;
    queue.add(change(1, "a", "r", "INSERT"));
    queue.add(change(2, "a", "r"));
    queue.add(change(3, "a", "r"));
    auto inserted = queue.tryTake();
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->id, 3); // the row as it stands, under the last change's id
    EXPECT_EQ(inserted->type, "INSERT");
    // Under way, it takes no more: later updates wait, and join each other.
    queue.add(change(4, "a", "r"));
    queue.add(change(5, "a", "r"));
    queue.add(change(6, "b", "r")); // another account's
    queue.add(change(7, "a", "r", "DELETE"));
    queue.add(change(8, "a", "r"));
    queue.done(*inserted);
    EXPECT_EQ(drain(queue), std::vector<long long>({5, 6, 7, 8}));
}

TEST(RealtimeChangeQueue, AnAccountThatWritesNowAndThenGoesBeforeTheLanesThatFlood) {
    RealtimeChangeQueue queue;
    // A hundred accounts flood, each its own rows; half of them had a turn.
    long long id = 0;
    for (int round = 0; round < 3; ++round)
        for (int lane = 0; lane < 100; ++lane) {
            ++id;
            queue.add(change(id, "flood" + std::to_string(100 + lane), "f" + std::to_string(id)));
        }
    for (int served = 0; served < 50; ++served) {
        auto taken = queue.tryTake();
        ASSERT_TRUE(taken);
        queue.done(*taken);
    }
    // A bystander's change goes next, not after a change of each of the other lanes.
    queue.add(change(++id, "bystander", "b"));
    auto next = queue.tryTake();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->account, "bystander");
    queue.done(*next);
    // The flooding lanes keep taking turns among themselves: the ones not served yet come first.
    auto after = queue.tryTake();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->account, "flood150");
    queue.done(*after);
    EXPECT_EQ(drain(queue).size(), 3u * 100 - 50 - 1);
}
