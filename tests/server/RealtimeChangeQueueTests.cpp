// The order in which the realtime feed checks row changes: accounts take
// turns by the changes they had checked, one check of an account at a time,
// a row's changes in commit order, changes still waiting checked together
// with the change of their row before them (each kept), and no more than
// may wait.
// And the order of the hub's own work: each client's in turn, joins before
// the large messages of others.
#include "RealtimeChangeQueue.hpp"
#include "RealtimeWorkLanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using zarid::RealtimeChangeQueue;

namespace {

RealtimeChangeQueue::Change change(long long id, const std::string& account, const std::string& row,
                                   const std::string& type = "UPDATE") {
    return {id, account, "recipes", type, "[\"" + row + "\"]", {}, {}, 0, {}};
}

// Takes what may be checked now, one check at a time, each done before the
// next: the ids of the changes checked, in order.
std::vector<long long> drain(RealtimeChangeQueue& queue) {
    std::vector<long long> ids;
    while (auto taken = queue.tryTake()) {
        ids.insert(ids.end(), taken->ids.begin(), taken->ids.end());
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

TEST(RealtimeChangeQueue, WaitingChangesOfARowAreCheckedTogetherEachKept) {
    RealtimeChangeQueue queue;
    queue.add(change(1, "a", "r", "INSERT"));
    queue.add(change(2, "a", "r"));
    queue.add(change(3, "a", "r"));
    auto inserted = queue.tryTake();
    ASSERT_TRUE(inserted);
    // One check for the three, each change kept, in commit order.
    EXPECT_EQ(inserted->id, 1);
    EXPECT_EQ(inserted->ids, std::vector<long long>({1, 2, 3}));
    EXPECT_EQ(queue.waiting(), 3u);
    // Under way, it takes no more: later changes of the row wait, and
    // join each other while they are of one lane and follow each other.
    queue.add(change(4, "a", "r"));
    queue.add(change(5, "a", "r"));
    queue.add(change(6, "b", "r")); // another account's
    queue.add(change(7, "a", "r", "DELETE"));
    queue.add(change(8, "a", "r"));
    queue.done(*inserted);
    EXPECT_EQ(queue.waiting(), 5u);
    std::vector<std::vector<long long>> checks;
    while (auto taken = queue.tryTake()) {
        checks.push_back(taken->ids);
        queue.done(*taken);
    }
    EXPECT_EQ(checks, std::vector<std::vector<long long>>({{4, 5}, {6}, {7, 8}}));
    EXPECT_EQ(queue.waiting(), 0u);

    // One check holds at most kMaxJoined of them; the rest wait for the next.
    long long id = 100;
    for (std::size_t i = 0; i < RealtimeChangeQueue::kMaxJoined + 3; ++i) queue.add(change(++id, "a", "s"));
    auto first = queue.tryTake();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ids.size(), RealtimeChangeQueue::kMaxJoined);
    queue.done(*first);
    EXPECT_EQ(drain(queue).size(), 3u);
}

TEST(RealtimeChangeQueue, ChangesBeyondWhatMayWaitAreRefused) {
    RealtimeChangeQueue queue(4);
    for (long long id = 1; id <= 4; ++id) EXPECT_TRUE(queue.add(change(id, "lane" + std::to_string(id % 2), "r" + std::to_string(id % 3))));
    EXPECT_FALSE(queue.add(change(5, "a", "r")));
    EXPECT_FALSE(queue.add(change(6, "b", "new")));
    // Once checked, they make room again.
    EXPECT_EQ(drain(queue).size(), 4u);
    EXPECT_TRUE(queue.add(change(7, "a", "r")));
}

TEST(RealtimeChangeQueue, OneAccountHoldsNoMoreThanItsShareOfWhatMayWait) {
    RealtimeChangeQueue queue(100, 10);
    // One account's flood, also joined to waiting changes of its rows, stops at its share.
    for (long long id = 1; id <= 10; ++id) EXPECT_TRUE(queue.add(change(id, "flood", "r" + std::to_string(id % 4))));
    EXPECT_FALSE(queue.add(change(11, "flood", "r1")));
    EXPECT_FALSE(queue.add(change(12, "flood", "fresh")));
    // Everyone else's still wait, up to their own shares.
    for (long long id = 13; id <= 22; ++id) EXPECT_TRUE(queue.add(change(id, "other", "o" + std::to_string(id))));
    EXPECT_TRUE(queue.add(change(23, "", "anonymous")));
    EXPECT_FALSE(queue.add(change(24, "other", "o")));
    // A checked change makes room in its own account's share.
    auto taken = queue.tryTake();
    ASSERT_TRUE(taken);
    std::string account = taken->account;
    std::size_t checked = taken->ids.size();
    queue.done(*taken);
    EXPECT_TRUE(queue.add(change(25, account, "again")));
    EXPECT_EQ(drain(queue).size(), 22u - checked);
    EXPECT_EQ(queue.waiting(), 0u);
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

// Lanes share the checks by the changes they had checked: a lane whose
// check held many changes waits while one that had few is served, however
// recently each was served.
TEST(RealtimeChangeQueue, ALanesTurnComesByTheChangesItHasHadChecked) {
    RealtimeChangeQueue queue;
    long long id = 0;
    for (std::size_t i = 0; i < RealtimeChangeQueue::kMaxJoined; ++i) queue.add(change(++id, "heavy", "h"));
    auto heavy = queue.tryTake();
    ASSERT_TRUE(heavy);
    EXPECT_EQ(heavy->ids.size(), RealtimeChangeQueue::kMaxJoined);
    queue.done(*heavy);
    for (int i = 0; i < 10; ++i) {
        queue.add(change(++id, "heavy", "h"));
        queue.add(change(++id, "light", "l" + std::to_string(i)));
    }
    std::vector<std::string> order;
    std::size_t heavyChanges = 0;
    while (auto taken = queue.tryTake()) {
        order.push_back(taken->account);
        if (taken->account == "heavy") heavyChanges += taken->ids.size();
        queue.done(*taken);
    }
    std::vector<std::string> expected(10, "light");
    expected.push_back("heavy"); // its ten in one check
    EXPECT_EQ(order, expected);
    EXPECT_EQ(heavyChanges, 10u);
}

TEST(RealtimeChangeQueue, ACheckTakesOneChangeOfEachOfManyLanes) {
    RealtimeChangeQueue queue;
    long long id = 0;
    for (int round = 0; round < 2; ++round)
        for (int lane = 0; lane < 20; ++lane) {
            ++id;
            queue.add(change(id, "lane" + std::to_string(lane), "own" + std::to_string(id)));
        }
    queue.add(change(41, "late", "shared")); // two accounts' changes of one row
    queue.add(change(42, "lane0", "shared"));
    // The first change of as many lanes as asked for, then of the lanes not
    // under way: never two of one lane, nor two of one row.
    auto first = queue.takeSome(16);
    auto second = queue.takeSome(16);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(second.size(), 5u);
    std::set<std::string> lanes;
    for (const auto* batch : {&first, &second})
        for (const auto& c : *batch) {
            EXPECT_TRUE(lanes.insert(c.account).second) << c.account;
            EXPECT_TRUE(c.id <= 20 || c.id == 41) << c.id;
        }
    for (const auto* batch : {&first, &second})
        for (const auto& c : *batch) queue.done(c);
    auto rest = drain(queue);
    EXPECT_EQ(rest.size(), 21u);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 42), 1);
}

TEST(RealtimeWorkLanes, AJoinGoesBeforeTheLargeMessagesOthersSentEarlier) {
    zarid::RealtimeWorkLanes lanes;
    std::vector<std::string> ran;
    auto piece = [&](const std::string& name) { return [&ran, name] { ran.push_back(name); }; };
    for (zarid::RealtimeWorkLanes::Lane client = 1; client <= 4; ++client)
        lanes.add(client, piece("large" + std::to_string(client)), true);
    lanes.add(1, piece("join1")); // after its own large message, whatever others do
    lanes.add(5, piece("join5"));
    lanes.add(0, piece("housekeeping"));
    while (auto work = lanes.tryTake()) (*work)();
    EXPECT_EQ(ran, std::vector<std::string>({"join5", "housekeeping", "large1", "join1", "large2", "large3", "large4"}));
}

TEST(RealtimeWorkLanes, LargeMessagesAreNotHeldBackForGoodByLightWork) {
    zarid::RealtimeWorkLanes lanes;
    int light = 0, lightBeforeLarge = -1;
    for (int i = 0; i < 3 * zarid::RealtimeWorkLanes::kLightInARow; ++i) lanes.add(7, [&] { ++light; });
    lanes.add(8, [&] { lightBeforeLarge = light; }, true);
    while (auto work = lanes.tryTake()) (*work)();
    EXPECT_EQ(lightBeforeLarge, zarid::RealtimeWorkLanes::kLightInARow);
    EXPECT_EQ(light, 3 * zarid::RealtimeWorkLanes::kLightInARow);
    // Once stopped, what waits is dropped.
    lanes.add(7, [&] { ++light; });
    lanes.stop();
    EXPECT_FALSE(lanes.take());
    EXPECT_EQ(light, 3 * zarid::RealtimeWorkLanes::kLightInARow);
}
