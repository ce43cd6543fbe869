// The account sheet in the QML harness (any warning fails), driven with real
// keys and clicks: what Return and Escape do, the username field's rules on
// screen, the links editor, focus ending beside a field, the consent switch
// and the delete confirmation. The backend never answers here; the backend
// tests drive a real deletion.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "library/services/ManualScheduler.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;
using A = AccountSettingsModel::UsernameAvailability;

namespace {

Profile sheetProfile() {
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.username = "mika";
    p.displayName = "Mika Hayes";
    p.bio = "Shoots film sims";
    return p;
}

class AccountSettingsSheetQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        ui::registerFonts();
    }
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    AccountHarness harness;
    ManualScheduler clock;
    AccountSettingsModel settings; // as the account view model makes it
    std::unique_ptr<QQuickItem> root;
    AccountSettingsModel* model = nullptr;

    void SetUp() override {
        // Let the signed-out start reach the profile service first.
        QmlHarness::waitFor([] { return false; }, 50);
        AccountSettingsModel::setLinkOpener([](const QUrl&) { return true; });
        settings.setAuthService(offline.auth.get());
        settings.setProfileService(&profiles);
        root = harness.item(R"(
Item {
    width: 1000; height: 800
    property int dismissals: 0
    property alias sheet: sheet
    AccountSettingsSheet {
        id: sheet
        model: parent.settings
        onDismiss: parent.dismissals++
    }
    property AccountSettingsModel settings
})",
                            {{"settings", QVariant::fromValue<QObject*>(&settings)}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(1000, 800));
        model = root->property("sheet").value<QQuickItem*>()->property("model").value<AccountSettingsModel*>();
        ASSERT_NE(model, nullptr);
        model->setScheduler(&clock);
    }
    void TearDown() override {
        AccountSettingsModel::setLinkOpener({});
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
    void signIn() {
        profiles.setCurrentProfileForTest(sheetProfile());
        QCoreApplication::processEvents();
    }
    QQuickItem* find(const char* name) {
        QQuickItem* item = findItem(root.get(), name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    bool shown(const char* name) {
        QQuickItem* item = findItem(root.get(), name);
        return item && item->isVisible();
    }
    QString text(const char* name) { return find(name)->property("text").toString(); }
    QString accessibleName(const char* name) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(name));
        return a ? a->text(QAccessible::Name) : QString();
    }
    // Scrolls the sheet until the item is inside its visible part.
    void reveal(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable") || p->objectName() == "bioScroller") continue;
            const qreal y = item->mapToItem(p->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
            const qreal maxY = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp<qreal>(y - 40, 0, maxY));
            QCoreApplication::processEvents();
            return;
        }
    }
    void click(const char* name) {
        // Rows made since the last frame are placed only when the window
        // polishes (as it does before drawing, so before any real click).
        ASSERT_TRUE(QQuickTest::qWaitForPolish(root->window()));
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr);
        reveal(item);
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item));
    }
    void key(Qt::Key k) { QTest::keyClick(root->window(), k); }
    // Select-all and delete in the focused field.
    void clearField() {
        QTest::keyClick(root->window(), Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
    }
    void type(const char* field, const QString& t) {
        click(field);
        typeText(root->window(), t);
    }
    // "Delete Account", then the confirmation's fade-in.
    void openConfirmation() {
        click("deleteAccountButton");
        ASSERT_TRUE(model->showDeleteAccount());
        QmlHarness::waitFor([&] { return find("deleteAccountDialog")->opacity() == 1.0; }, 2000);
    }
    int dismissals() const { return root->property("dismissals").toInt(); }
    template <typename T>
    static void await(QFuture<T> f) {
        QmlHarness::waitFor([&] { return f.isFinished(); }, 5000);
    }
};

} // namespace

