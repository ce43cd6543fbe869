// The delete-account confirmation in the QML harness, driven with real keys
// and clicks: what cancels, what never deletes, and the deleting look.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "AccountTestSupport.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid::test;

namespace {

// Hosts the dialog in an item whose two counters go up with its cancel and confirm signals. The
// tests send keys and clicks to the window and read the counters back, so they see what a host
// would see. GoogleTest builds a new fixture for each test, so the counters start at zero.
class DeleteAccountDialogQml : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The application object has to exist before fonts
    // are registered.
    static void SetUpTestSuite() {
        ensureGuiApplication();
        zarid::ui::registerFonts();
    }
    AccountHarness harness;
    // Declared after the harness so that it is destroyed first, while the harness that made it
    // still exists.
    std::unique_ptr<QQuickItem> root;
    // Borrowed from the tree under root, so it is valid only as long as root is.
    QQuickItem* dialog = nullptr;

    void SetUp() override {
        root = harness.item(R"(
Item {
    width: 800; height: 600
    property int cancels: 0
    property int confirms: 0
    property alias dialog: dialog
    DeleteAccountDialog {
        id: dialog
        onCancel: parent.cancels++
        onConfirm: parent.confirms++
    }
})");
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use root
        // without checking it.
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(800, 600));
        dialog = root->property("dialog").value<QQuickItem*>();
    }
    int cancels() const { return root->property("cancels").toInt(); }
    int confirms() const { return root->property("confirms").toInt(); }
    // The click goes to the window at the item's centre, so it takes the same path as a user's
    // click and can be blocked by whatever lies on top. The lookup is unchecked, so the name must
    // exist.
    void click(const char* name) {
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(root.get(), name)));
    }
    // The point must stay outside the card, because a click on the card does not cancel.
    void clickBackdrop() { QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(20, 20)); }
    void key(Qt::Key k) { QTest::keyClick(root->window(), k); }
};

} // namespace

// The counts add up through one dialog: Escape makes 1, the backdrop 2, the button 3. This works
// because cancelling only sends a signal; the dialog stays up until its host removes it.
TEST_F(DeleteAccountDialogQml, IdleCancelsByButtonEscapeAndBackdropAndReturnNeverDeletes) {
    key(Qt::Key_Return);
    key(Qt::Key_Enter);
    EXPECT_EQ(confirms(), 0);
    EXPECT_EQ(cancels(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels(), 1);
    clickBackdrop();
    EXPECT_EQ(cancels(), 2);
    click("deleteAccountCancel");
    EXPECT_EQ(cancels(), 3);
    click("deleteAccountBody"); // the card itself does not dismiss
    EXPECT_EQ(cancels(), 3);
    click("deleteAccountConfirm");
    EXPECT_EQ(confirms(), 1);
    // Confirming does not change the title by itself; the deleting look waits for the host to set
    // isDeleting.
    EXPECT_EQ(findItem(root.get(), "deleteAccountConfirm")->property("title").toString(), "Delete Account");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// The host owns isDeleting. While it is true, both keys and all three clicks must leave the two
// counters at 0.
TEST_F(DeleteAccountDialogQml, WhileDeletingNothingCancelsOrConfirms) {
    dialog->setProperty("isDeleting", true);
    EXPECT_EQ(findItem(root.get(), "deleteAccountConfirm")->property("title").toString(), "Deleting…");
    key(Qt::Key_Escape);
    clickBackdrop();
    click("deleteAccountCancel");
    click("deleteAccountConfirm");
    key(Qt::Key_Return);
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(confirms(), 0);
    EXPECT_LT(findItem(root.get(), "deleteAccountCancel")->opacity(), 0.5);
    // Ended with a failure: the message shows and both buttons work again.
    dialog->setProperty("errorMessage", "Couldn't reach the server.");
    // The message is checked only once deleting has ended, which is the state a host leaves after
    // a failure.
    dialog->setProperty("isDeleting", false);
    auto* error = findItem(root.get(), "deleteAccountError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), "Couldn't reach the server.");
    EXPECT_EQ(findItem(root.get(), "deleteAccountConfirm")->property("title").toString(), "Delete Account");
    click("deleteAccountConfirm");
    // Exactly 1 also shows that the confirm click made while deleting was dropped, not held back
    // for later.
    EXPECT_EQ(confirms(), 1);
    // Visibility follows the text, so clearing the message is all it takes to hide the error.
    dialog->setProperty("errorMessage", "");
    EXPECT_FALSE(error->isVisible());
}

TEST_F(DeleteAccountDialogQml, BodyWrapsInsideTheCard) {
    auto* body = findItem(root.get(), "deleteAccountBody");
    auto* card = findItem(root.get(), "deleteAccountCard");
    EXPECT_EQ(card->width(), 360);
    // More than one line together with no truncation means the text wraps in full instead of being
    // cut short.
    EXPECT_GT(body->property("lineCount").toInt(), 1);
    EXPECT_FALSE(body->property("truncated").toBool());
    // Maps the text's bottom edge into the card's coordinates and demands at least 20 units below
    // it. In a card 200 high, the text may end at 180 at the latest.
    EXPECT_LE(body->mapToItem(card, QPointF(body->width(), body->height())).y(), card->height() - 20);
}

TEST(BackButtonQml, PressRunsTheActionOnceAndIsLabelledBack) {
    // A plain TEST does not run the fixture's suite setup, so it has to ensure the application
    // itself.
    ensureGuiApplication();
    AccountHarness harness;
    auto root = harness.item(R"(
Item {
    width: 200; height: 100
    property int presses: 0
    BackButton { objectName: "back"; x: 20; y: 20; onClicked: parent.presses++ }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(200, 100));
    auto* back = findItem(root.get(), "back");
    EXPECT_EQ(back->width(), 56);
    EXPECT_EQ(back->height(), 38);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(back));
    EXPECT_EQ(root->property("presses").toInt(), 1);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}
