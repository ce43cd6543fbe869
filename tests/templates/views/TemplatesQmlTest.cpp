// The Zarid.Templates views in the QML harness (any warning fails), driven
// with real mouse events: the Border section, the Templates section, the
// source panel, the toast, the export dialogs, and the card item grabbed at
// export size against the export's image.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "TinyHttpServer.hpp"
#include "ViewsTestSupport.hpp"
#include "core/Uuid.hpp"
#include "support/QmlModules.hpp"
#include "support/RecipePhotoSettings.hpp"
#include "templates/BorderPalette.hpp"
#include "templates/engine/CardImage.hpp"
#include "templates/engine/TemplateExporter.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"
#include "templates/views/ExportController.hpp"
#include "templates/views/TemplateCardItem.hpp"
#include "templates/views/TemplateRecipeSource.hpp"
#include "templates/views/TemplateState.hpp"
#include "templates/views/TemplatesViewsSetup.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using test::centreOf;
using test::findItem;

// Every test builds its own harness. The constructor sets up the template modules on the engine
// before any snippet is compiled, because the snippets built by item() import Zarid.Templates.
class TemplatesHarness : public test::QmlHarness {
public:
    TemplatesHarness() { test::setUpTemplatesModules(engine()); }
    std::unique_ptr<QQuickItem> item(const QByteArray& body, const QVariantMap& properties = {}) {
        // The three imports come before the body, so line numbers in a QML error are three higher
        // than in the snippet. Ownership of the created object moves to the returned pointer. A
        // root that is not a QQuickItem gives null, so check the result before rendering it.
        auto object = createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Templates\n" + body, properties);
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
    }
};

// Test picture in one flat blue with a red top-left quarter, so a mirrored, turned or wrongly
// cropped drawing looks different from a correct one. For 300 x 200 the red covers x 0 to 149 and
// y 0 to 99.
CardImage photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) img.setPixelColor(x, y, QColor(220, 40, 40));
    return CardImage::fromQImage(img);
}

// GoogleTest makes a new fixture object for each test, so state starts from its defaults every
// time. It is a member and the harness and root item are locals of the test body, so the QML that
// points at state is gone before state is destroyed.
class TemplatesQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application has to come first, because Qt's font handling needs a QGuiApplication.
        test::ensureGuiApplication();
        ui::registerFonts();
    }
    TemplateState state;
    // Hands the QML a pointer to the fixture's own state, so a click in the view and a direct call
    // in the test change the same object.
    QVariantMap props() { return {{"templateState", QVariant::fromValue(&state)}}; }
    // The item is dereferenced at once, so it must exist and already sit in a rendered window. A
    // findItem() that found nothing must not be passed in.
    void click(QQuickItem* item) { QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item)); }
};

