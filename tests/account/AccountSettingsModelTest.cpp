// The account sheet's state without QML: the username rules and its check on
// a manual clock, hydration, the Save gate, the links editor, the save path's
// own check, consent and deletion states. The backend never answers here
// (updates fail at once); the backend tests cover real writes.
#include <gtest/gtest.h>

#include <QPromise>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "library/services/ManualScheduler.hpp"

using namespace zarid;
using namespace zarid::test;
using A = AccountSettingsModel::UsernameAvailability;
using namespace std::chrono_literals;

namespace {

// Drives an AccountSettingsModel through its setters and reads back the resulting state. The
// fixture swaps real time for a manual clock and the username lookup for promises kept in
// `checks`, so a test sets a name, advances the clock past the 300 ms delay, then answers or fails
// the recorded check by hand. Signing in means handing a Profile to the ProfileService, from which
// the model fills its fields. The profile built here is the baseline for those edits; its id is
// fixed, so signing in with it again counts as an update of the same account.
Profile storedProfile(const std::string& username = "mika") {
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.username = username;
    p.displayName = "Mika";
    p.bio = "Shoots film sims";
    p.socialLinks = SocialLinks{{"a.com"}};
    return p;
}

// The model is given plain pointers to the clock, the auth service and the profile service. It is
// declared after them, so it is destroyed first and they outlive it.
class AccountSettingsModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }

    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    ManualScheduler clock;
    AccountSettingsModel model;
    // Every check the model asked for, with the promise that answers it.
    struct Check {
        std::string name;
        std::optional<Uuid> exclude;
        // Shared because QPromise can be moved but not copied, and the promise must outlive the
        // checker call that returns its future. An unfinished QPromise cancels its future when
        // destroyed.
        std::shared_ptr<QPromise<bool>> answer;
    };
    std::vector<Check> checks;

    void SetUp() override {
        model.setScheduler(&clock);
        // Records the request and returns a future that stays unfinished until answer() or fail()
        // is called, which lets a test look at the model while a check is under way.
        model.setUsernameChecker([this](const std::string& name, const std::optional<Uuid>& exclude) {
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            checks.push_back({name, exclude, promise});
            return promise->future();
        });
        model.setAuthService(offline.auth.get());
        model.setProfileService(&profiles);
        // Let the signed-out start reach the profile service first, so it
        // does not clear the profile a test signs in.
        QmlHarness::waitFor([] { return false; }, 50);
    }
    // Tests read the model straight after this call without running the event loop, so the profile
    // has to reach it synchronously.
    void signIn(const Profile& p = storedProfile()) { profiles.setCurrentProfileForTest(p); }
    // Events are processed after finish() so that whatever the model queued on the future has run
    // before the caller looks at its state. `c` refers into `checks`, which may reallocate if
    // another check is recorded, so it is not used after that.
    static void answer(Check& c, bool available) {
        c.answer->addResult(available);
        c.answer->finish();
        QCoreApplication::processEvents();
    }
    // Ends the check with an exception instead of a result, as a lookup that could not be made.
    static void fail(Check& c) {
        c.answer->setException(std::make_exception_ptr(std::runtime_error("offline")));
        c.answer->finish();
        QCoreApplication::processEvents();
    }
    // Gives up after five seconds without reporting it, so callers must check the resulting state
    // themselves.
    template <typename T>
    static void await(QFuture<T> f) {
        QmlHarness::waitFor([&] { return f.isFinished(); }, 5000);
    }
};

} // namespace

