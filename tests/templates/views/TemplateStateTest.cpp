// The template state: size switches and card fallbacks, the frame setters,
// the slot load for an opened photo (following photos, wrapping, stale
// results dropped), and the camera-body pictures loaded colour by colour.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "TinyHttpServer.hpp"
#include "ViewsTestSupport.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "templates/views/TemplateRecipeSource.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {
namespace {

class TemplateStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::ensureGuiApplication();
        ui::registerFonts();
        // States made without a loader of their own use the shared one: point
        // it at a closed port, never at a backend that may be running here.
        CameraBodyImageLoader::shared().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    }
    static void TearDownTestSuite() {
        // The application is never destroyed in tests: let the shared loader's
        // requests and the decodes on the global pool end before the program
        // exits (a connection still being made at exit crashes the network thread).
        QTRY_COMPARE_WITH_TIMEOUT(CameraBodyImageLoader::shared().inFlightCount(), 0, 10000);
        QThreadPool::globalInstance()->waitForDone();
    }
};

TEST_F(TemplateStateTest, SizeSwitchKeepsOrFallsBack) {
    TemplateState state;
    EXPECT_EQ(state.templateSize(), TemplateSize::post);
    EXPECT_EQ(state.cards().size(), 10u);
    QSignalSpy listChanges(&state, &TemplateState::cardsChanged);
    state.selectCard(6); // layout7, post only
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout7);
    EXPECT_EQ(listChanges.count(), 0); // a selection keeps the tiles
    state.setTemplateSize(QStringLiteral("story"));
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout1);
    EXPECT_FALSE(state.selectedCameraColor());
    state.selectCard(2); // layout3, offered in both sizes
    state.setTemplateSize(QStringLiteral("post"));
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout3);
    EXPECT_EQ(state.selectedCardIndex(), 2);
    // The theme changes no card.
    state.setTemplateThemeText(QStringLiteral("dark"));
    EXPECT_EQ(state.templateTheme(), TemplateTheme::dark);
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout3);
    const QVariantList cards = state.cardsList();
    EXPECT_EQ(cards[2].toMap()["accessibleName"].toString(), QStringLiteral("Template 3 of 10"));
}

TEST_F(TemplateStateTest, CaptionAndCameraColoursOfferMoreCards) {
    RecipeListSource recipes;
    TemplateState::Options options;
    options.recipes = &recipes;
    TemplateState state(options);
    // A body with several colours, matched from the metadata's make and model.
    const CameraModel* body = nullptr;
    for (const auto& m : CameraModel::all())
        if (m.colorOptions().size() >= 2) {
            body = &m;
            break;
        }
    ASSERT_NE(body, nullptr);
    ImageMetadata metadata;
    metadata.cameraMake = body->brand == CameraBrand::fujifilm ? "FUJIFILM" : "RICOH IMAGING COMPANY, LTD.";
    metadata.cameraModel = body->name;
    state.setMetadata(metadata);
    ASSERT_EQ(state.cameraModel(), body);
    const auto colours = body->colorOptions();
    EXPECT_EQ(state.cards().size(), 10 + colours.size());
    state.selectTemplateCard({TemplateID::layout12, colours[1]});
    state.setTemplateSize(TemplateSize::story);
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout12);
    EXPECT_EQ(state.selectedCameraColor(), colours[1]);
    EXPECT_EQ(state.slotCount(), 4);
    // A photo without that body: the choice falls back to the first card.
    state.setMetadata(std::nullopt);
    EXPECT_EQ(state.selectedTemplate(), TemplateID::layout1);
    EXPECT_FALSE(state.selectedCameraColor());
}

ImageMetadata cameraMetadata(const char* make, const char* model) {
    ImageMetadata m;
    m.cameraMake = make;
    m.cameraModel = model;
    return m;
}