TEST_F(TemplatesQml, BorderSectionTilesDimmingSwatchesAndWidth) {
    TemplatesHarness h;
    auto root = h.item("BorderSection { }", props());
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(280, 400));
    auto* widthBlock = findItem(root.get(), "widthBlock");
    auto* colorBlock = findItem(root.get(), "colorBlock");
    ASSERT_TRUE(widthBlock && colorBlock);
    // Style none: width and colour at 30 %, and clicks on them do nothing.
    EXPECT_DOUBLE_EQ(widthBlock->opacity(), 0.3);
    EXPECT_DOUBLE_EQ(colorBlock->opacity(), 0.3);
    click(findItem(root.get(), "swatch-F5E9D5"));
    // FFFFFF is the colour a new state starts with, so this shows that the click on the dimmed
    // swatch never reached the setter.
    EXPECT_EQ(state.borderHex(), QStringLiteral("FFFFFF"));
    // The tiles stay active.
    click(findItem(root.get(), "tile-solidEven"));
    EXPECT_EQ(state.borderStyleText(), QStringLiteral("solidEven"));
    EXPECT_DOUBLE_EQ(widthBlock->opacity(), 1.0);
    // Each tile has a child called selectionRing, so the search has to start at the tile. Starting
    // at the root could return another tile's ring.
    EXPECT_TRUE(findItem(findItem(root.get(), "tile-solidEven"), "selectionRing")->isVisible());
    EXPECT_FALSE(findItem(findItem(root.get(), "tile-none"), "selectionRing")->isVisible());
    // Swatch and custom rings.
    click(findItem(root.get(), "swatch-F5E9D5"));
    EXPECT_EQ(state.borderHex(), QStringLiteral("F5E9D5"));
    EXPECT_DOUBLE_EQ(findItem(findItem(root.get(), "swatch-F5E9D5"), "swatchRing")->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(findItem(findItem(root.get(), "swatch-FFFFFF"), "swatchRing")->opacity(), 0.0);
    // While a palette colour is chosen the custom fill is fully transparent. It takes on a colour
    // once the border colour is one the palette does not have, as with (10, 20, 30) next.
    EXPECT_EQ(findItem(root.get(), "customFill")->property("color").value<QColor>().alpha(), 0);
    state.setCustomBorderColor(QColor(10, 20, 30));
    EXPECT_EQ(findItem(root.get(), "customFill")->property("color").value<QColor>(), QColor(10, 20, 30));
    EXPECT_DOUBLE_EQ(findItem(findItem(root.get(), "swatch-F5E9D5"), "swatchRing")->opacity(), 0.0);
    state.setCustomBorderColor(QColor(255, 255, 255)); // White from the picker selects the White swatch
    EXPECT_DOUBLE_EQ(findItem(findItem(root.get(), "swatch-FFFFFF"), "swatchRing")->opacity(), 1.0);
    // Width label.
    state.setBorderWidth(1);
    EXPECT_EQ(findItem(root.get(), "widthValue")->property("text").toString(), QStringLiteral("1.0%"));
    state.setBorderWidth(15);
    EXPECT_EQ(findItem(root.get(), "widthValue")->property("text").toString(), QStringLiteral("15.0%"));
    // Back to none and to solid: colour and width are still there.
    click(findItem(root.get(), "tile-none"));
    click(findItem(root.get(), "tile-solidEven"));
    // The 15 comes from the last setBorderWidth() call and FFFFFF from the white picked above.
    // Passing through "none" must reset neither.
    EXPECT_EQ(state.borderWidthPercent(), 15);
    EXPECT_EQ(state.borderHex(), QStringLiteral("FFFFFF"));

    // The swatches are the palette's, in its order, each announced by its
    // name and drawn in its colour.
    auto* firstSwatch = findItem(root.get(), "swatch-FFFFFF");
    ASSERT_NE(firstSwatch, nullptr);
    QList<QQuickItem*> shown;
    // Counts only children named as swatches, so other items under the same parent change neither
    // the number nor the order that is compared with the palette.
    for (QQuickItem* sibling : firstSwatch->parentItem()->childItems())
        if (sibling->objectName().startsWith("swatch-")) shown << sibling;
    ASSERT_EQ(shown.size(), qsizetype(BorderPalette::swatches.size()));
    for (size_t i = 0; i < BorderPalette::swatches.size(); ++i) {
        // The text is built from pointer and length, so it does not rely on a terminating zero
        // after the palette's characters.
        const QString hex = QString::fromUtf8(BorderPalette::swatches[i].hex.data(), BorderPalette::swatches[i].hex.size());
        EXPECT_EQ(shown[qsizetype(i)]->objectName(), "swatch-" + hex);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown[qsizetype(i)])->text(QAccessible::Name),
                  QString::fromUtf8(BorderPalette::swatches[i].name.data(), BorderPalette::swatches[i].name.size()));
        // The colour is read from the swatch's first child, so the filled shape has to stay first.
        // An item inserted before it would break this check even if the swatch looked the same.
        EXPECT_EQ(shown[qsizetype(i)]->childItems().value(0)->property("color").value<QColor>(), QColor("#" + hex));
    }
}