TEST(AccountSettingsRules, UsernameSanitising) {
    struct Case {
        QString typed;
        QString kept;
    };
    // Characters outside a-z, 0-9 and underscore are dropped, not replaced: the accented letter
    // vanishes instead of becoming "a", and the four-byte character, two UTF-16 units in a
    // QString, goes as a whole. Upper case is lowered first, and 40 letters are cut to 30.
    const Case cases[] = {
        {"Hello World!", "helloworld"},
        {QString(40, 'a'), QString(30, 'a')},
        {"mi-ka", "mika"},
        {"mi.ka", "mika"},
        {QStringLiteral("mik\u00e1"), "mik"},
        {QString::fromUtf8("cam\xF0\x9F\x93\xB7_1"), "cam_1"},
        {"UNDER_score9", "under_score9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountSettingsModel::sanitizedUsername(c.typed), c.kept) << c.typed.toStdString();
    EXPECT_EQ(AccountSettingsModel::usernamePreviewFor(""), "zarid.app/username");
    EXPECT_EQ(AccountSettingsModel::usernamePreviewFor("mika"), "zarid.app/mika");
}

TEST_F(AccountSettingsModelTest, HydratesOnceAndTheOwnNameNeedsNoCheck) {
    EXPECT_FALSE(model.isHydrated());
    signIn();
    EXPECT_TRUE(model.isHydrated());
    EXPECT_EQ(model.displayName(), "Mika");
    EXPECT_EQ(model.username(), "mika");
    EXPECT_EQ(model.links(), QStringList{"a.com"});
    EXPECT_EQ(model.usernameAvailability(), A::Idle);
    EXPECT_FALSE(model.canSave());

    // Edits survive an update of the same profile.
    model.setBio("new bio");
    Profile updated = storedProfile();
    updated.bio = "changed elsewhere";
    signIn(updated);
    EXPECT_EQ(model.bio(), "new bio");

    // The own name in any case: idle and no request.
    model.setUsername("MiKa");
    EXPECT_EQ(model.username(), "mika");
    // One second is well past the 300 ms delay, so a check scheduled by mistake would have been
    // recorded by now.
    clock.advance(1s);
    EXPECT_EQ(model.usernameAvailability(), A::Idle);
    EXPECT_TRUE(checks.empty());
}

TEST_F(AccountSettingsModelTest, ShortAndEmptyNames) {
    signIn();
    model.setUsername("ab");
    EXPECT_EQ(model.usernameAvailability(), A::Invalid);
    EXPECT_EQ(model.usernameHelp(), AccountSettingsModel::kInvalidHelp);
    EXPECT_TRUE(model.isUsernameBlocked());
    // An empty field never replaces the stored name.
    model.setUsername("");
    EXPECT_EQ(model.usernameAvailability(), A::Invalid);
    EXPECT_FALSE(model.canSave());
    clock.advance(1s);
    EXPECT_TRUE(checks.empty());

    // A profile without a name: an empty field is simply idle.
    AccountSettingsModel other;
    other.setScheduler(&clock);
    ProfileService noName{*offline.client, false};
    Profile p = storedProfile("");
    p.id = *Uuid::parse("22222222-2222-3333-4444-555555555555");
    noName.setCurrentProfileForTest(p);
    other.setProfileService(&noName);
    // Going through "x" makes the next call a real change of the field back to empty.
    other.setUsername("x");
    other.setUsername("");
    EXPECT_EQ(other.usernameAvailability(), A::Idle);
}

TEST_F(AccountSettingsModelTest, BurstOfTypingSendsOneCheckAfterTheLastKey) {
    signIn();
    // Each key restarts the 300 ms delay. Seven keys 299 ms apart take 2093 ms in all without a
    // request, and the single millisecond after the loop completes the delay of the last one.
    for (const char* typed : {"n", "ne", "new", "newn", "newna", "newnam", "newname"}) {
        model.setUsername(typed);
        clock.advance(299ms);
    }
    EXPECT_TRUE(checks.empty());
    // The state is already Checking while the delay runs, before any request exists, and that does
    // not count as blocked.
    EXPECT_EQ(model.usernameAvailability(), A::Checking);
    EXPECT_FALSE(model.isUsernameBlocked());
    clock.advance(1ms);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].name, "newname");
    // The signed-in profile's own id goes along with the name as the one to exclude.
    EXPECT_EQ(checks[0].exclude, storedProfile().id);
    answer(checks[0], false);
    EXPECT_EQ(model.usernameAvailability(), A::Taken);
    EXPECT_EQ(model.usernameHelp(), AccountSettingsModel::kTakenMessage);
    EXPECT_FALSE(model.canSave());
}