TEST_F(AccountSettingsSheetQml, FillsFromTheProfileThatArrivesLater) {
    EXPECT_TRUE(text("displayNameField").isEmpty());
    EXPECT_EQ(text("accountName"), "User");
    EXPECT_EQ(text("accountSubtitle"), "No email");
    EXPECT_FALSE(find("analyticsToggle")->isEnabled()); // off and locked until the profile loads
    EXPECT_FALSE(find("saveButton")->isEnabled());

    signIn();
    EXPECT_EQ(text("displayNameField"), "Mika Hayes");
    EXPECT_EQ(text("usernameField"), "mika");
    EXPECT_EQ(text("bioField"), "Shoots film sims");
    EXPECT_EQ(text("accountName"), "Mika Hayes");
    EXPECT_EQ(text("accountSubtitle"), "@mika / No email");
    EXPECT_EQ(find("accountSubtitle")->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
    EXPECT_EQ(text("usernamePreview"), "zarid.app/mika");
    EXPECT_FALSE(shown("usernameStatus"));
    EXPECT_TRUE(find("analyticsToggle")->isEnabled());
    EXPECT_FALSE(find("saveButton")->isEnabled()); // nothing changed yet
}

TEST_F(AccountSettingsSheetQml, ReturnPressesSaveOnlyWhileItIsEnabled) {
    signIn();
    click("displayNameField");
    key(Qt::Key_Return);
    EXPECT_FALSE(model->isSaving());
    EXPECT_FALSE(shown("saveError"));

    // Return in the bio starts a new line and saves nothing.
    click("bioField");
    key(Qt::Key_End);
    key(Qt::Key_Return);
    EXPECT_EQ(text("bioField"), "Shoots film sims\n");
    EXPECT_EQ(model->bio(), "Shoots film sims\n");
    EXPECT_TRUE(find("saveButton")->isEnabled());
    EXPECT_FALSE(model->isSaving());
    EXPECT_FALSE(shown("saveError"));

    // In a one-line field Return is the default action: the save runs (and
    // fails, as nothing answers) and shows its error in the form.
    type("displayNameField", " Jr");
    key(Qt::Key_Return);
    EXPECT_TRUE(model->isSaving() || !model->saveError().isEmpty());
    QmlHarness::waitFor([&] { return !model->isSaving(); }, 5000);
    EXPECT_TRUE(shown("saveError"));
    EXPECT_EQ(text("displayNameField"), "Mika Hayes Jr"); // the texts stay for another try
}

TEST_F(AccountSettingsSheetQml, EscapeClosesTheSheetOrOnlyTheConfirmation) {
    signIn();
    click("displayNameField");
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissals(), 1);

    openConfirmation();
    key(Qt::Key_Return); // never deletes, nor saves behind the confirmation
    EXPECT_FALSE(model->isDeletingAccount());
    EXPECT_FALSE(model->isSaving());
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->showDeleteAccount());
    EXPECT_EQ(dismissals(), 1);
    QmlHarness::waitFor([&] { return !shown("deleteAccountDialog"); }, 2000);
    EXPECT_FALSE(shown("deleteAccountDialog"));

    // The close icon of the title bar closes too.
    QQuickItem* closeIcon = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (QString(item->metaObject()->className()).startsWith("ZaridModalCloseIcon")) closeIcon = item;
        for (QQuickItem* c : item->childItems()) walk(c);
    };
    walk(root.get());
    ASSERT_NE(closeIcon, nullptr);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(closeIcon));
    EXPECT_EQ(dismissals(), 2);
}

TEST_F(AccountSettingsSheetQml, FailedDeletionStaysInTheConfirmationAndCancelClearsIt) {
    signIn();
    openConfirmation();
    click("deleteAccountConfirm"); // fails: nobody is signed in to the backend
    QmlHarness::waitFor([&] { return !model->isDeletingAccount(); }, 5000);
    EXPECT_TRUE(model->showDeleteAccount());
    EXPECT_TRUE(shown("deleteAccountError"));
    EXPECT_EQ(text("deleteAccountError"), offline.auth->errorMessage());
    click("deleteAccountCancel");
    EXPECT_FALSE(model->showDeleteAccount());
    openConfirmation();
    EXPECT_FALSE(shown("deleteAccountError"));
}