// Checks the polaroid geometry on a 200 x 100 frame at 10 %. The left, top and right insets are
// 10, a tenth of the shorter side, which leaves a width of 200 - 20 = 180. The content is 40 high,
// so the bottom strip takes 100 - 10 - 40 = 50, five times the other sides.
TEST_F(TemplatesQml, BorderFrameViewInsets) {
    TemplatesHarness h;
    auto root = h.item(R"(
Item {
    width: 200; height: 100
    property alias frame: frame
    BorderFrameView { id: frame; width: 200; height: 100; borderStyle: "polaroid"; widthPercent: 10; borderColor: "red" }
})");
    auto* frame = root->property("frame").value<QQuickItem*>();
    auto* content = findItem(frame, "frameContent");
    EXPECT_DOUBLE_EQ(content->x(), 10);
    EXPECT_DOUBLE_EQ(content->y(), 10);
    EXPECT_DOUBLE_EQ(content->width(), 180);
    EXPECT_DOUBLE_EQ(content->height(), 40);
    frame->setProperty("borderStyle", "none");
    // With style "none" the insets vanish although widthPercent is still 10, and the content gets
    // the full width back.
    EXPECT_DOUBLE_EQ(content->width(), 200);
}

TEST_F(TemplatesQml, TemplatesSectionTilesAndPickers) {
    TemplatesHarness h;
    auto root = h.item("TemplatesSection { }", props());
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(280, 1400));
    EXPECT_TRUE(findItem(root.get(), "placeholder")->isVisible());
    EXPECT_EQ(findItem(root.get(), "placeholder")->property("text").toString(),
              QStringLiteral("Open a photo to preview a card"));
    EXPECT_FALSE(findItem(root.get(), "tileGrid")->isVisible());
    // Setting the edited picture directly is enough to swap the placeholder for the tiles; no
    // document has to be opened.
    state.setEditedSlot1(photo(300, 200));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return findItem(root.get(), "tile-layout10") != nullptr; }));
    EXPECT_FALSE(findItem(root.get(), "placeholder")->isVisible());
    // Let the grid place its new tiles.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return findItem(root.get(), "tile-layout3")->y() > 0; }));
    // Counts the tiles whose outline is 2 wide, the mark of the selected card. A result of 1 after
    // each change shows both that the new tile gained the mark and that the previous one lost it.
    // A card without a tile is skipped, not reported.
    const auto accentOutlines = [&] {
        int n = 0;
        for (const auto& card : state.cards()) {
            auto* tile = findItem(root.get(), ("tile-" + card.id()).c_str());
            if (tile && findItem(tile, "outline")->property("border").value<QObject*>()->property("width").toInt() == 2) ++n;
        }
        return n;
    };
    EXPECT_EQ(accentOutlines(), 1);
    auto* third = findItem(root.get(), "tile-layout3");
    click(third);
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout3);
    EXPECT_EQ(accentOutlines(), 1);
    // The theme picker: "Black" stores dark.
    auto* themePicker = findItem(root.get(), "themePicker");
    QTest::mouseClick(root->window(), Qt::LeftButton, {},
                      themePicker->mapToScene(QPointF(themePicker->width() / 2, themePicker->height() / 2)).toPoint());
    EXPECT_EQ(state.templateTheme(), TemplateTheme::dark);
    // Story offers four tiles; layout3 stays selected.
    auto* sizePicker = findItem(root.get(), "sizePicker");
    // Mouse events need window coordinates, hence mapToScene. Three quarters of the width is the
    // middle of the right half, where Story sits; one quarter would hit Post.
    QTest::mouseClick(root->window(), Qt::LeftButton, {},
                      sizePicker->mapToScene(QPointF(sizePicker->width() * 0.75, sizePicker->height() / 2)).toPoint());
    EXPECT_EQ(state.templateSize(), TemplateSize::story);
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout3);
    // The views may drop old tiles a little after the state has changed, so wait until a post-only
    // tile is gone before counting outlines again.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return findItem(root.get(), "tile-layout5") == nullptr; }));
    EXPECT_EQ(accentOutlines(), 1);
    EXPECT_EQ(state.cardsList()[2].toMap()["accessibleName"].toString(), QStringLiteral("Template 3 of 4"));
}

