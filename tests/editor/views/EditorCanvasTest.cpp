// The editor canvas in an offscreen window, driven with real mouse and wheel
// events and probed at the pixels of a four-colour photo: red, green, blue
// and yellow quarters of a 400 x 200 photo.
#include "editor/views/EditorCanvasItem.hpp"

#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "templates/views/TemplateState.hpp"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

constexpr int kPhotoW = 400, kPhotoH = 200;
const QColor kRed(220, 40, 40), kGreen(40, 200, 60), kBlue(40, 60, 220), kYellow(230, 220, 40);
const QColor kBackdrop(0x40, 0x40, 0x40);

// Quarters with a little grain, so the heal search has texture to match.
QUrl writeFourColourPhoto(const TempDir& dir) {
    QImage image(kPhotoW, kPhotoH, QImage::Format_RGB32);
    for (int y = 0; y < kPhotoH; ++y)
        for (int x = 0; x < kPhotoW; ++x) {
            const QColor base = y < kPhotoH / 2 ? (x < kPhotoW / 2 ? kRed : kGreen) : (x < kPhotoW / 2 ? kBlue : kYellow);
            const int g = int((x * 7 + y * 13) % 9) - 4;
            image.setPixelColor(x, y, QColor(std::clamp(base.red() + g, 0, 255), std::clamp(base.green() + g, 0, 255),
                                             std::clamp(base.blue() + g, 0, 255)));
        }
    const QString path = QString::fromStdString((dir.path() / "four.jpg").string());
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return QUrl::fromLocalFile(path);
}

bool canvasNear(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string rgbText(QColor c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

QColor scaled(QColor c, double f) {
    return QColor(int(std::lround(c.red() * f)), int(std::lround(c.green() * f)), int(std::lround(c.blue() * f)));
}

struct CanvasFixture {
    TempDir dir;
    bool app = (ensureGuiApplication(), true);
    QmlHarness harness;
    ImageDocument document;
    EditorSession session;
    EditorCommands commands;
    std::unique_ptr<QQuickItem> root;
    EditorCanvasItem* canvas = nullptr;
    QQuickWindow* window = nullptr;

    explicit CanvasFixture(bool open = true) {
        test::setUpEditorModules(harness.engine());
        session.previewRenderer()->setDebounce(std::chrono::milliseconds(0));
        session.setDocument(&document);
        session.setCommands(&commands);
        if (open) openPhoto();
    }
    void openPhoto() {
        document.load(writeFourColourPhoto(dir));
        session.startPhoto(EditState::forPhoto(kPhotoW, kPhotoH));
        EXPECT_TRUE(QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }));
    }

    // Builds the scene with the session given through a context property,
    // the way the editor screen hands it down.
    void show() {
        harness.engine().rootContext()->setContextProperty(QStringLiteral("editorSession"), &session);
        auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Editor
Rectangle {
    width: 600; height: 400; color: "#404040"
    property alias canvas: c
    EditorCanvasItem { id: c; anchors.fill: parent; session: editorSession }
})");
        root.reset(qobject_cast<QQuickItem*>(object.release()));
        ASSERT_TRUE(root);
        canvas = root->property("canvas").value<EditorCanvasItem*>();
        ASSERT_TRUE(canvas);
        harness.render(root.get(), QSize(600, 400));
        window = root->window();
    }

    QImage grab() {
        QCoreApplication::processEvents();
        return window->grabWindow();
    }
    QColor pixel(QPointF p) {
        const QImage g = grab();
        const double dpr = double(g.width()) / window->width();
        return g.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
    }
    // Where source pixel `s` shows now.
    QPointF screenOf(Point s) {
        const auto p = canvas->layout().imagePixelToScreen(s, session.viewZoom(), canvas->pan());
        EXPECT_TRUE(p.has_value());
        return p ? QPointF(p->x, p->y) : QPointF();
    }
    QPoint at(QPointF p) { return p.toPoint(); }

    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}, int steps = 4) {
        QTest::mousePress(window, Qt::LeftButton, mods, at(from));
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(window, at(from + (to - from) * (double(i) / steps)));
        QTest::mouseRelease(window, Qt::LeftButton, mods, at(to));
    }
    void wheel(QPointF p, QPoint angleDelta) {
        QWheelEvent e(p, window->mapToGlobal(p), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &e);
    }
    int snapshots() { return session.undoHistory()->undoCount(); }
};

} // namespace

