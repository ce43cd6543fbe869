/*
 * Drives a reachability flag from a fake path source and checks when the flag changes and when it
 * notifies. The flag object owns its source and starts it on construction, and it applies reports
 * through the event loop, so a test must call settle() before a report becomes visible. The tests
 * keep a raw pointer to the source they hand over, which is valid only while the reachability
 * object lives. The last test covers the verdicts of the system source.
 */
#include "platform/NetworkReachability.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QThread>

#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

struct FakePathSource : NetworkPathSource {
    int starts = 0, stops = 0;
    std::optional<bool> initial;
    void start() override {
        ++starts;
        // Emits from inside start(), like a source that knows its state at once, so the first
        // report arrives while the NetworkReachability is still being constructed.
        if (initial) emit pathChanged(*initial);
    }
    void stop() override { ++stops; }
    void report(bool usable) { emit pathChanged(usable); }
};

void settle() {
    // Several passes, so that an event posted while another is being handled is delivered too.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class NetworkReachabilityTest : public ::testing::Test {
protected:
    // Queued updates need an application object before processEvents() can deliver them.
    void SetUp() override { test::ensureGuiApplication(); }
};

TEST_F(NetworkReachabilityTest, WithoutASourceTheFlagStaysTrue) {
    NetworkReachability reachability(nullptr);
    settle();
    EXPECT_TRUE(reachability.isReachable());
}

TEST_F(NetworkReachabilityTest, FollowsUpdatesAndNotifiesOnlyChanges) {
    auto owned = std::make_unique<FakePathSource>();
    auto* source = owned.get();
    source->initial = true;
    NetworkReachability reachability(std::move(owned));
    QSignalSpy changed(&reachability, &NetworkReachability::isReachableChanged);
    EXPECT_EQ(source->starts, 1);
    EXPECT_TRUE(reachability.isReachable());
    struct Step {
        bool usable;
        bool expected;
        // A running total, not a count per step: repeating false keeps it at 1, and the return to
        // true makes it 2.
        int notifications;
    } steps[] = {{true, true, 0}, {false, false, 1}, {false, false, 1}, {true, true, 2}, {true, true, 2}};
    // Delivers the source's initial report first, so the steps count from a settled state.
    settle();
    for (const auto& step : steps) {
        const bool before = reachability.isReachable();
        source->report(step.usable);
        EXPECT_EQ(reachability.isReachable(), before); // written by a queued update, not in the source's call
        settle();
        EXPECT_EQ(reachability.isReachable(), step.expected);
        EXPECT_EQ(changed.count(), step.notifications);
    }
}

TEST_F(NetworkReachabilityTest, StartsTrueBeforeTheFirstUpdateAndUpdatesFromAnotherThread) {
    auto owned = std::make_unique<FakePathSource>();
    auto* source = owned.get();
    source->initial = false; // an offline machine: the first update says so
    NetworkReachability reachability(std::move(owned));
    // The source has already reported false during construction, but that update is still queued,
    // so the flag keeps its starting value until settle().
    EXPECT_TRUE(reachability.isReachable());
    settle();
    EXPECT_FALSE(reachability.isReachable());
    QThread* worker = QThread::create([source] { source->report(true); });
    worker->start();
    // The report must have been made before settle() runs, and a QThread may not be deleted while
    // it is still running.
    worker->wait();
    delete worker;
    settle();
    EXPECT_TRUE(reachability.isReachable());
}

TEST_F(NetworkReachabilityTest, StopsItsSourceWhenDestroyed) {
    auto owned = std::make_unique<FakePathSource>();
    auto* source = owned.get();
    int stops = -1;
    QObject::connect(source, &QObject::destroyed, [&] { stops = source->stops; });
    { NetworkReachability reachability(std::move(owned)); }
    EXPECT_EQ(stops, 1);
}

TEST_F(NetworkReachabilityTest, SystemVerdicts) {
    using R = QNetworkInformation::Reachability;
    EXPECT_EQ(SystemNetworkPathSource::usable(int(R::Online)), std::optional<bool>(true));
    EXPECT_EQ(SystemNetworkPathSource::usable(int(R::Disconnected)), std::optional<bool>(false));
    EXPECT_EQ(SystemNetworkPathSource::usable(int(R::Local)), std::optional<bool>(false));
    EXPECT_EQ(SystemNetworkPathSource::usable(int(R::Site)), std::optional<bool>(false));
    // Unknown gives no verdict at all, unlike Local and Site, which count as not usable.
    EXPECT_EQ(SystemNetworkPathSource::usable(int(R::Unknown)), std::nullopt);
    // The system source on this machine: starts true whatever the backend says later.
    NetworkReachability reachability(std::make_unique<SystemNetworkPathSource>());
    // No events are processed before this check, so the result does not depend on the machine's
    // network.
    EXPECT_TRUE(reachability.isReachable());
}

} // namespace
} // namespace zarid