TEST_F(AccountSettingsModelTest, StaleAnswersAreDroppedAndFailuresEndIdle) {
    signIn();
    model.setUsername("first");
    // Sends the check for "first", which is left unanswered so that it is still open when "second"
    // gets its own.
    clock.advance(300ms);
    model.setUsername("second");
    clock.advance(300ms);
    ASSERT_EQ(checks.size(), 2u);
    answer(checks[0], false); // for a name the field no longer holds
    EXPECT_EQ(model.usernameAvailability(), A::Checking);
    answer(checks[1], true);
    EXPECT_EQ(model.usernameAvailability(), A::Available);
    EXPECT_TRUE(model.canSave());

    // A dropped character restarts the check for the same name.
    model.setUsername("second-");
    EXPECT_EQ(model.username(), "second");
    EXPECT_EQ(model.usernameAvailability(), A::Checking);
    clock.advance(300ms);
    ASSERT_EQ(checks.size(), 3u);
    fail(checks[2]);
    // A failed check says nothing about the name, so it ends as Idle and not as Taken.
    EXPECT_EQ(model.usernameAvailability(), A::Idle);
}

TEST_F(AccountSettingsModelTest, CanSaveTable) {
    signIn();
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool canSave;
    };
    // addLink() returns the index of the new row, which setLinkText() then fills. " a.com " equals
    // the stored link once trimmed, so it is no change, whereas the trailing blank in "Mika " does
    // count as one.
    const Case cases[] = {
        {"nothing changed", [] {}, false},
        {"trailing space in the display name", [&] { model.setDisplayName("Mika "); }, true},
        {"bio changed", [&] { model.setBio("other"); }, true},
        {"empty link row added", [&] { model.addLink(); }, false},
        {"repeated link added", [&] { model.setLinkText(model.addLink(), " a.com "); }, false},
        {"new link", [&] { model.setLinkText(model.addLink(), "b.com"); }, true},
        {"name changed only in case", [&] { model.setUsername("MIKA"); }, false},
        {"short name", [&] { model.setUsername("mi"); }, false},
    };
    // Signing in again does not overwrite edited fields, so each round puts them back by hand;
    // otherwise the edit of one row would leak into the next.
    for (const Case& c : cases) {
        signIn(storedProfile());
        model.setDisplayName("Mika");
        model.setBio("Shoots film sims");
        model.setUsername("mika");
        while (model.links().size() > 1) model.removeLink(1);
        c.edit();
        EXPECT_EQ(model.canSave(), c.canSave) << c.name;
    }
    // Not before hydration, nor while saving.
    AccountSettingsModel fresh;
    EXPECT_FALSE(fresh.canSave());
}

TEST_F(AccountSettingsModelTest, DisplayNameIsCappedAt60) {
    signIn();
    model.setDisplayName(QString(80, 'x'));
    EXPECT_EQ(model.displayName(), QString(60, 'x'));
}

