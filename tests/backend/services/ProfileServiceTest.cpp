// The profile service against the real backend: what each authentication
// event does to the profile, the channel and the analytics events; the
// avatar sweep in a crowded bucket; the order of the avatar upload's steps;
// the channel coming back after the socket drops.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>

#include "ServiceTestSupport.hpp"
#include "backend/services/AnalyticsClient.hpp"
#include "backend/services/ProfileService.hpp"
#include "backend/services/RealtimeClient.hpp"
#include "support/BackendTestFixture.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

std::string lowerId(const Session& account) { return Uuid::parse(account.userId)->toLowerString(); }

// The request log as "METHOD path" lines, in the order the backend answered them.
std::vector<std::string> requestLines() {
    std::vector<std::string> lines;
    for (const auto& r : server().get("/__test/requests").json())
        lines.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    return lines;
}

// An object of bucket "avatars" stored without its file (the sweep only reads names).
void addAvatarObject(const std::string& name) {
    server().sql("INSERT INTO storage.objects (bucket_id, name, content_type) VALUES ('avatars', '" + name + "', 'image/jpeg')");
}

std::set<std::string> avatarObjectsStartingWith(const std::string& prefix) {
    std::set<std::string> names;
    const std::string list =
        server().sql("SELECT coalesce(string_agg(name, '|' ORDER BY name), '') FROM storage.objects WHERE bucket_id = 'avatars' "
                     "AND starts_with(name, '" + prefix + "')");
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t bar = std::min(list.find('|', start), list.size());
        names.insert(list.substr(start, bar - start));
        start = bar + 1;
    }
    return names;
}

// A process analytics client posting to the test backend, counting what arrived.
struct CountedAnalytics {
    AnalyticsClient client;
    CountedAnalytics()
        : client(AnalyticsClient::Options{QUrl(QString::fromStdString(server().baseUrl() + "/analytics/v1/batch")),
                                          "local-test-key", "1.0.0", QString(), 20}) {
        AnalyticsClient::setShared(&client);
        clearAnalyticsSessionStarted();
        server().request("DELETE", "/__test/analytics");
    }
    ~CountedAnalytics() { AnalyticsClient::setShared(nullptr); }

    std::map<std::string, int> counts() {
        client.flush();
        spinFor(250);
        std::map<std::string, int> out;
        for (const auto& e : server().get("/__test/analytics").json()) ++out[e["event"].get<std::string>()];
        return out;
    }
};

} // namespace

