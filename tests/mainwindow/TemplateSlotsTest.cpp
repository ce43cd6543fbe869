// The main window's template slots: a slot pressed in the templates panel
// opens the library photo picker on the slot's photo, "Use photo" puts the
// pick into the slot, a newer photo drops a late pick; the edited slot-1
// render follows the window's mode, panel, document and edit.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <atomic>

#include "core/Date.hpp"
#include "edit/PendingEdit.hpp"
#include "library/DiskThumbnailStore.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "mainwindow/MainViewFixture.hpp"
#include "mainwindow/handlers/SlotOneRender.hpp"
#include "templates/views/TemplateState.hpp"

using namespace zarid;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;

namespace fs = std::filesystem;

namespace {

QUrl slotFileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// A JPEG of one colour.
void writeJpeg(const fs::path& path, int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG", 95));
}

class TemplateSlots : public MainViewFixture {
protected:
    void SetUp() override {
        MainViewFixture::SetUp();
        folder = mkdir("photos");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) writeJpeg(folder / name, 120, 80, Qt::darkCyan);
        broken = mkdir("elsewhere") / "broken.jpg";
        test::writeFile(broken, "not a photo");
        sources->addSource(folder, false);
        sources->openFolder(folder);
        settle();
        store = std::make_unique<DiskThumbnailStore>(dir.path() / "thumbs");
        ThumbnailCache::Options options;
        options.diskStore = store.get();
        options.followMemoryPressure = false;
        cache = std::make_unique<ThumbnailCache>(options);
        thumbnails = cache.get();
        TemplateState::Options templateOptions;
        templateOptions.document = &document;
        templateOptions.library = library.get();
        templateOptions.thumbnails = cache.get();
        templateOptions.readMetadata = [](const fs::path&) { return std::nullopt; };
        ownTemplateState = std::make_unique<TemplateState>(templateOptions);
        templateState = ownTemplateState.get();
        readMetadata = [this](const fs::path& p) -> std::optional<ImageMetadata> {
            ++metadataReads;
            ImageMetadata m;
            m.cameraModel = p.filename().string();
            return m;
        };
        settings->setValue("lastBrowseTab", "library");
    }
    void TearDown() override {
        view.reset();
        ownTemplateState.reset();
        cache.reset();
        MainViewFixture::TearDown();
    }

    // The editor on a.jpg, the templates panel active, a two-slot card chosen.
    MainView& editorOnTemplates() {
        MainView& v = make();
        openInEditor(0);
        endLoad();
        session->setActivePanel(InspectorPanel::templates);
        templateState->selectTemplateCard(TemplateCard{TemplateID::layout2, std::nullopt});
        EXPECT_EQ(templateState->slotCount(), 2);
        return v;
    }
    static bool listed(LibraryPhotoPickerModel* picker) {
        return QmlHarness::waitFor([picker] { return picker->areaState() == "grid"; }, 10000);
    }

    fs::path folder;
    fs::path broken;
    std::unique_ptr<DiskThumbnailStore> store;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<TemplateState> ownTemplateState;
    std::atomic<int> metadataReads{0};
};

