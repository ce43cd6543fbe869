// The account settings model against a real zarid-backend: what a save
// writes into the profile row, the save path's own username check (a taken
// name writes nothing; a failing check still tries the update), handles
// left empty by two users, and the account deletion.
#include <gtest/gtest.h>

#include "account/AccountSettingsModel.hpp"
#include "backend/services/ServiceTestSupport.hpp"
#include "support/BackendTestServer.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A freshly signed-up user with a client, both services and the settings model, ready for a test
// to edit and save. The model works on raw pointers to the services and the services on the
// client, so the member order matters: destruction runs backwards, model first and client last.
struct SignedIn {
    Session account;
    TestClient t;
    std::unique_ptr<AuthService> auth = std::make_unique<AuthService>(*t.client);
    std::unique_ptr<ProfileService> profiles = std::make_unique<ProfileService>(*t.client, false);
    AccountSettingsModel model;

    explicit SignedIn(const std::string& name) : account(BackendTestServer::instance().signUp(name)) {
        await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
        // The profile arrives some time after the sign-in. Waiting for it before the services are
        // attached means that the model starts out filled, which the first test asserts.
        spinUntil([&] { return profiles->hasProfile(); });
        model.setAuthService(auth.get());
        model.setProfileService(profiles.get());
    }
    // Reads one column of this user's row as text, straight from the database and past the
    // services. NULL becomes "<null>", so it can be told apart from an empty string. The name is
    // pasted into the SQL as it is.
    std::string column(const std::string& name) {
        return BackendTestServer::instance().sql("select coalesce(" + name +
                                                 "::text, '<null>') from public.profiles where id = '" +
                                                 account.userId + "'");
    }
    // Writes the name directly into the row, without the model's checks, then reloads the profile,
    // since the service does not learn of a change made through SQL by itself.
    void setUsername(const std::string& name) {
        BackendTestServer::instance().sql("update public.profiles set username = '" + name + "' where id = '" +
                                          account.userId + "'");
        await(profiles->loadProfile(*Uuid::parse(account.userId)));
    }
};

// Makes a username from the stem, the last five digits of the process id and a counter: in process
// 1234567 the stem "saver" gives "saver34567_1", and the next call ends in "_2". The counter keeps
// names apart within a run, the process id makes a clash with rows of another run unlikely.
std::string unique(const char* stem) {
    static int n = 0;
    return std::string(stem) + std::to_string(QCoreApplication::applicationPid() % 100000) + "_" + std::to_string(++n);
}

} // namespace

TEST(AccountSettingsAgainstBackend, SaveSendsNormalisedLinksAndTrimmedTexts) {
    SignedIn me("Saver");
    ASSERT_TRUE(me.model.isHydrated());
    const std::string name = unique("saver");
    me.model.setUsername(QString::fromStdString(name));
    me.model.setBio("  Film sims \n");
    // Row 0 exists from the start; addLink() returns the index of each further row. The four texts
    // are "  a.com ", "", "a.com" and "b.com". Trimming makes the first equal to the third, the
    // empty one is dropped and the duplicate goes, which leaves a.com and b.com.
    me.model.setLinkText(0, "  a.com ");
    me.model.setLinkText(me.model.addLink(), "");
    me.model.setLinkText(me.model.addLink(), "a.com");
    me.model.setLinkText(me.model.addLink(), "b.com");
    await(me.model.saveProfile());
    EXPECT_TRUE(me.model.saveError().isEmpty()) << me.model.saveError().toStdString();
    EXPECT_EQ(me.column("username"), name);
    EXPECT_EQ(me.column("bio"), "Film sims");
    EXPECT_EQ(me.column("social_links"), R"({"urls": ["a.com", "b.com"]})");
    // The form takes over the cleaned list too, not only the row.
    EXPECT_EQ(me.model.links(), (QStringList{"a.com", "b.com"}));
}

TEST(AccountSettingsAgainstBackend, ATakenNameLeavesTheRowUnchanged) {
    SignedIn other("Other");
    const std::string taken = unique("taken");
    other.setUsername(taken);
    SignedIn me("Me");
    const std::string mine = unique("mine");
    me.setUsername(mine);

    me.model.setBio("changed");
    // Upper case on purpose: names that differ only in case count as the same name.
    me.model.setUsername(QString::fromStdString(taken).toUpper());
    await(me.model.saveProfile());
    EXPECT_EQ(me.model.saveError(), AccountSettingsModel::kTakenMessage);
    EXPECT_EQ(me.model.usernameAvailability(), AccountSettingsModel::UsernameAvailability::Taken);
    EXPECT_EQ(me.column("username"), mine);
    // The bio was edited as well, so a NULL here shows that the taken name stopped the whole save
    // and not just the username.
    EXPECT_EQ(me.column("bio"), "<null>");
}