TEST(EditorCanvas, DrawsThePhotoAndTurnsItByTheMatrixOnly) {
    CanvasFixture f;
    f.show();
    // No tool: the crop (the whole photo) is fitted.
    struct Probe {
        Point source;
        QColor colour;
    };
    const std::vector<Probe> quarters = {
        {{100, 50}, kRed}, {{300, 50}, kGreen}, {{100, 150}, kBlue}, {{300, 150}, kYellow}};
    for (const auto& q : quarters) {
        const QColor got = f.pixel(f.screenOf(q.source));
        EXPECT_TRUE(canvasNear(got, q.colour)) << rgbText(got);
    }
    // Outside the photo the surround of the fitted crop.
    EXPECT_TRUE(canvasNear(f.pixel({5, 5}), QColor(0x19, 0x19, 0x19), 2)) << rgbText(f.pixel({5, 5}));
    EXPECT_EQ(f.canvas->textureUploads(), 1);

    // A Rotate command turns the photo: the view's top-left quarter of the
    // photo now shows what was its bottom-left (blue).
    const CropDisplay before = f.canvas->layout();
    const QPointF topLeftProbe(before.cropScreenRect.minX() + 20, before.cropScreenRect.minY() + 20);
    EXPECT_TRUE(canvasNear(f.pixel(topLeftProbe), kRed)) << rgbText(f.pixel(topLeftProbe));
    emit f.commands.rotate90CW();
    const CropDisplay turned = f.canvas->layout();
    const QPointF turnedProbe(turned.cropScreenRect.minX() + 20, turned.cropScreenRect.minY() + 20);
    EXPECT_TRUE(canvasNear(f.pixel(turnedProbe), kBlue)) << rgbText(f.pixel(turnedProbe));
    // A mirror acts on the photo before its turn: flipped, the bottom-left
    // quarter is yellow, and the turn brings it to the top-left.
    f.session.toggleFlipH();
    EXPECT_TRUE(canvasNear(f.pixel(turnedProbe), kYellow)) << rgbText(f.pixel(turnedProbe));
    // Mapping and drawing agree after the turn and flip.
    EXPECT_TRUE(canvasNear(f.pixel(f.screenOf({300, 150})), kYellow));
    EXPECT_EQ(f.canvas->textureUploads(), 1);
}

TEST(EditorCanvas, BeforeAfterShowsTheUntouchedPhoto) {
    CanvasFixture f;
    f.show();
    EditState e = f.session.editState();
    e.levels.exposure = -1.5;
    f.session.setEditState(e);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.session.previewRenderer()->hasDisplayImage(); }, 5000));
    const QPointF p = f.screenOf({100, 50});
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !canvasNear(f.pixel(p), kRed); }));
    const QColor edited = f.pixel(p);
    EXPECT_LT(edited.red(), kRed.red() - 60) << rgbText(edited);
    f.session.setShowOriginal(true);
    EXPECT_TRUE(canvasNear(f.pixel(p), kRed)) << rgbText(f.pixel(p));
    EXPECT_EQ(f.canvas->textureUploads(), 3); // photo, preview, photo again
    f.session.setShowOriginal(false);
    EXPECT_TRUE(canvasNear(f.pixel(p), edited, 3));
}