TEST_F(TemplateStateTest, BodyPicturesLoadColourByColourAndFollowTheSelection) {
    test::TinyHttpServer server;
    using S = test::TinyHttpServer;
    // The X-T30's three colours; "silver" is missing from the storage.
    server.answers[S::path("fujifilm-x-t30", "black")] = {200, test::png(40, 30, QColor(0, 0, 0))};
    server.answers[S::path("fujifilm-x-t30", "charcoal-silver")] = {200, test::png(40, 30, QColor(90, 90, 90))};
    CameraBodyImageLoader loader(server.base());
    TemplateState::Options options;
    options.bodyLoader = &loader;
    TemplateState state(options);
    state.setMetadata(cameraMetadata("FUJIFILM", "X-T30"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests.size() == 3 && loader.inFlightCount() == 0; }));
    // One after another, in the catalogue's order.
    EXPECT_EQ(server.requests, (std::vector<QString>{S::path("fujifilm-x-t30", "black"), S::path("fujifilm-x-t30", "silver"),
                                                     S::path("fujifilm-x-t30", "charcoal-silver")}));
    ASSERT_TRUE(test::waitUntil([&] { return state.cameraBodyImages().size() == 2; }));
    EXPECT_FALSE(state.cameraBodyImages().count("silver"));
    // Each camera card draws its own colour's picture; the failed colour none.
    const auto bodyOf = [&](const char* colour) {
        return state.cardInputs(TemplateCard{TemplateID::layout12, std::string(colour)}).context.cameraBodyImage;
    };
    EXPECT_EQ(bodyOf("black").toQImage().pixelColor(1, 1), QColor(0, 0, 0));
    EXPECT_EQ(bodyOf("charcoal-silver").toQImage().pixelColor(1, 1), QColor(90, 90, 90));
    EXPECT_TRUE(bodyOf("silver").isNull());
    EXPECT_TRUE(state.cardInputs(TemplateCard{TemplateID::layout1, std::nullopt}).context.cameraBodyImage.isNull());
    state.selectTemplateCard({TemplateID::layout12, std::string("charcoal-silver")});
    const CardScene scene = state.cardScene();
    ASSERT_TRUE(scene.find("cameraBody"));
    EXPECT_EQ(scene.find("cameraBody")->image, bodyOf("charcoal-silver"));
    // The same body again (another photo of it) downloads nothing new.
    state.setMetadata(cameraMetadata("FUJIFILM", "X-T30"));
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(state.cameraBodyImages().size(), 2u);
}

TEST_F(TemplateStateTest, AnotherCameraDropsTheLastBodysLoads) {
    test::TinyHttpServer server;
    using S = test::TinyHttpServer;
    server.answers[S::path("fujifilm-x-t30", "black")] = {200, test::png(40, 30)};
    server.answers[S::path("fujifilm-x-t30", "silver")] = {200, test::png(40, 30)};
    server.answers[S::path("ricoh-gr-iii", "black")] = {200, test::png(30, 20)};
    CameraBodyImageLoader loader(server.base());
    TemplateState::Options options;
    options.bodyLoader = &loader;
    TemplateState state(options);
    state.setMetadata(cameraMetadata("FUJIFILM", "X-T30"));
    // Another photo opens before the first picture is in.
    state.setMetadata(cameraMetadata("RICOH IMAGING COMPANY, LTD.", "GR III"));
    ASSERT_TRUE(test::waitUntil([&] { return state.cameraBodyImages().size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return loader.inFlightCount() == 0; }));
    QTest::qWait(50);
    // The X-T30 chain stopped at its first colour; only the GR III's picture is kept.
    EXPECT_EQ(state.cameraBodyImages().begin()->second.width(), 30);
    EXPECT_EQ(std::count(server.requests.begin(), server.requests.end(), S::path("fujifilm-x-t30", "silver")), 0);
    // A photo without a known body keeps no picture and asks for none.
    const std::size_t asked = server.requests.size();
    state.setMetadata(cameraMetadata("FUJIFILM", "X-Pro2"));
    EXPECT_TRUE(state.cameraBodyImages().empty());
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), asked);
}

