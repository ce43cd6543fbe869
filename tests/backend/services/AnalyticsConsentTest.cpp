// Analytics consent against the events the test backend received: nothing
// leaves before an opted-in consent, "session_started" once per sign-in, and
// sign-out opts out after "signed_out".
#include <gtest/gtest.h>

#include "backend/services/AnalyticsClient.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/ProfileService.hpp"
#include "ServiceTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A process analytics client posting to the test backend, shared while it lives.
struct SharedAnalytics {
    AnalyticsClient client;
    SharedAnalytics()
        : client(AnalyticsClient::Options{QUrl(QString::fromStdString(BackendTestServer::instance().baseUrl() + "/analytics/v1/batch")),
                                          "local-test-key", "1.0.0", QString(), 20}) {
        AnalyticsClient::setShared(&client);
        clearAnalyticsSessionStarted();
        BackendTestServer::instance().request("DELETE", "/__test/analytics");
    }
    ~SharedAnalytics() { AnalyticsClient::setShared(nullptr); }
};

// The received events as "name" or "name@distinct id", after what is queued
// has been sent.
std::vector<std::string> receivedEvents(AnalyticsClient& client, std::size_t expected, bool withIds = false) {
    client.flush();
    auto events = [] { return BackendTestServer::instance().get("/__test/analytics").json(); };
    spinUntil([&] { return events().size() >= expected; }, 3000);
    spinFor(150); // nothing more arrives
    std::vector<std::string> names;
    for (const auto& e : events())
        names.push_back(e["event"].get<std::string>() + (withIds ? "@" + e["distinct_id"].get<std::string>() : ""));
    return names;
}

const Uuid kUser = *Uuid::parse("0f0e0d0c-0b0a-4908-8706-050403020100");
const std::string kUpper = "0F0E0D0C-0B0A-4908-8706-050403020100";

} // namespace

TEST(AnalyticsConsent, ConsentCases) {
    using Steps = std::vector<std::function<void()>>;
    auto in = [](std::optional<Uuid> id) { return [id] { applyAnalyticsConsent(true, id); }; };
    auto out = [] { applyAnalyticsConsent(false, kUser); };
    auto signOut = [] { clearAnalyticsSessionStarted(); };
    struct Case {
        const char* name;
        Steps steps;
        std::vector<std::string> events;
    };
    const std::string identify = "$identify@" + kUpper, started = "session_started@" + kUpper;
    const std::vector<Case> cases = {
        {"never opted in", {out, out}, {}},
        {"opted in later in the run", {out, in(kUser)}, {identify, started}},
        {"opted in twice", {in(kUser), in(kUser)}, {identify, started, identify}},
        {"opted in without an id", {in(std::nullopt)}, {"session_started@anonymous"}},
        // Opting out drops what is not yet sent; opting in again sends no
        // second "session_started".
        {"out and in again without a sign-out", {in(kUser), out, in(kUser)}, {identify}},
        {"after a sign-out", {in(kUser), signOut, in(kUser)}, {identify, started, identify, started}},
    };
    for (const Case& c : cases) {
        SharedAnalytics analytics;
        clearRequests();
        for (const auto& step : c.steps) step();
        analytics.client.capture("mode_switched"); // sent only when the last consent said yes
        std::vector<std::string> expected = c.events;
        const bool optedIn = !analytics.client.isOptedOut();
        if (optedIn) expected.push_back("mode_switched@" + (c.events.empty() || expected.front().find(kUpper) == std::string::npos
                                                                 ? std::string("anonymous")
                                                                 : kUpper));
        auto received = receivedEvents(analytics.client, expected.size(), true);
        // Anonymous events carry the client's random id: compare the name only.
        for (auto& e : received)
            if (e.find(kUpper) == std::string::npos) e = e.substr(0, e.find('@')) + "@anonymous";
        EXPECT_EQ(received, expected) << c.name;
        if (expected.empty()) {
            EXPECT_EQ(countRequests("/analytics/"), 0) << c.name;
        }
    }
}

TEST(AnalyticsConsent, OptedOutUserSendsNothingAndSignOutOptsOut) {
    // A user who never consents: a whole signed-in run sends no request.
    {
        SharedAnalytics analytics;
        const Session account = BackendTestServer::instance().signUp("Quiet User");
        TestClient t;
        ProfileService profiles(*t.client, false);
        clearRequests();
        await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
        spinUntil([&] { return profiles.hasProfile(); });
        await(profiles.updateCameras({"fujifilm-x-t5"}, {}));
        await(t.client->auth().signOut("local"));
        spinUntil([&] { return !profiles.hasProfile(); });
        analytics.client.flush();
        spinFor(200);
        EXPECT_EQ(countRequests("/analytics/"), 0);
        EXPECT_TRUE(analytics.client.isOptedOut());
    }
    // A consenting user: signed in, then "signed_out" is the last event sent;
    // afterwards the client is opted out until the next consent.
    {
        SharedAnalytics analytics;
        const Session account = BackendTestServer::instance().signUp("Counted User");
        TestClient t;
        ProfileService profiles(*t.client, false);
        await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
        spinUntil([&] { return profiles.hasProfile(); });
        await(profiles.updateAnalyticsOptIn(true));
        EXPECT_FALSE(analytics.client.isOptedOut());
        await(t.client->auth().signOut("local"));
        spinUntil([&] { return !profiles.hasProfile(); });
        EXPECT_TRUE(analytics.client.isOptedOut());
        EXPECT_FALSE(analyticsSessionStarted());
        analytics.client.capture("mode_switched");
        const auto events = receivedEvents(analytics.client, 3);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "signed_out");
        EXPECT_EQ(std::count(events.begin(), events.end(), "session_started"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "mode_switched"), 0);
    }
}