TEST(EditorCanvas, CropDimmingCoversOnlyThePhoto) {
    CanvasFixture f;
    f.session.setActivePanel(InspectorPanel::crop);
    EditState e = f.session.editState();
    e.crop.cropPixels = {{100, 50}, {200, 100}};
    e.gridType = GridType::none;
    f.session.setEditState(e);
    f.show();
    // The whole photo is fitted while the crop is edited.
    const CropDisplay l = f.canvas->layout();
    EXPECT_EQ(l.fitMode, CropFitMode::canvas);
    // Inside the crop the photo shows as it is; outside the crop but on the
    // photo it is darkened to 45 %; the empty canvas is not dimmed.
    const QColor inside = f.pixel(f.screenOf({150, 75}));
    EXPECT_TRUE(canvasNear(inside, kRed)) << rgbText(inside);
    const QColor dimmed = f.pixel(f.screenOf({30, 20}));
    EXPECT_TRUE(canvasNear(dimmed, scaled(kRed, 0.45), 14)) << rgbText(dimmed);
    const QPointF emptyCanvas(l.cropScreenRect.midX(), 390);
    ASSERT_GT(emptyCanvas.y(), f.screenOf({200, 199}).y() + 10);
    EXPECT_TRUE(canvasNear(f.pixel(emptyCanvas), kBackdrop, 2)) << rgbText(f.pixel(emptyCanvas));
    // The outline is white.
    const QColor outline = f.pixel({l.cropScreenRect.midX(), l.cropScreenRect.minY()});
    EXPECT_GT(outline.lightness(), 200) << rgbText(outline);

    // Committed: the chrome is not drawn, and only the crop is fitted.
    f.session.setCropCommitted(true);
    EXPECT_EQ(f.canvas->layout().fitMode, CropFitMode::crop);
    const QColor cropCorner = f.pixel(f.screenOf({102, 52}));
    EXPECT_TRUE(canvasNear(cropCorner, kRed)) << rgbText(cropCorner);
}

TEST(EditorCanvas, CornerAndStraightenDragsAreOneUndoStepEach) {
    CanvasFixture f;
    f.session.setActivePanel(InspectorPanel::crop);
    f.show();
    const CropDisplay l = f.canvas->layout();
    const Rect start = f.session.editState().crop.cropPixels;
    const int before = f.snapshots();

    // Top-left corner 40 points right and down.
    const QPointF corner(l.cropScreenRect.minX() + 2, l.cropScreenRect.minY() + 2);
    f.drag(corner, corner + QPointF(40, 20));
    const Rect after = f.session.editState().crop.cropPixels;
    EXPECT_GT(after.minX(), start.minX() + 10);
    EXPECT_GT(after.minY(), start.minY() + 5);
    EXPECT_DOUBLE_EQ(after.maxX(), start.maxX());
    EXPECT_EQ(f.snapshots(), before + 1);

    // 20 points left of the crop: a straighten drag, 50 points right = 5°.
    const CropDisplay l2 = f.canvas->layout();
    const QPointF outside(l2.cropScreenRect.minX() - 20, l2.cropScreenRect.midY());
    bool sawStraightening = false;
    auto conn = QObject::connect(&f.session, &EditorSession::editStateChanged,
                                 [&] { sawStraightening |= f.session.editState().isStraightenDragging; });
    f.drag(outside, outside + QPointF(50, 30));
    QObject::disconnect(conn);
    EXPECT_NEAR(f.session.straightenDegrees(), 5.0, 1e-6);
    EXPECT_TRUE(sawStraightening);
    EXPECT_FALSE(f.session.editState().isStraightenDragging);
    EXPECT_EQ(f.snapshots(), before + 2);

    // A click without movement is no drag: nothing written, no snapshot.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, f.at(outside));
    EXPECT_EQ(f.snapshots(), before + 2);

    // Without the crop tool the same drag does nothing.
    f.session.setActivePanel(InspectorPanel::info);
    f.drag(outside, outside + QPointF(50, 0));
    EXPECT_NEAR(f.session.straightenDegrees(), 5.0, 1e-6);
    EXPECT_EQ(f.snapshots(), before + 2);
}