TEST_F(AccountSettingsModelTest, LinksEditor) {
    Profile p = storedProfile();
    // Without stored links the editor still offers one empty row, so linkRowCount() is 1 while
    // links() is empty. Writing "" there stores nothing; the first real text creates the entry.
    p.socialLinks.reset();
    signIn(p);
    EXPECT_EQ(model.linkRowCount(), 1);
    EXPECT_EQ(model.linkText(0), "");
    model.setLinkText(0, "");
    EXPECT_TRUE(model.links().isEmpty());
    model.setLinkText(0, "h");
    EXPECT_EQ(model.links(), QStringList{"h"});
    model.setLinkText(0, "  b.com ");
    EXPECT_EQ(model.links(), QStringList{"  b.com "}); // stored as typed
    // With "  b.com " in row 0, the new rows get the indexes 1, 2 and 3. That makes four, the most
    // that can be added, and a further call returns -1.
    EXPECT_EQ(model.addLink(), 1);
    EXPECT_EQ(model.addLink(), 2);
    EXPECT_TRUE(model.canAddLink());
    EXPECT_EQ(model.addLink(), 3);
    EXPECT_FALSE(model.canAddLink());
    EXPECT_EQ(model.addLink(), -1);
    // Row 9 does not exist: removing or writing it changes nothing, and reading a missing row
    // gives an empty text.
    model.removeLink(9);
    model.setLinkText(9, "x");
    EXPECT_EQ(model.links().size(), 4);
    model.removeLink(0);
    EXPECT_EQ(model.links(), (QStringList{"", "", ""}));
    EXPECT_TRUE(model.canAddLink());
    EXPECT_EQ(model.linkText(7), "");

    // A different id makes the model fill itself again. Five stored links are more than the editor
    // lets a user add, yet all are kept and shown; only adding is off.
    Profile five = storedProfile();
    five.id = *Uuid::parse("33333333-2222-3333-4444-555555555555");
    five.socialLinks = SocialLinks{{"a", "b", "c", "d", "e"}};
    signIn(five);
    EXPECT_EQ(model.linkRowCount(), 5);
    EXPECT_FALSE(model.canAddLink());
}

TEST_F(AccountSettingsModelTest, SaveNormalisesLinksAndChecksAChangedName) {
    signIn();
    // The four rows become "  a.com ", "", "a.com" and "b.com". Saving trims them, drops the empty
    // one and the repeat, and leaves "a.com" and "b.com".
    model.setLinkText(0, "  a.com ");
    model.setLinkText(model.addLink(), "");
    model.setLinkText(model.addLink(), "a.com");
    model.setLinkText(model.addLink(), "b.com");
    model.setUsername("NewName");
    clock.advance(300ms);
    ASSERT_EQ(checks.size(), 1u);
    answer(checks[0], true);

    // The links are rewritten and the second check is requested within this call, before any event
    // runs. The rewritten links are in place even though the save is then refused.
    auto saving = model.saveProfile();
    EXPECT_TRUE(model.isSaving());
    EXPECT_FALSE(model.canSave());
    EXPECT_EQ(model.links(), (QStringList{"a.com", "b.com"}));
    ASSERT_EQ(checks.size(), 2u); // the save repeats the check
    EXPECT_EQ(checks[1].name, "newname");
    // The name was free while typing but is taken by the time of saving, so the save's own answer
    // decides.
    answer(checks[1], false);
    await(saving);
    EXPECT_FALSE(model.isSaving());
    EXPECT_EQ(model.saveError(), AccountSettingsModel::kTakenMessage);
    EXPECT_EQ(model.usernameAvailability(), A::Taken);
}

TEST_F(AccountSettingsModelTest, SaveWithoutNameChangeSkipsTheCheckAndShowsAFailure) {
    signIn();
    model.setBio("other");
    // Sanitising turns this into the stored "mika", so only the bio differs and the save has no
    // name to check.
    model.setUsername("MIKA");
    auto saving = model.saveProfile();
    await(saving);
    EXPECT_TRUE(checks.empty());
    EXPECT_FALSE(model.isSaving());
    EXPECT_FALSE(model.saveError().isEmpty()); // the backend is unreachable
}

TEST_F(AccountSettingsModelTest, AFailingCheckStillTriesTheUpdate) {
    signIn();
    model.setUsername("another");
    // The clock has not moved, so the check for typing is still waiting; the one recorded here
    // comes from the save, which does not wait for the delay.
    auto saving = model.saveProfile();
    ASSERT_FALSE(checks.empty());
    fail(checks.back());
    await(saving);
    // The update ran and failed on the unreachable backend, not on the check.
    EXPECT_FALSE(model.saveError().isEmpty());
    EXPECT_NE(model.saveError(), AccountSettingsModel::kTakenMessage);
}