// One service, one client, a run of authentication events; after each, who
// the profile and the channel belong to, how often the profile was read and
// which analytics events were sent.
TEST(ProfileServiceTest, AuthenticationEventsTable) {
    const Session a = server().signUp("Events A");
    const Session b = server().signUp("Events B");
    server().sql("UPDATE public.profiles SET analytics_opt_in = true WHERE id IN ('" + a.userId + "', '" + b.userId + "')");
    CountedAnalytics analytics;

    // A session of A stored by an earlier run.
    auto store = std::make_shared<InMemorySessionStore>();
    {
        TestClient earlier(store);
        await(earlier.client->auth().signInWithPassword(QString::fromStdString(a.email), "secret-pass"));
    }
    TestClient t(store, false);
    t.client->realtime().setTimings(200, 1000, 25000);
    ProfileService profiles(*t.client, true);
    const auto idA = *Uuid::parse(a.userId), idB = *Uuid::parse(b.userId);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::optional<Uuid> profile;
        std::optional<Uuid> channel;
        int profileReads;                    // GET /rest/v1/profiles during the step
        std::map<std::string, int> analytics; // events sent during the step (only those named)
    };
    auto signIn = [&](const Session& s) {
        return [&t, &s] { await(t.client->auth().signInWithPassword(QString::fromStdString(s.email), "secret-pass")); };
    };
    const std::vector<Step> steps{
        {"initial session", [&] { t.client->auth().start(); }, idA, idA, 1, {{"session_started", 1}, {"signed_in", 0}}},
        {"user updated", [&] { await(t.client->auth().updatePassword("secret-pass")); }, idA, idA, 1,
         {{"signed_in", 0}, {"session_started", 0}}},
        {"token refreshed",
         [&] {
             t.offset = 3600 - 10;
             await(t.client->auth().session());
             t.offset = 0;
         },
         idA, idA, 0, {{"signed_in", 0}}},
        {"load failing after a success keeps the profile",
         [&] {
             server().postJson("/__test/faults", {{"path", "/rest/v1/profiles"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
             await(t.client->auth().updatePassword("secret-pass"));
         },
         idA, idA, 1, {}},
        {"signed out",
         [&] {
             profiles.setAvatarError("an earlier failure");
             await(t.client->auth().signOut("local"));
         },
         std::nullopt, std::nullopt, 0, {{"signed_out", 1}}},
        {"signed in", signIn(b), idB, idB, 1, {{"signed_in", 1}, {"session_started", 1}}},
        // The channel follows the user who signed in, without a sign-out between.
        {"signed in as another user", signIn(a), idA, idA, 1, {{"signed_in", 1}, {"session_started", 0}}},
    };
    for (const Step& step : steps) {
        clearRequests();
        const auto before = analytics.counts();
        step.act();
        spinUntil([&] {
            return (profiles.currentProfile() ? std::optional(profiles.currentProfile()->id) : std::nullopt) == step.profile &&
                   profiles.realtimeUser() == step.channel;
        });
        spinFor(300); // nothing more follows
        EXPECT_EQ(profiles.currentProfile() ? std::optional(profiles.currentProfile()->id) : std::nullopt, step.profile) << step.name;
        EXPECT_EQ(profiles.realtimeUser(), step.channel) << step.name;
        EXPECT_EQ(profiles.hasRealtimeChannel(), step.channel.has_value()) << step.name;
        EXPECT_EQ(t.client->realtime().channels().size(), step.channel ? 1u : 0u) << step.name;
        int reads = 0;
        for (const auto& line : requestLines())
            if (line.rfind("GET /rest/v1/profiles", 0) == 0) ++reads;
        EXPECT_EQ(reads, step.profileReads) << step.name;
        const auto after = analytics.counts();
        for (const auto& [event, expected] : step.analytics) {
            const int sent = (after.count(event) ? after.at(event) : 0) - (before.count(event) ? before.at(event) : 0);
            EXPECT_EQ(sent, expected) << step.name << ": " << event;
        }
        if (!step.profile) {
            EXPECT_TRUE(profiles.avatarError().isEmpty()) << step.name;
        }
    }

    // The own row deleted elsewhere: no profile, analytics off, the channel stays;
    // the row written again fills the profile from the channel.
    spinFor(300);
    server().sql("DELETE FROM public.profiles WHERE id = '" + a.userId + "'");
    spinUntil([&] { return !profiles.hasProfile(); });
    EXPECT_FALSE(profiles.hasProfile());
    EXPECT_TRUE(analytics.client.isOptedOut());
    EXPECT_EQ(profiles.realtimeUser(), idA);
    server().sql("INSERT INTO public.profiles (id, username, display_name) VALUES ('" + a.userId + "', 'back_again', 'Back')");
    spinUntil([&] { return profiles.hasProfile(); });
    EXPECT_EQ(profiles.username(), "back_again");
}

TEST(ProfileServiceTest, WithoutRealtimeNoChannelIsOpenedAndSignOutStillClears) {
    const Session account = server().signUp("No Channel");
    TestClient t;
    ProfileService profiles(*t.client, false);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return profiles.hasProfile(); });
    ASSERT_TRUE(profiles.hasProfile());
    spinFor(200);
    EXPECT_FALSE(profiles.hasRealtimeChannel());
    EXPECT_TRUE(t.client->realtime().channels().empty());
    await(t.client->auth().signOut("local"));
    spinUntil([&] { return !profiles.hasProfile(); });
    EXPECT_FALSE(profiles.hasProfile());
}

// 150 objects of other users sort before the user's own ones, and the user
// has more than one page of old avatars: every orphan of the user goes, and
// nothing else.
TEST(ProfileServiceTest, AvatarSweepAmongOtherUsersObjects) {
    const Session account = server().signUp("Crowded Bucket");
    const std::string u = lowerId(account);
    ASSERT_NE(u.substr(0, 8), "00000000");
    server().sql("INSERT INTO storage.objects (bucket_id, name) SELECT 'avatars', "
                 "'00000000-0000-4000-8000-' || lpad(n::text, 12, '0') || '-x.jpg' FROM generate_series(1, 150) n");
    addAvatarObject("ffffffff-0000-4000-8000-000000000000.jpg");
    addAvatarObject(u + "-a.jpg");
    addAvatarObject(u + ".jpg");
    server().sql("INSERT INTO storage.objects (bucket_id, name) SELECT 'avatars', '" + u +
                 "-old-' || n || '.jpg' FROM generate_series(1000, 1109) n");
    for (const std::string& kept : {u + "-b.jpg", u + "-c.png", u + "-e.JPG", u + "x.jpg"}) addAvatarObject(kept);

    TestClient t;
    ProfileService profiles(*t.client, false);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    await(profiles.sweepOrphanAvatars(*Uuid::parse(account.userId), u + "-b.jpg"));
    EXPECT_EQ(avatarObjectsStartingWith(u), (std::set<std::string>{u + "-b.jpg", u + "-c.png", u + "-e.JPG", u + "x.jpg"}));
    EXPECT_EQ(avatarObjectsStartingWith("00000000-0000-4000-8000-").size(), 150u);
    EXPECT_EQ(avatarObjectsStartingWith("ffffffff-0000-4000-8000-").size(), 1u);

    // Nothing left to sweep: no removal request.
    clearRequests();
    await(profiles.sweepOrphanAvatars(*Uuid::parse(account.userId), u + "-b.jpg"));
    EXPECT_GE(countRequests("/storage/v1/object/list/avatars"), 1);
    EXPECT_EQ(countRequests("/storage/v1/object/avatars"), 0);
}