TEST(EditorCanvas, HandToolPansAndAWheelNotchZooms) {
    CanvasFixture f;
    f.session.setActivePanel(InspectorPanel::crop);
    f.show();
    const QPointF centre(300, 200);
    f.wheel(centre, QPoint(0, 120));
    EXPECT_NEAR(f.session.viewZoom(), 1.03, 1e-9);
    f.wheel(centre, QPoint(0, -120));
    EXPECT_NEAR(f.session.viewZoom(), 1.0, 1e-9);
    f.session.setViewZoom(2);
    const QPointF red = f.screenOf({150, 75});
    EXPECT_TRUE(canvasNear(f.pixel(red), kRed));

    const int before = f.snapshots();
    const Rect crop = f.session.editState().crop.cropPixels;
    f.session.setHandActive(true);
    EXPECT_EQ(f.canvas->cursor().shape(), Qt::OpenHandCursor);
    f.drag({300, 200}, {330, 220});
    EXPECT_NEAR(f.session.viewPanX(), 30, 1e-9);
    EXPECT_NEAR(f.session.viewPanY(), 20, 1e-9);
    // The photo followed the pointer; the crop and the history did not move.
    EXPECT_TRUE(canvasNear(f.pixel(red + QPointF(30, 20)), kRed));
    EXPECT_EQ(f.session.editState().crop.cropPixels, crop);
    EXPECT_EQ(f.snapshots(), before);
    EXPECT_EQ(f.canvas->textureUploads(), 1);
}

TEST(EditorCanvas, HealStrokeAndAltClickClone) {
    CanvasFixture f;
    f.session.setActivePanel(InspectorPanel::heal);
    f.show();
    ASSERT_TRUE(f.canvas->showHealLayer());
    const int before = f.snapshots();

    // Alt-click sets the clone source; the next click clones from it.
    const QPointF source = f.screenOf({300, 150});
    QTest::mouseClick(f.window, Qt::LeftButton, Qt::AltModifier, f.at(source));
    ASSERT_TRUE(f.canvas->healStroke().manualSource().has_value());
    EXPECT_TRUE(f.session.editState().healState.spots.empty());
    EXPECT_EQ(f.snapshots(), before);
    const QPointF target = f.screenOf({100, 50});
    QTest::mouseClick(f.window, Qt::LeftButton, {}, f.at(target));
    const auto& spots = f.session.editState().healState.spots;
    ASSERT_EQ(spots.size(), 1u);
    const Point mappedSource = *f.canvas->healLayout().screenToImagePixel(
        {double(f.at(source).x()), double(f.at(source).y())}, 1, {});
    EXPECT_NEAR(spots[0].sourceCenter.x, mappedSource.x, 1e-6);
    EXPECT_NEAR(spots[0].sourceCenter.y, mappedSource.y, 1e-6);
    EXPECT_EQ(f.snapshots(), before + 1);
    EXPECT_FALSE(f.canvas->healStroke().manualSource().has_value());

    // An ordinary stroke searches in the background and lands as one step.
    f.drag(f.screenOf({60, 40}), f.screenOf({140, 60}), {}, 8);
    f.session.waitForBackgroundWork();
    QCoreApplication::processEvents();
    const auto& all = f.session.editState().healState.spots;
    ASSERT_GT(all.size(), 2u);
    EXPECT_EQ(all.back().strokeId, all[1].strokeId);
    EXPECT_NE(all.back().strokeId, all[0].strokeId);
    EXPECT_EQ(f.snapshots(), before + 2);

    // A stroke off the photo commits nothing.
    f.drag({3, 3}, {10, 5});
    f.session.waitForBackgroundWork();
    EXPECT_EQ(f.snapshots(), before + 2);
    // The system cursor hides under the brush.
    EXPECT_EQ(f.canvas->cursor().shape(), Qt::BlankCursor);
}

