// The avatar crop view in the QML harness (any warning fails), driven with
// real mouse, wheel and key events: a drag and a Ctrl+wheel zoom stop at
// their bounds, a double-click resets, Return uses the photo only once it is
// shown, Escape cancels in every state; a file that cannot be read shows its
// message under the warning symbol.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "AccountTestSupport.hpp"
#include "account/AvatarCropModel.hpp"
#include "support/TestSupport.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

class AvatarCropViewQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        ui::registerFonts();
    }
    TempDir dir;
    AccountHarness harness;
    std::unique_ptr<QQuickItem> root;
    AvatarCropModel* model = nullptr;

    void open(const QString& file) {
        root = harness.item(R"(
Item {
    width: 800; height: 700
    property int cancels: 0
    property var pictures: []
    property alias view: view
    property url source
    AvatarCropView {
        id: view
        sourceURL: parent.source
        onCancel: parent.cancels++
        onConfirm: (picture) => parent.pictures.push(picture)
    }
})",
                            {{"source", QUrl::fromLocalFile(file)}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(800, 700));
        model = root->property("view").value<QQuickItem*>()->property("model").value<AvatarCropModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(QmlHarness::waitFor([&] { return model->status() != AvatarCropModel::Loading; }, 5000));
        QmlHarness::waitFor([] { return false; }, 50);
    }
    QString picture(QSize size) {
        const QString file = QString::fromStdString((dir.path() / "picked.png").string());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(file);
        return file;
    }
    QQuickItem* find(const char* name) {
        QQuickItem* item = findItem(root.get(), name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    int cancels() const { return root->property("cancels").toInt(); }
    int confirms() const { return root->property("pictures").toList().size(); }
    void drag(QPoint from, QPoint by) {
        QQuickWindow* w = root->window();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) QTest::mouseMove(w, from + by * i / 10);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
        QTest::qWait(400); // past the double-click interval
    }
    void ctrlWheel(QPoint at, int notches) {
        QWheelEvent e(at, root->window()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(root->window(), &e);
    }
    void TearDown() override {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
};

} // namespace

TEST_F(AvatarCropViewQml, DragZoomResetAndUseThePhoto) {
    open(picture({800, 600}));
    ASSERT_EQ(model->status(), AvatarCropModel::Ready);
    QQuickItem* viewport = find("cropViewport");
    QQuickItem* image = find("cropImage");
    ASSERT_TRUE(viewport && image);
    EXPECT_TRUE(viewport->isVisible());
    EXPECT_FALSE(find("cropError")->isVisible());
    EXPECT_EQ(image->width(), 480);
    const QPoint centre = centreOf(viewport);

    // Less than 10 points is no drag; past the bound it stops.
    drag(centre, {6, 0});
    EXPECT_EQ(model->offset(), QPointF(0, 0));
    drag(centre, {200, 120});
    EXPECT_EQ(model->offset(), QPointF(60, 0));
    EXPECT_EQ(image->x(), (viewport->width() - 480) / 2 + 60);

    // Ctrl+wheel zooms up to 4; a plain wheel does nothing.
    QWheelEvent plain(centre, root->window()->mapToGlobal(centre), QPoint(), QPoint(0, 1200), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(root->window(), &plain);
    EXPECT_EQ(model->scale(), 1);
    for (int i = 0; i < 20; ++i) ctrlWheel(centre, 3);
    EXPECT_EQ(model->scale(), 4);
    EXPECT_EQ(model->lastCommittedScale(), 4);

    // A double-click animates back to zoom 1, centred.
    QTest::mouseDClick(root->window(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(model->scale(), 1);
    EXPECT_EQ(model->offset(), QPointF(0, 0));
    // The glide's end, however slowly a loaded machine runs it.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return image->width() == 480 && image->x() == (viewport->width() - 480) / 2; }, 10000));

    // Return uses the photo: the square under the circle.
    QTest::qWait(400);
    drag(centre, {-200, 0});
    QSignalSpy cropped(model, &AvatarCropModel::cropped);
    QTest::keyClick(root->window(), Qt::Key_Return);
    ASSERT_EQ(confirms(), 1);
    ASSERT_EQ(cropped.count(), 1);
    const QImage cut = cropped.at(0).at(0).value<QImage>();
    EXPECT_EQ(cut.size(), QSize(600, 600));
    EXPECT_EQ(cut.pixel(0, 0), qRgb(0, 128, 128));
    EXPECT_EQ(cancels(), 0);
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(cancels(), 1);
}

TEST_F(AvatarCropViewQml, AFileThatCannotBeReadShowsItsMessageAndOnlyCancels) {
    open(QString::fromStdString((dir.path() / "deleted-after-picking.jpg").string()));
    EXPECT_EQ(model->status(), AvatarCropModel::Failed);
    EXPECT_FALSE(find("cropViewport")->isVisible());
    EXPECT_TRUE(find("cropError")->isVisible());
    EXPECT_EQ(find("cropErrorText")->property("text").toString(), AvatarCropModel::kUnreadableMessage);
    EXPECT_FALSE(find("cropUsePhoto")->isEnabled());
    QTest::keyClick(root->window(), Qt::Key_Return);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(find("cropUsePhoto")));
    EXPECT_EQ(confirms(), 0);
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(cancels(), 1);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(find("cropCancel")));
    EXPECT_EQ(cancels(), 2);
}