TEST_F(AccountSettingsModelTest, ConsentIsOffAndLockedUntilTheProfileLoadsAndNeverFlippedAhead) {
    EXPECT_FALSE(model.analyticsOptIn());
    EXPECT_FALSE(model.canToggleAnalytics());
    signIn();
    EXPECT_TRUE(model.canToggleAnalytics());
    // Without a session the update fails at once; every state it passed
    // through is recorded.
    QList<std::pair<bool, QString>> states;
    // Takes a snapshot at each signal, since the locked state in between is over by the time the
    // future has finished.
    QObject::connect(&model, &AccountSettingsModel::analyticsChanged, [&] {
        states.append({model.isUpdatingAnalyticsOptIn(), model.analyticsError()});
    });
    await(model.updateAnalyticsOptIn(true));
    EXPECT_FALSE(model.isUpdatingAnalyticsOptIn());
    EXPECT_FALSE(model.analyticsOptIn()); // never flipped ahead of the backend
    const QString error = model.analyticsError();
    EXPECT_FALSE(error.isEmpty());
    // The next attempt clears the old error and locks the switch as it starts.
    states.clear();
    await(model.updateAnalyticsOptIn(true));
    ASSERT_FALSE(states.isEmpty());
    // The first snapshot shows the switch locked with the old error gone; the last shows it
    // unlocked with the same message as after the first attempt.
    EXPECT_EQ(states.front(), std::make_pair(true, QString()));
    EXPECT_EQ(states.back(), std::make_pair(false, error));
}

TEST_F(AccountSettingsModelTest, FailedDeletionShowsTheServiceMessage) {
    signIn();
    model.setShowDeleteAccount(true);
    await(model.deleteAccount()); // fails: nobody is signed in to the backend
    EXPECT_FALSE(model.isDeletingAccount());
    // A failure leaves the confirmation open with the error in it; cancelling closes it and clears
    // the error together.
    EXPECT_TRUE(model.showDeleteAccount());
    EXPECT_EQ(model.deleteAccountError(), offline.auth->errorMessage());
    EXPECT_FALSE(model.deleteAccountError().isEmpty());
    model.cancelDeleteAccount();
    EXPECT_FALSE(model.showDeleteAccount());
    EXPECT_TRUE(model.deleteAccountError().isEmpty());
}

TEST(AccountSettingsRules, OnlyWebLinksOpen) {
    QList<QUrl> opened;
    // The opener is static and so shared by all models in the process. This one captures the local
    // list by reference, so it must be removed before the test returns.
    AccountSettingsModel::setLinkOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(AccountSettingsModel::openExternalLink(QUrl("https://zarid.app/terms/")));
    EXPECT_FALSE(AccountSettingsModel::openExternalLink(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(AccountSettingsModel::openExternalLink(QUrl("javascript:alert(1)")));
    // The file and javascript addresses were refused before reaching the opener, which saw just
    // the https one.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://zarid.app/terms/")});
    AccountSettingsModel::setLinkOpener({});
}

TEST_F(AccountSettingsModelTest, HeaderTexts) {
    // Before a profile arrives the name is the fallback "User"; afterwards the subtitle puts the
    // handle in front of the e-mail text.
    EXPECT_EQ(model.accountName(), "User");
    EXPECT_EQ(model.accountSubtitle(), "No email");
    signIn();
    EXPECT_EQ(model.accountName(), "Mika");
    EXPECT_EQ(model.profileHandle(), "@mika");
    EXPECT_EQ(model.accountSubtitle(), "@mika / No email");
}

TEST_F(AccountSettingsModelTest, AFailedAvatarUploadReplacesTheStaleErrorWithItsOwn) {
    // An old message is planted first, so the check below can tell a new error from one merely
    // left standing.
    profiles.setAvatarError("an older failure");
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    auto done = model.uploadAvatar(picture); // nobody is signed in
    QmlHarness::waitFor([&] { return done.isFinished(); }, 5000);
    // The wait ends silently on a timeout, so completion is asserted before the error text is
    // read.
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(profiles.avatarError(), "You need to be signed in to update your avatar.");
    EXPECT_FALSE(profiles.isUploadingAvatar());
    // No picture, no upload: the error stays.
    model.uploadAvatar(QImage());
    EXPECT_EQ(profiles.avatarError(), "You need to be signed in to update your avatar.");
}
