// The template state: size switches and card fallbacks, the frame setters,
// and the slot load for an opened photo (following photos, wrapping, stale
// results dropped).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ViewsTestSupport.hpp"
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