// The brush ring follows the pointer at the live brush size and leaves with
// it, giving the arrow back.
TEST(EditorCanvas, HealBrushRingFollowsThePointer) {
    CanvasFixture f;
    f.session.setActivePanel(InspectorPanel::heal);
    EditState e = f.session.editState();
    e.healBrushRadius = 20;
    f.session.setEditState(e);
    f.show();
    const QPointF c = f.screenOf({100, 50}); // inside the red quarter
    const double r = 20 * f.canvas->healLayout().scale * f.session.viewZoom();
    ASSERT_GT(r, 6);
    // Brightest green along a short run across where the ring crosses.
    auto ringGreen = [&] {
        const QImage g = f.grab();
        int best = 0;
        const double dpr = double(g.width()) / f.window->width();
        for (double dx = r - 2; dx <= r + 2; dx += 0.25)
            best = std::max(best, g.pixelColor(((c + QPointF(dx, 0)) * dpr).toPoint()).green());
        return best;
    };
    const int bare = ringGreen();
    QTest::mouseMove(f.window, f.at(c));
    EXPECT_EQ(f.canvas->cursor().shape(), Qt::BlankCursor);
    EXPECT_GT(ringGreen(), bare + 50); // white at 0.7 over red, a 1-point antialiased line
    EXPECT_TRUE(canvasNear(f.pixel(c), kRed)); // a ring, not a disc
    QTest::mouseMove(f.window, QPoint(-20, -20));
    QCoreApplication::processEvents();
    EXPECT_LT(ringGreen(), bare + 10);
    EXPECT_EQ(f.canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST(EditorCanvasArea, ShowsPlaceholderLoadingFailureOrThePhoto) {
    CanvasFixture f(false);
    auto object = f.harness.create(QUrl(QStringLiteral("qrc:/Zarid/Editor/EditorCanvas.qml")),
                                   {{QStringLiteral("session"), QVariant::fromValue(&f.session)}});
    std::unique_ptr<QQuickItem> area(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_TRUE(area);
    area->setSize(QSizeF(600, 400));
    const QImage empty = f.harness.render(area.get(), QSize(600, 400));
    auto shown = [&](const char* name) { return area->findChild<QQuickItem*>(QLatin1String(name))->isVisible(); };
    auto canvasShown = [&] {
        for (QQuickItem* child : area->childItems())
            if (child->objectName() == QLatin1String("canvas")) return child->isVisible();
        return false;
    };
    // Nothing selected, nothing decoded.
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("placeholder"));
    EXPECT_TRUE(shown("placeholder"));
    EXPECT_FALSE(shown("loading"));
    EXPECT_FALSE(canvasShown());
    bool sawText = false;
    for (QQuickItem* t : area->findChild<QQuickItem*>(QStringLiteral("placeholder"))->childItems())
        sawText |= t->property("text").toString() == QStringLiteral("No image selected");
    EXPECT_TRUE(sawText);
    // The placeholder's icon draws in the theme's grey.
    bool grey = false;
    const double dpr = double(empty.width()) / 600;
    for (int y = 150; y < 200 && !grey; ++y)
        for (int x = 280; x < 320 && !grey; ++x)
            grey = canvasNear(empty.pixelColor(int(x * dpr), int(y * dpr)), QColor(0x48, 0x48, 0x48), 6);
    EXPECT_TRUE(grey);

    // Selected, still decoding.
    area->setProperty("hasSelection", true);
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("loading"));
    EXPECT_TRUE(shown("loading"));
    EXPECT_FALSE(shown("placeholder"));

    // A file that does not decode: the failure in the place of "Loading…".
    writeFile(f.dir / "broken.jpg", "not a photo");
    f.document.load(QUrl::fromLocalFile(QString::fromStdString((f.dir / "broken.jpg").string())));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !f.document.isLoading(); }));
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(shown("failed"));
    EXPECT_FALSE(shown("loading"));
    EXPECT_FALSE(canvasShown());
    QStringList failureTexts;
    for (QQuickItem* t : area->findChild<QQuickItem*>(QStringLiteral("failed"))->childItems())
        if (t->property("text").isValid()) failureTexts << t->property("text").toString();
    EXPECT_EQ(failureTexts, (QStringList{QStringLiteral("Couldn't read the image file"),
                                         QStringLiteral("It may be corrupted or in an unsupported format.")}));

    // Decoded: the photo canvas.
    f.openPhoto();
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("photo"));
    EXPECT_TRUE(canvasShown());
    EXPECT_FALSE(shown("loading"));
    EXPECT_FALSE(shown("failed"));
    EXPECT_FALSE(shown("healSearchIndicator"));
    // The heal search indicator shows while a search runs.
    f.session.setActivePanel(InspectorPanel::heal);
    HealSearchJob job;
    job.path = {{100, 50}};
    job.segments = HealStrokePartitioner::partition(job.path, 30);
    job.radius = 15;
    f.session.startHealSearch(job);
    EXPECT_TRUE(shown("healSearchIndicator"));
    // Centred horizontally, 30 points above the bottom edge.
    QQuickItem* indicator = area->findChild<QQuickItem*>(QStringLiteral("healSearchIndicator"));
    const QPointF centre = indicator->mapToItem(area.get(), QPointF(indicator->width() / 2, indicator->height() / 2));
    EXPECT_DOUBLE_EQ(centre.x(), 300);
    EXPECT_DOUBLE_EQ(centre.y(), 400 - 30);
    f.session.waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("healSearchIndicator"));
}