TEST_F(TemplatesQml, SourcePanelSlotsHoverAndPress) {
    TemplatesHarness h;
    state.selectCard(8); // layout9: three slots
    state.setEditedSlot1(photo(300, 200));
    auto root = h.item("TemplateSourcePanel { }", props());
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(280, 700));
    // Slot names count from zero, so three slots are slot-0 to slot-2 and slot-3 must not exist.
    ASSERT_TRUE(findItem(root.get(), "slot-2"));
    EXPECT_FALSE(findItem(root.get(), "slot-3"));
    // The edited photo fills slot 0 only. Slot 1 has no picture and keeps its placeholder.
    EXPECT_FALSE(findItem(findItem(root.get(), "slot-0"), "placeholder")->isVisible());
    EXPECT_TRUE(findItem(findItem(root.get(), "slot-1"), "placeholder")->isVisible());
    auto* second = findItem(root.get(), "slot-1");
    QTest::mouseMove(root->window(), centreOf(second));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return root->property("hoveredSlot").toInt() == 1; }));
    click(second);
    EXPECT_EQ(state.editingSlotIndex(), 1);
    state.setTemplateSize(TemplateSize::story); // layout9 is not offered in story: layout1, one slot
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return findItem(root.get(), "slot-1") == nullptr; }));
}

TEST_F(TemplatesQml, ToastDismissesAfterItsIntervalNotWhileHovered) {
    TemplatesHarness h;
    auto root = h.item(R"(
Item {
    width: 600; height: 200
    property int dismissed: 0
    property int shown: 0
    property alias toast: toast
    ExportSuccessToast {
        id: toast
        x: 100; y: 80
        fileName: "DSCF0001_post_layout1.jpg"
        dismissInterval: 1000
        onAutoDismiss: parent.dismissed++
        onShowInLibrary: parent.shown++
    }
})");
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(600, 200));
    QQuickWindow* window = root->window();
    // Parks the pointer in a corner away from the toast, since hovering holds back the dismissal
    // being timed here.
    QTest::mouseMove(window, QPoint(5, 5));
    QTest::qWait(100);
    EXPECT_EQ(root->property("dismissed").toInt(), 0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return root->property("dismissed").toInt() == 1; }, 5000));
    QTest::qWait(500);
    EXPECT_EQ(root->property("dismissed").toInt(), 1); // once

    // Hovered before the interval ends and for longer than it: dismissed one
    // interval after the pointer leaves (a long interval keeps this robust on
    // a busy machine).
    auto second = h.item(R"(
Item {
    width: 600; height: 200
    property int dismissed: 0
    property alias toast: toast
    ExportSuccessToast { id: toast; x: 100; y: 80; fileName: "a.jpg"; dismissInterval: 1500; onAutoDismiss: parent.dismissed++ }
})");
    h.render(second.get(), QSize(600, 200));
    window = second->window();
    auto* toast = second->property("toast").value<QQuickItem*>();
    QTest::mouseMove(window, centreOf(toast));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return toast->property("isHovered").toBool(); }));
    // 2000 ms is longer than the 1500 ms interval, so a timer that kept running under the pointer
    // would have fired by now.
    QTest::qWait(2000);
    EXPECT_EQ(second->property("dismissed").toInt(), 0);
    QTest::mouseMove(window, QPoint(5, 5));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !toast->property("isHovered").toBool(); }));
    // 700 ms after the pointer has left is still well short of a full new interval of 1500 ms, so
    // nothing may have been dismissed yet. The wait that follows then allows up to 5 seconds for
    // the single dismissal.
    QTest::qWait(700);
    EXPECT_EQ(second->property("dismissed").toInt(), 0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return second->property("dismissed").toInt() == 1; }, 5000));
}