TEST_F(TemplateSlots, APressedSlotOpensThePickerOnItsPhotoAndUsePhotoFillsIt) {
    MainView& v = editorOnTemplates();
    EXPECT_EQ(v.templateSlots()->slotPicker(), nullptr);
    templateState->pressSlot(1);
    EXPECT_EQ(v.templateSlots()->editingSlotIndex(), 1);
    LibraryPhotoPickerModel* picker = v.templateSlots()->slotPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(v.isSheetPresented());
    EXPECT_TRUE(v.isModalPresented());
    EXPECT_EQ(v.topSheet(), mainwindow::TopSheet::slotPicker);
    EXPECT_EQ(picker->title(), "Pick photo for slot 2");
    EXPECT_FALSE(picker->numbered());

    // It opens on the slot's photo (b follows a), picked, in its folder.
    picker->appear();
    EXPECT_EQ(picker->pickOrderURLs(), QList<QUrl>{slotFileUrl(folder / "b.jpg")});
    EXPECT_EQ(picker->selectedFolder(), slotFileUrl(folder));
    EXPECT_EQ(picker->confirmTitle(), "Use photo");
    ASSERT_TRUE(listed(picker));
    picker->togglePick(slotFileUrl(folder / "d.jpg"));
    EXPECT_EQ(picker->pickOrderURLs(), QList<QUrl>{slotFileUrl(folder / "d.jpg")});
    picker->submit();
    EXPECT_TRUE(picker->isSubmitting());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return v.templateSlots()->slotPicker() == nullptr; }, 10000));

    // Slot 2 shows d with d's metadata; the card keeps a's metadata.
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(1), folder / "d.jpg");
    EXPECT_EQ(v.templateSlots()->editingSlotIndex(), -1);
    EXPECT_EQ(templateState->editingSlotIndex(), -1);
    EXPECT_FALSE(v.isSheetPresented());
    const CardInputs in = templateState->cardInputs();
    EXPECT_LE(std::max(in.context.slot2Image.width(), in.context.slot2Image.height()), 600);
    EXPECT_FALSE(in.context.slot2Image.isNull());
    ASSERT_TRUE(in.context.slot2Metadata);
    EXPECT_EQ(in.context.slot2Metadata->cameraModel, "d.jpg");
    EXPECT_EQ(v.templateSlots()->templateSlotPickerFolder(), slotFileUrl(folder));

    // The same slot again: a new picker, on the picked photo.
    templateState->pressSlot(1);
    ASSERT_NE(v.templateSlots()->slotPicker(), nullptr);
    v.templateSlots()->slotPicker()->appear();
    EXPECT_EQ(v.templateSlots()->slotPicker()->pickOrderURLs(), QList<QUrl>{slotFileUrl(folder / "d.jpg")});
    // Escape closes it and changes nothing.
    EXPECT_TRUE(v.handleKey(Qt::Key_Escape, 0, false, false));
    EXPECT_EQ(v.templateSlots()->slotPicker(), nullptr);
    EXPECT_EQ(v.templateSlots()->editingSlotIndex(), -1);
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(1), folder / "d.jpg");

    // Leaving the editor drops the picks and the picker's folder.
    v.selectMode(MainView::ViewMode::library);
    EXPECT_NE(v.templateSlots()->templateSlotSourceURL(1), folder / "d.jpg");
    EXPECT_TRUE(v.templateSlots()->templateSlotPickerFolder().isEmpty());
}

TEST_F(TemplateSlots, CancelClosesThePickerAndAPickForTheSlotOneOverride) {
    MainView& v = editorOnTemplates();
    templateState->pressSlot(0);
    LibraryPhotoPickerModel* picker = v.templateSlots()->slotPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), "Pick photo for slot 1");
    picker->appear();
    EXPECT_EQ(picker->pickOrderURLs(), QList<QUrl>{slotFileUrl(folder / "a.jpg")});
    picker->cancel();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return v.templateSlots()->slotPicker() == nullptr; }));
    EXPECT_EQ(v.templateSlots()->editingSlotIndex(), -1);

    // Slot 1 picked: the photo changes, the metadata read is slot 2's only.
    QFuture<void> done = v.templateSlots()->pickSlotPhoto({slotFileUrl(folder / "c.jpg"), slotFileUrl(folder / "d.jpg")}, 0);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return done.isFinished(); }, 10000));
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(0), folder / "c.jpg");
    EXPECT_FALSE(templateState->slot1Override().isNull());
    EXPECT_EQ(metadataReads, 0);
    // Nothing picked: nothing happens.
    EXPECT_TRUE(v.templateSlots()->pickSlotPhoto({}, 2).isFinished());
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), folder / "c.jpg");
}

TEST_F(TemplateSlots, APickThatCannotBeDecodedIsLoggedAndALatePickIsDropped) {
    MainView& v = editorOnTemplates();
    logged.clear();
    QFuture<void> failed = v.templateSlots()->loadPickedSlotPhoto(slotFileUrl(broken), 2);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return failed.isFinished(); }, 10000));
    EXPECT_TRUE(loggedLine("Slot 2 pick decode failed for <private>"));
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(2), folder / "c.jpg");

    // Another photo opened while the pick loads: the pick writes nothing.
    QFuture<void> late = v.templateSlots()->loadPickedSlotPhoto(slotFileUrl(folder / "d.jpg"), 3);
    document.load(slotFileUrl(folder / "b.jpg"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return late.isFinished(); }, 10000));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }, 10000));
    EXPECT_EQ(v.templateSlots()->templateSlotSourceURL(3), folder / "a.jpg"); // b's third follower
}