// The editor screen places its slots around the photo area: the inspector
// over the trailing side (the photo kept clear of it), the toolbar in the
// bottom-leading corner, the filmstrip under the area; empty slots take no room.
// The templates preview puts the selected card in the photo's place (only
// once the photo is decoded), named for accessibility; the border preview
// frames the photo unless the original is shown.
TEST(EditorCanvasArea, TemplateCardAndBorderFrame) {
    CanvasFixture f(false);
    TemplateState::Options options;
    options.document = &f.document;
    options.readMetadata = [](const std::filesystem::path&) { return std::optional<ImageMetadata>(); };
    TemplateState templates(options);
    auto object = f.harness.create(QUrl(QStringLiteral("qrc:/Zarid/Editor/EditorCanvas.qml")),
                                   {{QStringLiteral("session"), QVariant::fromValue(&f.session)},
                                    {QStringLiteral("templateState"), QVariant::fromValue(&templates)},
                                    {QStringLiteral("hasSelection"), true},
                                    {QStringLiteral("showTemplatesPreview"), true}});
    std::unique_ptr<QQuickItem> area(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_TRUE(area);
    area->setSize(QSizeF(600, 400));
    f.harness.render(area.get(), QSize(600, 400));
    auto find = [&](const char* name) { return area->findChild<QQuickItem*>(QLatin1String(name)); };
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("loading")) << "no card before the photo decodes";

    f.openPhoto();
    EXPECT_EQ(area->property("content").toString(), QStringLiteral("template"));
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QmlHarness::waitFor([&] { return (card = find("templateCard")) != nullptr; }));
    EXPECT_GT(card->width(), 0);
    EXPECT_DOUBLE_EQ(card->mapToItem(area.get(), QPointF(0, 0)).y(), 0) << "aligned to the top";
    EXPECT_LE(card->height(), 400 - 20 + 0.5);
    QQmlExpression name(qmlContext(card), card, QStringLiteral("Accessible.name"));
    EXPECT_EQ(name.evaluate().toString(), templates.previewLabel());
    EXPECT_TRUE(templates.previewLabel().startsWith(QStringLiteral("Template ")));
    auto* canvas = qobject_cast<EditorCanvasItem*>(find("canvas"));
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(canvas->isVisible());

    // The border preview: a red instant-film frame around the photo.
    area->setProperty("showTemplatesPreview", false);
    area->setProperty("showBorderPreview", true);
    templates.setBorderStyle(QStringLiteral("polaroid"));
    templates.setBorderHex(QStringLiteral("FF0000"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_EQ(find("templatePreview")->property("item").value<QObject*>(), nullptr);
    EXPECT_EQ(canvas->frameBottomFactor(), 5);
    const CropDisplay framed = canvas->layout();
    ASSERT_GT(framed.borderWidthScreen, 2);
    const QImage shot = area->window()->grabWindow();
    const double dpr = double(shot.width()) / 600;
    const Rect photo = framed.cropScreenRect;
    const QPointF below(photo.midX(), photo.maxY() + framed.bottomBorderWidthScreen() / 2);
    EXPECT_TRUE(canvasNear(shot.pixelColor((below * dpr).toPoint()), QColor(255, 0, 0), 4))
        << rgbText(shot.pixelColor((below * dpr).toPoint()));
    // Before/after shows the photo unframed.
    f.session.setShowOriginal(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->frameBottomFactor(), 0);
    EXPECT_EQ(canvas->layout().borderWidthScreen, 0);
}

TEST(EditorScreen, PlacesCanvasAndSlots) {
    CanvasFixture f;
    f.harness.engine().rootContext()->setContextProperty(QStringLiteral("editorSession"), &f.session);
    f.harness.engine().rootContext()->setContextProperty(QStringLiteral("editorCommands"), &f.commands);
    f.session.setActivePanel(InspectorPanel::crop);
    auto object = f.harness.createFromText(R"(
import QtQuick
import Zarid.Editor
EditorScreen {
    session: editorSession
    commands: editorCommands
    hasSelection: true
    inspectorWidth: 280
    inspector: Component {
        Rectangle {
            objectName: "inspector"
            color: "#232323"
            CropPanel { y: 20; width: parent.width; session: editorSession; commands: editorCommands }
        }
    }
    toolbar: Component { Rectangle { objectName: "toolbar"; implicitWidth: 120; implicitHeight: 28; color: "#303030" } }
    filmstrip: Component { Rectangle { objectName: "filmstrip"; implicitHeight: 100; color: "#101010" } }
})");
    std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_TRUE(screen);
    screen->setSize(QSizeF(1240, 900));
    f.harness.render(screen.get(), QSize(1240, 900));
    QQuickWindow* window = screen->window();
    auto find = [&](const char* name) {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* under) -> QQuickItem* {
            for (QQuickItem* child : under->childItems()) {
                if (child->objectName() == QLatin1String(name)) return child;
                if (QQuickItem* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    };
    auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };

    QQuickItem* inspector = find("inspector");
    QQuickItem* toolbar = find("toolbar");
    QQuickItem* filmstrip = find("filmstrip");
    ASSERT_TRUE(inspector && toolbar && filmstrip);
    EXPECT_EQ(sceneRect(filmstrip), QRectF(0, 800, 1240, 100));
    EXPECT_EQ(sceneRect(inspector), QRectF(960, 0, 280, 800));
    EXPECT_EQ(sceneRect(toolbar), QRectF(20, 800 - 20 - 28, 120, 28));
    auto* canvas = qobject_cast<EditorCanvasItem*>(find("canvas"));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->property("panelTrailingInset").toDouble(), 280);
    EXPECT_EQ(canvas->height(), 800);
    EXPECT_LE(canvas->layout().cropScreenRect.maxX(), 960);

    // The crop panel in the inspector turns the photo on the canvas.
    QQuickItem* rotate = find("rotateRight");
    ASSERT_TRUE(rotate);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      rotate->mapToScene(QPointF(rotate->width() / 2, rotate->height() / 2)).toPoint());
    EXPECT_EQ(f.session.rotation90(), 1);
    EXPECT_EQ(f.snapshots(), 1);
    if (qEnvironmentVariableIsSet("ZARID_SHOT_DIR"))
        window->grabWindow().save(qEnvironmentVariable("ZARID_SHOT_DIR") + QStringLiteral("/editor-screen.png"));

    // Empty slots take no room.
    EXPECT_TRUE(screen->setProperty("inspector", QVariant::fromValue<QQmlComponent*>(nullptr)));
    EXPECT_TRUE(screen->setProperty("filmstrip", QVariant::fromValue<QQmlComponent*>(nullptr)));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->property("panelTrailingInset").toDouble(), 0);
    EXPECT_EQ(canvas->height(), 900);
}