TEST_F(TemplatesQml, ToastShowInLibraryAndLongNames) {
    TemplatesHarness h;
    auto root = h.item(R"(
Item {
    width: 800; height: 200
    property int dismissed: 0
    property int shown: 0
    property alias toast: toast
    ExportSuccessToast {
        id: toast
        x: 20; y: 80
        fileName: "a-very-long-export-name-that-goes-on-and-on-and-on-and-on-and-on-and-on_post_layout12_charcoal-silver.jpg"
        dismissInterval: 1000
        onAutoDismiss: parent.dismissed++
        onShowInLibrary: parent.shown++
    }
})");
    h.render(root.get(), QSize(800, 200));
    auto* toast = root->property("toast").value<QQuickItem*>();
    auto* link = findItem(toast, "showInLibrary");
    auto* saved = findItem(toast, "savedText");
    EXPECT_TRUE(saved->property("truncated").toBool());
    // Maps the link's right edge into the toast's coordinates: the long name has to be shortened
    // so that the link still fits inside.
    EXPECT_LE(link->mapToItem(toast, QPointF(link->width(), 0)).x(), toast->width());
    EXPECT_EQ(saved->property("lineCount").toInt(), 1);
    click(link);
    EXPECT_EQ(root->property("shown").toInt(), 1);
    // Moves the pointer off the toast, so hovering cannot be what keeps it open. After 1300 ms,
    // more than the 1000 ms interval, a count of zero shows that pressing the link itself ended
    // the automatic dismissal.
    QTest::mouseMove(root->window(), QPoint(790, 5));
    QTest::qWait(1300);
    EXPECT_EQ(root->property("dismissed").toInt(), 0);
}

TEST_F(TemplatesQml, ExportDialogsLoadAndShowTheAlert) {
    TemplatesHarness h;
    ExportController::Options o;
    o.state = &state;
    ExportController controller(o);
    // The controller goes in as an initial property, so the binding to root.ctl has a value from
    // the start. The root is declared after the controller and is therefore destroyed before it.
    auto root = h.item("Item { width: 600; height: 400; property alias dialogs: dialogs\n"
                       "ExportDialogs { id: dialogs; controller: root.ctl }\n property var ctl; id: root }",
                       {{"ctl", QVariant::fromValue(&controller)}});
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(600, 400));
    EXPECT_FALSE(findItem(root.get(), "errorAlert")->isVisible());
    controller.exportTemplate(); // no photo
    ASSERT_TRUE(controller.alertOpen());
    EXPECT_TRUE(findItem(root.get(), "errorAlert")->isVisible());
    // The alert's visibility follows the controller, and its button has to report back: closing it
    // must also clear alertOpen().
    click(findItem(findItem(root.get(), "errorAlert"), "alertButton0"));
    EXPECT_FALSE(controller.alertOpen());
}