// The upload's steps in order: the object stored under a fresh name, the row
// pointed at it, the older objects swept, the profile read back.
TEST(ProfileServiceTest, AvatarUploadOrder) {
    const Session account = server().signUp("Upload Order");
    const std::string u = lowerId(account);
    addAvatarObject(u + ".jpg"); // an older avatar

    TestClient t;
    ProfileService profiles(*t.client, false);
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));

    // Without a session: refused before anything is sent or changed.
    clearRequests();
    bool refused = false;
    try {
        await(profiles.uploadAvatar(picture));
    } catch (const ProfileServiceError& e) {
        refused = e.kind == ProfileServiceError::Case::notAuthenticated;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(profiles.isUploadingAvatar());
    EXPECT_EQ(countRequests("/"), 0);

    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return profiles.hasProfile(); });
    profiles.setAvatarError("the last try failed");
    std::vector<bool> uploading;
    QObject::connect(&profiles, &ProfileService::isUploadingAvatarChanged, [&] { uploading.push_back(profiles.isUploadingAvatar()); });
    clearRequests();
    await(profiles.uploadAvatar(picture));
    EXPECT_EQ(uploading, (std::vector<bool>{true, false}));
    EXPECT_TRUE(profiles.avatarError().isEmpty());

    const auto lines = requestLines();
    auto firstIndex = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int upload = firstIndex("POST /storage/v1/object/avatars/"), patch = firstIndex("PATCH /rest/v1/profiles"),
              list = firstIndex("POST /storage/v1/object/list/avatars"), remove = firstIndex("DELETE /storage/v1/object/avatars"),
              reload = firstIndex("GET /rest/v1/profiles");
    ASSERT_GE(upload, 0);
    EXPECT_LT(upload, patch);
    EXPECT_LT(patch, list);
    EXPECT_LT(list, remove);
    EXPECT_LT(remove, reload);

    // The object's name: lower-case user id, "-", a lower-case UUID, ".jpg";
    // the profile points at its public address; the older avatar is gone.
    const std::string objectName = lines[static_cast<std::size_t>(upload)].substr(std::string("POST /storage/v1/object/avatars/").size());
    ASSERT_EQ(objectName.size(), u.size() + 1 + 36 + 4) << objectName;
    EXPECT_EQ(objectName.substr(0, u.size() + 1), u + "-");
    const auto random = Uuid::parse(objectName.substr(u.size() + 1, 36));
    ASSERT_TRUE(random.has_value());
    EXPECT_EQ(objectName.substr(u.size() + 1, 36), random->toLowerString());
    EXPECT_EQ(profiles.avatarURL().toStdString(), server().baseUrl() + "/storage/v1/object/public/avatars/" + objectName);
    EXPECT_EQ(avatarObjectsStartingWith(u), std::set<std::string>{objectName});

    // A refused upload: the flag ends false, the row keeps its address, nothing else is sent.
    server().postJson("/__test/faults", {{"path", "/storage/v1/object/avatars/"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
    uploading.clear();
    clearRequests();
    bool failed = false;
    try {
        await(profiles.uploadAvatar(picture));
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(uploading, (std::vector<bool>{true, false}));
    EXPECT_EQ(countRequests("/rest/v1/profiles"), 0);
    EXPECT_EQ(server().sql("SELECT avatar_url FROM public.profiles WHERE id = '" + account.userId + "'"),
              server().baseUrl() + "/storage/v1/object/public/avatars/" + objectName);
}

// The socket dropped by the server, more often than the quick attempts: the
// channel comes back each time, says so, the profile is read again, and
// changes made afterwards arrive.
TEST(ProfileServiceTest, RealtimeChannelRejoinsAfterEachDrop) {
    const Session account = server().signUp("Dropped Socket");
    TestClient t;
    t.client->realtime().setTimings(100, 300, 25000);
    ProfileService profiles(*t.client, true);
    await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    spinUntil([&] { return profiles.hasProfile() && t.client->realtime().isConnected(); });
    spinUntil([&] {
        const auto channels = t.client->realtime().channels();
        return !channels.empty() && channels.front()->state() == RealtimeChannel::State::joined;
    });
    int rejoins = 0;
    QObject::connect(&profiles, &ProfileService::realtimeRejoined, [&] { ++rejoins; });
    for (int drop = 1; drop <= RealtimeClient::kMaxQuickAttempts + 2; ++drop) {
        clearRequests();
        ASSERT_EQ(server().request("POST", "/__test/realtime/drop").status, 204);
        spinUntil([&] { return rejoins == drop; });
        ASSERT_EQ(rejoins, drop) << "drop " << drop;
        spinUntil([&] { return countRequests("/rest/v1/profiles") >= 1; }, 3000);
        EXPECT_GE(countRequests("/rest/v1/profiles"), 1) << "drop " << drop;
    }
    const std::string bio = "After the drops";
    server().request("PATCH", "/rest/v1/profiles?id=eq." + account.userId, QByteArray::fromStdString(nlohmann::json{{"bio", bio}}.dump()),
                     {{"Content-Type", "application/json"}}, account.accessToken);
    spinUntil([&] { return profiles.bio() == QString::fromStdString(bio); });
    EXPECT_EQ(profiles.bio(), QString::fromStdString(bio));
}