TEST_F(AccountSettingsSheetQml, UsernameFieldKeepsOnlyAllowedCharactersAndShowsItsState) {
    signIn();
    auto* field = find("usernameField");
    click("usernameField");
    clearField();
    EXPECT_EQ(model->username(), "");
    // An emptied stored name is not allowed (Save stays off).
    EXPECT_EQ(model->usernameAvailability(), A::Invalid);
    EXPECT_TRUE(shown("usernameHelp"));
    EXPECT_EQ(text("usernamePreview"), "zarid.app/username");

    typeText(root->window(), "Hello World!");
    EXPECT_EQ(text("usernameField"), "helloworld");
    EXPECT_EQ(field->property("cursorPosition").toInt(), 10);
    EXPECT_EQ(model->usernameAvailability(), A::Checking);
    EXPECT_EQ(find("usernameStatus")->property("availability").toInt(), int(A::Checking));
    EXPECT_FALSE(shown("usernameHelp"));

    // A hyphen typed in the middle is dropped and the caret stays there.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    typeText(root->window(), "-");
    EXPECT_EQ(text("usernameField"), "helloworld");
    EXPECT_EQ(field->property("cursorPosition").toInt(), 8);

    for (int i = 0; i < 8; ++i) key(Qt::Key_Backspace);
    EXPECT_EQ(text("usernameField"), "ld");
    EXPECT_TRUE(shown("usernameStatus"));
    EXPECT_EQ(accessibleName("usernameStatus"), "Username not allowed");
    EXPECT_EQ(text("usernameHelp"), AccountSettingsModel::kInvalidHelp);
    EXPECT_FALSE(find("saveButton")->isEnabled());

    // The own name in another case: no symbol, no help, no check.
    clearField();
    typeText(root->window(), "MIKA");
    EXPECT_EQ(text("usernameField"), "mika");
    EXPECT_FALSE(shown("usernameStatus"));
    EXPECT_FALSE(shown("usernameHelp"));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(AccountSettingsSheetQml, LinksEditorAddsFocusesAndRemovesRows) {
    signIn();
    EXPECT_TRUE(shown("linkRow0"));
    EXPECT_FALSE(shown("linkRow1"));
    EXPECT_FALSE(shown("removeLink0"));
    EXPECT_TRUE(shown("addLink"));

    type("linkField0", "a");
    EXPECT_EQ(model->links(), QStringList{"a"});
    EXPECT_TRUE(shown("removeLink0"));

    for (int i = 1; i < 4; ++i) {
        click("addLink");
        QCoreApplication::processEvents();
        const QByteArray name = "linkField" + QByteArray::number(i);
        ASSERT_TRUE(shown(name.constData()));
        EXPECT_TRUE(find(name.constData())->hasActiveFocus()) << i;
        typeText(root->window(), QString("l%1").arg(i));
    }
    EXPECT_EQ(model->links(), (QStringList{"a", "l1", "l2", "l3"}));
    EXPECT_FALSE(shown("addLink")); // four is the most
    EXPECT_EQ(accessibleName("linkField1"), "Link 2");
    EXPECT_EQ(accessibleName("removeLink1"), "Remove link 2");
    EXPECT_EQ(find("linkField1")->property("placeholderText").toString().left(8), "https://");

    click("removeLink1");
    EXPECT_EQ(model->links(), (QStringList{"a", "l2", "l3"}));
    EXPECT_EQ(text("linkField1"), "l2"); // the rows below move up
    EXPECT_TRUE(shown("addLink"));
    EXPECT_TRUE(find("saveButton")->isEnabled());
}

TEST_F(AccountSettingsSheetQml, ClickingBesideTheFieldsEndsEditing) {
    signIn();
    click("displayNameField");
    EXPECT_TRUE(find("displayNameField")->hasActiveFocus());
    // The gap between the profile card and the help desk card.
    auto* profileCard = find("profileCard");
    auto* helpCard = find("helpDeskCard");
    reveal(helpCard);
    const QPointF a = profileCard->mapToScene(QPointF(profileCard->width() / 2, profileCard->height()));
    const QPointF b = helpCard->mapToScene(QPointF(helpCard->width() / 2, 0));
    ASSERT_GT(b.y() - a.y(), 4);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, ((a + b) / 2).toPoint());
    EXPECT_FALSE(find("displayNameField")->hasActiveFocus());
    EXPECT_EQ(dismissals(), 0);
}

TEST_F(AccountSettingsSheetQml, ConsentSwitchIsNeverFlippedAheadOfTheBackend) {
    signIn();
    auto* toggle = find("analyticsToggle");
    click("analyticsToggle");
    // The update runs (and fails: nothing answers); the switch keeps the stored value.
    EXPECT_FALSE(toggle->property("isOn").toBool());
    QmlHarness::waitFor([&] { return !model->isUpdatingAnalyticsOptIn(); }, 5000);
    EXPECT_FALSE(toggle->property("isOn").toBool());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(shown("analyticsError"));
    // A profile written with the consent on shows it.
    Profile p = sheetProfile();
    p.analyticsOptIn = true;
    profiles.setCurrentProfileForTest(p);
    EXPECT_TRUE(toggle->property("isOn").toBool());
}

TEST_F(AccountSettingsSheetQml, LinksOfTheLowerCardsOpenTheirPages) {
    std::vector<QUrl> opened;
    AccountSettingsModel::setLinkOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    for (const char* name : {"sendFeedbackButton", "reportProblemButton", "termsLink", "privacyLink"}) click(name);
    ASSERT_EQ(opened.size(), 4u);
    for (const QUrl& url : opened) EXPECT_EQ(url.scheme(), "https");
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_EQ(dismissals(), 0);
    EXPECT_FALSE(model->showDeleteAccount());
}