TEST(AccountSettingsAgainstBackend, AFailingCheckStillTriesTheUpdate) {
    SignedIn me("Checker");
    const std::string name = unique("free");
    // The server answers the next username check with a 500, once. The save must not take that for
    // a taken name.
    BackendTestServer::instance().postJson(
        "/__test/faults", {{"path", "/rest/v1/rpc/check_username_available"}, {"status", 500}, {"times", 1}});
    me.model.setUsername(QString::fromStdString(name));
    await(me.model.saveProfile());
    EXPECT_TRUE(me.model.saveError().isEmpty()) << me.model.saveError().toStdString();
    EXPECT_EQ(me.column("username"), name);
}

TEST(AccountSettingsAgainstBackend, ProfilesWithoutAUsernameKeepItAbsent) {
    // Two users who never chose a handle both save; "" would collide on the
    // unique index of lower(username).
    SignedIn first("First");
    SignedIn second("Second");
    // The second pass is the one that matters: an empty string saved by the first user would make
    // the second user's save collide.
    for (SignedIn* user : {&first, &second}) {
        // The handle is cleared in the database and the profile reloaded, so that the model starts
        // from an absent username whatever the sign-up stored.
        BackendTestServer::instance().sql("update public.profiles set username = null where id = '" +
                                          user->account.userId + "'");
        await(user->profiles->loadProfile(*Uuid::parse(user->account.userId)));
        user->model.setBio("no handle");
        // An absent username does not block saving; the changed bio is enough.
        ASSERT_TRUE(user->model.canSave());
        await(user->model.saveProfile());
        EXPECT_TRUE(user->model.saveError().isEmpty()) << user->model.saveError().toStdString();
        EXPECT_EQ(user->column("username"), "<null>");
        EXPECT_EQ(user->column("bio"), "no handle");
    }
}

TEST(AccountSettingsAgainstBackend, DeletionFailsOnceThenRemovesTheProfileRow) {
    SignedIn me("Leaving");
    me.model.setShowDeleteAccount(true);
    BackendTestServer::instance().postJson("/__test/faults",
                                           {{"path", "/functions/v1/delete-account"}, {"status", 500}, {"times", 1}});
    // Not awaited yet, so that the running state can be looked at before the 500 arrives.
    auto failing = me.model.deleteAccount();
    EXPECT_TRUE(me.model.isDeletingAccount());
    me.model.cancelDeleteAccount(); // nothing cancels while it runs
    EXPECT_TRUE(me.model.showDeleteAccount());
    await(failing);
    EXPECT_FALSE(me.model.isDeletingAccount());
    // After a failure the confirmation stays open with the error, ready for another try.
    EXPECT_TRUE(me.model.showDeleteAccount());
    EXPECT_FALSE(me.model.deleteAccountError().isEmpty());

    // The fault was good for one request, so the same call now goes through.
    await(me.model.deleteAccount());
    EXPECT_FALSE(me.model.showDeleteAccount());
    EXPECT_TRUE(me.model.deleteAccountError().isEmpty());
    // The signed-out state may follow the end of the deletion a little later.
    spinUntil([&] { return !me.auth->isAuthenticated(); });
    EXPECT_FALSE(me.auth->isAuthenticated());
    EXPECT_EQ(BackendTestServer::instance().sql("select count(*) from public.profiles where id = '" +
                                                me.account.userId + "'"),
              "0");
}

TEST(AccountSettingsAgainstBackend, ConsentFollowsTheBackend) {
    SignedIn me("Consent");
    ASSERT_TRUE(me.model.canToggleAnalytics());
    // Kept pending for the next checks: while the request runs, the switch is locked and still
    // shows the old value.
    auto updating = me.model.updateAnalyticsOptIn(true);
    EXPECT_TRUE(me.model.isUpdatingAnalyticsOptIn());
    EXPECT_FALSE(me.model.canToggleAnalytics());
    EXPECT_FALSE(me.model.analyticsOptIn()); // not flipped ahead of the backend
    await(updating);
    EXPECT_TRUE(me.model.analyticsOptIn());
    EXPECT_EQ(me.column("analytics_opt_in"), "true");
    await(me.model.updateAnalyticsOptIn(false));
}