TEST_F(TemplateSlots, SlotOneShowsTheEditedPhotoWhileTheTemplatesPanelIsUp) {
    MainView& v = editorOnTemplates();
    mainwindow::SlotOneRender& render = v.handlers().slotOne();
    const auto settled = [&] { return render.inFlight() == 0 && !render.hasWaitingRender(); };
    ASSERT_TRUE(QmlHarness::waitFor(settled, 10000));
    EXPECT_FALSE(render.image()); // no edit yet
    const auto before = render.rendersStarted();

    // Fifty quick edits: at most two renders, and the last edit is the one shown.
    for (int i = 1; i <= 50; ++i) session->setLightValue("Exposure", 0.02 * i);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return settled() && render.image().has_value(); }, 20000));
    EXPECT_LE(render.rendersStarted() - before, 2u);
    const auto expected = mainwindow::SlotOneRender::renderEdited(
        document.image(), PendingEdit::from(session->editState(), Date::now()), std::atomic<bool>{false});
    ASSERT_TRUE(expected);
    EXPECT_EQ(*render.image(), *expected);
    const QColor shown = templateState->slot1().toQImage().pixelColor(5, 5);
    EXPECT_EQ(shown, expected->pixelColor(5, 5));
    EXPECT_NE(shown, CardImage::fromRgba8(document.image()).toQImage().pixelColor(5, 5));

    // Another panel clears it at once; back on templates it renders again.
    session->setActivePanel(InspectorPanel::light);
    EXPECT_FALSE(render.image());
    session->setActivePanel(InspectorPanel::templates);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return settled() && render.image().has_value(); }, 20000));
    // No edit left: the decoded photo again.
    EditState plain = session->editState();
    plain.reset();
    session->setEditState(plain);
    EXPECT_FALSE(render.image());
    session->setLightValue("Exposure", 0.5);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return settled() && render.image().has_value(); }, 20000));
    // Leaving the editor clears it.
    v.selectMode(MainView::ViewMode::library);
    EXPECT_FALSE(render.image());
}

TEST_F(TemplateSlots, ACardNoLongerOfferedGivesWayToTheFirstOffered) {
    MainView& v = editorOnTemplates();
    const auto cards = v.templateSlots()->templateCards();
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(v.templateSlots()->templateCameraModel(), nullptr); // these photos name no camera
    templateState->selectTemplateCard(TemplateCard{TemplateID::layout12, std::string("silver")});
    EXPECT_TRUE(v.templateSlots()->selectedCameraBodyImage().isNull());
    v.templateSlots()->reconcileTemplateSelection();
    EXPECT_EQ(templateState->selectedCard(), cards.front());
    // An offered selection stays.
    templateState->selectTemplateCard(cards.back());
    v.templateSlots()->reconcileTemplateSelection();
    EXPECT_EQ(templateState->selectedCard(), cards.back());
}

} // namespace

// The card and frame choices live in the template state, which outlasts a
// signed-in window; signing out and in again (the window gone, a new one
// made) starts them and the picks over, while the open photo's slots stay.
TEST_F(TemplateSlots, ANewSignInStartsTheCardAndFrameChoicesOver) {
    editorOnTemplates();
    // The photos that follow the open one are in their slots first.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !templateState->isLoadingSlots(); }, 10000));
    QFuture<void> done = view->templateSlots()->pickSlotPhoto({slotFileUrl(folder / "d.jpg")}, 2);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return done.isFinished(); }, 10000));
    templateState->setTemplateSize(TemplateSize::story);
    templateState->setTemplateTheme(TemplateTheme::yellow);
    templateState->selectTemplateCard(TemplateCard{TemplateID::layout3, std::nullopt});
    templateState->setBorderStyle("polaroid");
    templateState->setBorderHex("D9A8A0");
    templateState->setBorderWidth(12);
    templateState->setLastSavedExportURL(slotFileUrl(folder / "a_border.jpg"));
    templateState->pressSlot(1);
    ASSERT_FALSE(templateState->slotImage(2).isNull());

    view.reset(); // signed out
    int choiceChanges = 0, borderChanges = 0;
    QObject::connect(templateState, &TemplateState::templateChoiceChanged, [&] { ++choiceChanges; });
    QObject::connect(templateState, &TemplateState::borderChanged, [&] { ++borderChanges; });
    make(); // signed in again

    EXPECT_EQ(templateState->templateSize(), TemplateSize::post);
    EXPECT_EQ(templateState->templateTheme(), TemplateTheme::white);
    EXPECT_EQ(templateState->selectedCard(), TemplateCard{});
    EXPECT_EQ(templateState->selectedCameraColor(), std::nullopt);
    EXPECT_EQ(templateState->borderState(), BorderState{});
    EXPECT_TRUE(templateState->lastSavedExportURL().isEmpty());
    EXPECT_EQ(templateState->editingSlotIndex(), -1);
    EXPECT_TRUE(templateState->slot1Override().isNull());
    EXPECT_GT(choiceChanges, 0);
    EXPECT_EQ(borderChanges, 1);
    // The open photo's own slots are not a choice: the photos that follow it stay.
    EXPECT_FALSE(templateState->slotImage(1).isNull());
    EXPECT_FALSE(templateState->slotImage(2).isNull());
    EXPECT_EQ(view->templateSlots()->templateSlotSourceURL(2), folder / "c.jpg");
}