TEST_F(TemplateStateTest, FrameSetters) {
    TemplateState state;
    QSignalSpy changed(&state, &TemplateState::borderChanged);
    EXPECT_TRUE(state.borderIsNone());
    state.setBorderStyle(QStringLiteral("Polaroid")); // not a style
    state.setBorderStyle(QStringLiteral("none"));     // unchanged
    EXPECT_EQ(changed.count(), 0);
    state.setBorderStyle(QStringLiteral("polaroid"));
    EXPECT_EQ(changed.count(), 1);
    state.setBorderWidth(1);
    EXPECT_EQ(state.borderWidthText(), QStringLiteral("1.0%"));
    state.setBorderWidth(15);
    EXPECT_EQ(state.borderWidthText(), QStringLiteral("15.0%"));
    state.setBorderWidth(40);
    EXPECT_EQ(state.borderWidthPercent(), 15);
    state.setBorderWidth(3.3);
    EXPECT_EQ(state.borderWidthPercent(), 3.5);
    state.setBorderHex(QStringLiteral("F5E9D5"));
    EXPECT_FALSE(state.borderIsCustomColor());
    state.setCustomBorderColor(QColor(255, 255, 255));
    EXPECT_EQ(state.borderHex(), QStringLiteral("FFFFFF"));
    EXPECT_FALSE(state.borderIsCustomColor());
    state.setCustomBorderColor(QColor(1, 2, 3));
    EXPECT_EQ(state.borderHex(), QStringLiteral("010203"));
    EXPECT_TRUE(state.borderIsCustomColor());
    // Switching to none and back keeps colour and width.
    state.setBorderStyle(QStringLiteral("none"));
    state.setBorderStyle(QStringLiteral("solidEven"));
    EXPECT_EQ(state.borderState(), (BorderState{BorderState::Style::solidEven, "010203", 3.5}));
}

TEST_F(TemplateStateTest, SlotPressRecordsItsIndexOnly) {
    TemplateState state;
    state.selectCard(3); // layout4: four slots
    state.pressSlot(1);
    EXPECT_EQ(state.editingSlotIndex(), 1);
    state.pressSlot(7);
    EXPECT_EQ(state.editingSlotIndex(), 1);
}

TEST_F(TemplateStateTest, LoadsSlotsForTheOpenedPhotoAndDropsStaleResults) {
    test::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        files.push_back(test::writeQuadrantJpeg(dir / name, 120, 80));
    DiskThumbnailStore store(dir / "thumbs");
    ThumbnailCache::Options cacheOptions;
    cacheOptions.diskStore = &store;
    cacheOptions.followMemoryPressure = false;
    cacheOptions.decoder = [](const std::filesystem::path& p, ThumbnailTier, const std::atomic<bool>&) {
        return QImage(QString::fromStdString(p.string()));
    };
    ThumbnailCache thumbnails(cacheOptions);
    PhotoLibrary library;
    library.setImageURLs(files);
    ImageDocument document;
    std::atomic<int> reads{0};
    TemplateState::Options options;
    options.document = &document;
    options.library = &library;
    options.thumbnails = &thumbnails;
    options.readMetadata = [&](const std::filesystem::path& p) -> std::optional<ImageMetadata> {
        ++reads;
        ImageMetadata m;
        m.cameraModel = p.filename().string();
        return m;
    };
    TemplateState state(options);
    EXPECT_FALSE(state.hasPhoto());
    ASSERT_TRUE(test::loadDocument(document, files[3])); // d: e, a, b follow
    ASSERT_TRUE(test::waitUntil([&] { return !state.isLoadingSlots() && !state.slotImage(3).isNull(); }));
    EXPECT_TRUE(state.hasPhoto());
    ASSERT_TRUE(state.metadata());
    EXPECT_EQ(state.metadata()->cameraModel, "d.jpg");
    const CardInputs in = state.cardInputs({TemplateCard{TemplateID::layout4, std::nullopt}});
    EXPECT_EQ(in.context.slot2Image.width(), 120);
    ASSERT_TRUE(in.context.slot2Metadata);
    EXPECT_EQ(in.context.slot2Metadata->cameraModel, "e.jpg");
    EXPECT_FALSE(in.context.slot3Image.isNull());
    EXPECT_FALSE(in.context.slot4Image.isNull());

    // A second photo opened at once: only its own results land.
    document.load(QUrl::fromLocalFile(QString::fromStdString(files[0].string())));
    document.load(QUrl::fromLocalFile(QString::fromStdString(files[1].string())));
    ASSERT_TRUE(test::waitUntil([&] { return document.hasImage() && !state.isLoadingSlots(); }));
    ASSERT_TRUE(test::waitUntil([&] { return state.metadata().has_value(); }));
    EXPECT_EQ(state.metadata()->cameraModel, "b.jpg");
    const CardInputs next = state.cardInputs({TemplateCard{TemplateID::layout2, std::nullopt}});
    ASSERT_TRUE(next.context.slot2Metadata);
    EXPECT_EQ(next.context.slot2Metadata->cameraModel, "c.jpg");
}

} // namespace
} // namespace zarid