// --- cameras ----------------------------------------------------------------

#include "account/CameraPickerModel.hpp"

TEST(AccountSettingsAgainstBackend, PickerSavesStoredCamerasFirstThenCatalogueOrder) {
    SignedIn me("Picker");
    BackendTestServer::instance().sql(
        "update public.profiles set cameras = array['fujifilm-x-h2','fujifilm-x100v'], camera_colors = "
        "'{\"fujifilm-x-h2\": \"black\"}' where id = '" + me.account.userId + "'");
    await(me.profiles->loadProfile(*Uuid::parse(me.account.userId)));

    CameraPickerModel picker;
    picker.setProfileService(me.profiles.get());
    // The stored list is handed over before the picks, as its order decides the order of the saved
    // list.
    picker.setInitialSelection(me.profiles->cameras());
    picker.setInitialColors(me.profiles->cameraColors());
    // The kept two in another order, plus a Ricoh and a Fujifilm body, and a new colour.
    picker.setPicks({"fujifilm-x100v", "ricoh-gr-iii", "fujifilm-x-h2", "fujifilm-x-e4"},
                    {{"fujifilm-x-h2", "silver"}, {"fujifilm-x100v", "black"}, {"ricoh-gr-iii", "black"}});
    await(picker.saveCameras());
    EXPECT_TRUE(picker.saveError().isEmpty()) << picker.saveError().toStdString();
    // The two stored bodies keep their stored order, although they were picked the other way
    // round. The new ones follow in catalogue order, so the X-E4 comes before the Ricoh picked
    // ahead of it.
    EXPECT_EQ(me.column("cameras"), "{fujifilm-x-h2,fujifilm-x100v,fujifilm-x-e4,ricoh-gr-iii}");
    // The X-E4 was given no colour and gets no key. The keys stand in the order of jsonb text
    // output, shorter ones first.
    EXPECT_EQ(me.column("camera_colors"),
              R"({"ricoh-gr-iii": "black", "fujifilm-x-h2": "silver", "fujifilm-x100v": "black"})");

    // Removing every camera saves an empty list and an empty colour map.
    CameraPickerModel clear;
    clear.setProfileService(me.profiles.get());
    clear.setInitialSelection(me.profiles->cameras());
    clear.setPicks({}, {});
    await(clear.saveCameras());
    // The same text for two types: here an empty Postgres array, below an empty JSON object.
    EXPECT_EQ(me.column("cameras"), "{}");
    EXPECT_EQ(me.column("camera_colors"), "{}");
}

TEST(AccountSettingsAgainstBackend, QuickRemovalsOfTwoBodiesBothStick) {
    SignedIn me("Remover");
    BackendTestServer::instance().sql(
        "update public.profiles set cameras = array['fujifilm-x-h2','old-body','fujifilm-x100v','fujifilm-x-e4'], "
        "camera_colors = '{\"fujifilm-x-h2\": \"silver\", \"fujifilm-x100v\": \"black\"}' where id = '" +
        me.account.userId + "'");
    await(me.profiles->loadProfile(*Uuid::parse(me.account.userId)));
    // Four ids are stored, but the unknown "old-body" is not listed.
    ASSERT_EQ(me.model.profileCameras().size(), 3);

    // Both presses before either answer: the second builds on the first.
    auto first = me.model.removeCamera("fujifilm-x100v");
    // The first removal leaves x-h2, old-body and x-e4, the second old-body and x-e4. Had the
    // second started from the stored list, it would have written the x100v back.
    auto second = me.model.removeCamera("fujifilm-x-h2");
    await(first);
    await(second);
    EXPECT_TRUE(me.model.saveError().isEmpty()) << me.model.saveError().toStdString();
    EXPECT_EQ(me.column("cameras"), "{old-body,fujifilm-x-e4}"); // the unknown id stays
    // Each removal takes the colour of its body along.
    EXPECT_EQ(me.column("camera_colors"), "{}");
    spinUntil([&] { return me.model.profileCameras().size() == 1; });
}