TEST_F(TemplatesQml, CardItemAtExportSizeEqualsTheExportImage) {
    state.setEditedSlot1(photo(900, 600));
    // The pictures have different shapes (3:2, 2:3 and 8:5), so a difference in how the item and
    // the exporter scale or crop a slot shows up in the pixels.
    state.setSlotImages(photo(400, 600), std::nullopt, photo(640, 400), {});
    ImageMetadata m;
    m.cameraMake = "FUJIFILM";
    m.cameraModel = "X-Pro2"; // a body without a picture: no download
    m.iso = "ISO 200";
    m.fujifilm = FujifilmSettings{};
    m.fujifilm->filmSimulation = "Classic Chrome";
    state.setMetadata(m);
    struct Case {
        TemplateSize size;
        TemplateID id;
        QSize pixels;
    };
    // A post and a story card, at 2 device pixels per design point.
    for (const Case c : {Case{TemplateSize::post, TemplateID::layout9, {2160, 2700}},
                         Case{TemplateSize::story, TemplateID::layout3, {2160, 3840}}}) {
        SCOPED_TRACE(std::string(rawValue(c.size)));
        // Size before card: a size change can replace the selection. Going to story with layout9
        // still selected falls back to layout1, and only then is layout3 chosen.
        state.setTemplateSize(c.size);
        state.selectTemplateCard({c.id, std::nullopt});
        ASSERT_EQ(state.selectedTemplate(), c.id);
        TemplatesHarness h;
        auto root = h.item("TemplateCardItem { }", props());
        ASSERT_NE(root, nullptr);
        // A first render at a throwaway size puts the item in a window, because the pixel ratio
        // read next belongs to the window.
        h.render(root.get(), QSize(100, 100));
        // The export's pixel size, whatever the window's pixel ratio.
        const double dpr = root->window()->effectiveDevicePixelRatio();
        // At a pixel ratio of 2 the post card becomes 1080 x 1350 logical units, which are grabbed
        // as 2160 x 2700 pixels again.
        const QSizeF logical(c.pixels.width() / dpr, c.pixels.height() / dpr);
        root->setSize(logical);
        h.render(root.get(), logical.toSize());
        // Both images are brought to the same format, so that pixel() compares colours and not
        // differences in how they are stored.
        const QImage grabbed = root->window()->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QImage exported = TemplateExporter::cardImage(state.selectedCard(), state.templateSize(), state.cardInputs())
                                    .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(exported.size(), c.pixels);
        ASSERT_EQ(grabbed.size(), exported.size());
        // Every third pixel in both directions is compared, 720 x 900 = 648,000 samples for the
        // post card. Counting first gives one failure with a total instead of one per pixel. The
        // limit is zero, so item and exporter must draw exactly alike.
        qint64 differing = 0;
        for (int y = 0; y < exported.height(); y += 3)
            for (int x = 0; x < exported.width(); x += 3)
                if (grabbed.pixel(x, y) != exported.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

// An X-T5 photo whose Fujifilm settings are exactly those of one recipe.
struct MatchedXT5 {
    Recipe recipe;
    ImageMetadata metadata;
};
MatchedXT5 matchedXT5() {
    MatchedXT5 out;
    out.recipe.id = Uuid::random();
    out.recipe.name = "Kodachrome 64";
    out.recipe.author = "Ana";
    out.recipe.cameraBrand = "fujifilm";
    out.recipe.visibility = "published";
    // The thirteen values are assigned by position, so their order has to follow the fields of
    // RecipeSettings. Swapping two fields of the same type there would still compile and silently
    // change this recipe.
    out.recipe.settings = {"Provia", "Off", "Off", "Off", "Auto", "R0 B0", "DR100", "+1", "-1", "0", "0", "0", "0"};
    const RecipeSettings& r = out.recipe.settings;
    out.metadata.cameraMake = "FUJIFILM";
    out.metadata.cameraModel = "X-T5";
    // The photo's settings are derived from the recipe's, so the recipe must be filled in before
    // this line. A later change to the recipe above carries over to the photo.
    out.metadata.fujifilm = test::photoWithoutColorOf(r);
    return out;
}

// One flat colour without alpha, stored losslessly as PNG, keeps its exact value when it is scaled
// into a tile. The test can therefore compare single screen pixels for equality.
QByteArray opaquePng(QColor color) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

TEST_F(TemplatesQml, CameraTilesInOrderColourKeptAcrossSizesBodyShownOnArrival) {
    using S = test::TinyHttpServer;
    S server;
    const QColor magenta(230, 0, 200), teal(0, 160, 150);
    server.answers[S::path("fujifilm-x-t5", "black")] = {200, opaquePng(magenta)};
    server.answers[S::path("fujifilm-x-t5", "silver")] = {200, opaquePng(teal)};
    // The answer for black is held back until release(), which gives the test time to look at the
    // tile without its picture.
    server.held.insert(S::path("fujifilm-x-t5", "black"));
    // The options take plain pointers to the loader and the recipe source, so both are declared
    // before the state and outlive it.
    CameraBodyImageLoader loader(server.base());
    RecipeListSource recipes;
    TemplateState::Options options;
    options.recipes = &recipes;
    options.bodyLoader = &loader;
    TemplateState st(options);
    const MatchedXT5 fixture = matchedXT5();
    recipes.setRecipes({fixture.recipe}, {});
    // Without an edited picture the section would show its placeholder instead of the tiles.
    st.setEditedSlot1(photo(300, 200));
    st.setMetadata(fixture.metadata);
    ASSERT_TRUE(st.recipeMatch());
    ASSERT_TRUE(st.cameraModel() && st.cameraModel()->id == "fujifilm-x-t5");

    TemplatesHarness h;
    auto root = h.item("TemplatesSection { }", {{"templateState", QVariant::fromValue(&st)}});
    ASSERT_NE(root, nullptr);
    h.render(root.get(), QSize(280, 1400));
    auto* sizePicker = findItem(root.get(), "sizePicker");
    const auto pickSize = [&](double fraction) {
        QTest::mouseClick(root->window(), Qt::LeftButton, {},
                          sizePicker->mapToScene(QPointF(sizePicker->width() * fraction, sizePicker->height() / 2)).toPoint());
    };
    pickSize(0.75);
    ASSERT_EQ(st.templateSize(), TemplateSize::story);
    // Story: its four layouts, the film-roll collage, then one camera tile per colour.
    const std::vector<std::string> ids = {"layout1", "layout2", "layout3", "layout4", "layout11", "layout12#black",
                                          "layout12#silver"};
    ASSERT_EQ(st.cards().size(), ids.size());
    // Looks the tile up anew on every call, because tiles come and go when the card list changes
    // and a stored pointer could be left dangling.
    const auto tile = [&](const std::string& id) { return findItem(root.get(), ("tile-" + id).c_str()); };
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return tile("layout12#silver") && tile("layout12#silver")->y() > 0; }));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(st.cards()[i].id(), ids[i]);
        ASSERT_TRUE(tile(ids[i])) << ids[i];
        if (i == 0) continue;
        // Two columns, row by row.
        const QPointF a = tile(ids[i - 1])->position(), b = tile(ids[i])->position();
        // Reading order: a tile lies lower than the one before it, or in the same row further
        // right. So layout2 must be right of layout1, and layout3 below layout2.
        EXPECT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x())) << ids[i];
    }

    // The black tile before its picture arrives, then after.
    const auto centreColour = [&](const std::string& id) {
        QQuickItem* t = tile(id);
        const QImage shot = root->window()->grabWindow();
        // 984/1920 is 51.25 % of the tile's height, just below the middle. This point has to lie
        // within the camera picture, so moving the picture in the story layout can mean moving it
        // too.
        const QPointF c = t->mapToScene(QPointF(t->width() / 2, t->height() * 984.0 / 1920));
        const double dpr = root->window()->effectiveDevicePixelRatio();
        // The grabbed image is in device pixels while the point is in scene units. At a ratio of
        // 2, scene point (70, 100) is read at pixel (140, 200).
        return shot.pixelColor(int(c.x() * dpr), int(c.y() * dpr));
    };
    // Colours load one after another, so while black is held there is exactly one request and
    // silver has not been asked for.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return server.requests.size() == 1; }));
    EXPECT_NE(centreColour("layout12#black"), magenta);
    server.release();
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return st.cameraBodyImages().size() == 2; }));
    // Polls with a fresh grab each time, because the picture can be in the state before the tile
    // has been redrawn with it.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return centreColour("layout12#black") == magenta; }));
    EXPECT_EQ(centreColour("layout12#silver"), teal);

    // A colour chosen in story stays chosen in post.
    click(tile("layout12#silver"));
    EXPECT_EQ(st.selectedCameraColor(), std::optional<std::string>("silver"));
    pickSize(0.25);
    ASSERT_EQ(st.templateSize(), TemplateSize::post);
    EXPECT_EQ(st.selectedTemplate(), TemplateID::layout12);
    EXPECT_EQ(st.selectedCameraColor(), std::optional<std::string>("silver"));
    // layout10 is not in the story list above, so its tile proves that the grid has been filled
    // for post. The silver tile is looked up only after that.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return tile("layout10") != nullptr; }));
    ASSERT_TRUE(tile("layout12#silver"));
    EXPECT_EQ(findItem(tile("layout12#silver"), "outline")->property("border").value<QObject*>()->property("width").toInt(), 2);
}

} // namespace
} // namespace zarid
