/*
 * Checks the background render that fills the first template slot with the edited photo. The tests
 * change a fake editor and then call the matching notification; the slot reads the editor's state,
 * starts or queues a render, and publishes or drops the result. A renderer that waits for a
 * release lets the tests act while a render is running. Results arrive through the event loop, so
 * settle() has to run before an image is expected. The end of the file covers the built-in
 * renderer and the choice of template card on their own.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <mutex>

#include "editor/Rgba8Image.hpp"
#include "mainwindow/handlers/SlotOneRender.hpp"
#include "mainwindow/handlers/TemplateCardSelection.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid::mainwindow {
namespace {

// Plain fields behind the host interface. Changing one tells the slot nothing; the test must call
// the matching notification afterwards. The class stays copyable, because one test assigns a whole
// new editor.
class FakeEditor : public SlotOneHost {
public:
    ViewMode mode = ViewMode::editor;
    InspectorPanel panel = InspectorPanel::templates;
    EditState edit;
    std::shared_ptr<const Rgba8Image> photo;
    QUrl url = QUrl::fromLocalFile("/p/a.jpg");

    ViewMode viewMode() const override { return mode; }
    InspectorPanel activePanel() const override { return panel; }
    const EditState& editState() const override { return edit; }
    std::shared_ptr<const Rgba8Image> documentImage() const override { return photo; }
    QUrl documentFileURL() const override { return url; }
};

// A renderer that holds every render until released and answers an image
// whose width tells the exposure it rendered.
class HeldRenderer {
public:
    // Counts the start, then waits for the release off the test's thread. An exposure of 0.5 gives
    // an image 50 pixels wide, so the width shows which edit was rendered. The failing flag is
    // read after the wait, so it can still be set while a render is held.
    std::optional<QImage> operator()(std::shared_ptr<const Rgba8Image>, const PendingEdit& edit, const std::atomic<bool>&) {
        {
            std::lock_guard lock(mutex);
            ++started;
        }
        while (!released) QThread::msleep(1);
        if (failing) return std::nullopt;
        return QImage(static_cast<int>(edit.levels.exposure * 100), 1, QImage::Format_RGB888);
    }
    std::mutex mutex;
    int started = 0;
    // Written by the test and read by a running render, hence atomic.
    std::atomic<bool> released{false};
    std::atomic<bool> failing{false};
};

class SlotOneRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        editor.photo = std::make_shared<Rgba8Image>(4, 4);
    }
    // A render still held would otherwise wait for ever, for instance after a failed assertion
    // ended the test early.
    void TearDown() override { held->released = true; }

    // Changes the edit and notifies in one step, as one slider movement would.
    void setExposure(double e) {
        editor.edit.levels.exposure = e;
        slot.editStateChanged();
    }
    // Releases the renderer and runs the event loop until nothing is running or waiting, for at
    // most 5 seconds. The renderer stays released, so a test that wants to hold the next render
    // must set released to false again.
    bool settle() {
        held->released = true;
        return QTest::qWaitFor([this] { return slot.inFlight() == 0 && !slot.hasWaitingRender(); }, 5000);
    }
    // Gives -1 without an image, a width that no render can have.
    int shownExposure() const { return slot.image() ? slot.image()->width() : -1; }

    FakeEditor editor;
    std::shared_ptr<HeldRenderer> held = std::make_shared<HeldRenderer>();
    // The function keeps its own share of the renderer, so a render still running does not depend
    // on the fixture's pointer.
    SlotOneRender slot{editor, [h = held](auto photo, const PendingEdit& e, const std::atomic<bool>& c) {
                           return (*h)(std::move(photo), e, c);
                       }};
};

TEST_F(SlotOneRenderTest, FiftyQuickEditsRunAtMostTwoRendersAndPublishTheLast) {
    for (int i = 1; i <= 50; ++i) setExposure(i / 100.0);
    // The first edit, 0.01, started at once and is held. Each later one replaces the waiting edit,
    // so 49 changes leave a single render to come, for 0.50.
    EXPECT_EQ(slot.inFlight(), 1);
    EXPECT_TRUE(slot.hasWaitingRender());
    ASSERT_TRUE(settle());
    EXPECT_EQ(slot.rendersStarted(), 2u);
    EXPECT_EQ(held->started, 2);
    // Width 50 is the last edit. The result for 0.01 must not be what remains.
    EXPECT_EQ(shownExposure(), 50);
}

TEST_F(SlotOneRenderTest, NothingUntilAWatchedValueChangesAndOnlyWhereItIsShown) {
    EXPECT_FALSE(slot.image());
    EXPECT_EQ(slot.rendersStarted(), 0u);

    struct Case {
        const char* name;
        std::function<void(FakeEditor&)> set;
        bool renders;
    };
    const Case cases[] = {
        {"library mode", [](FakeEditor& e) { e.mode = ViewMode::library; }, false},
        {"another panel", [](FakeEditor& e) { e.panel = InspectorPanel::light; }, false},
        {"no edits", [](FakeEditor& e) { e.edit = EditState{}; }, false},
        {"no decoded photo yet", [](FakeEditor& e) { e.photo.reset(); }, false},
        {"everything in place", [](FakeEditor&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an editor in which everything allows a render and takes one
        // condition away.
        FakeEditor fresh;
        fresh.photo = std::make_shared<Rgba8Image>(4, 4);
        fresh.edit.levels.exposure = 0.3;
        c.set(fresh);
        // Assigned into the fixture's editor, because that is the object the slot was built on.
        editor = fresh;
        // The counter runs on through all the cases, so each one is measured by its increase.
        const auto before = slot.rendersStarted();
        slot.viewModeChanged();
        EXPECT_EQ(slot.rendersStarted() - before, c.renders ? 1u : 0u);
        ASSERT_TRUE(settle());
        EXPECT_EQ(slot.image().has_value(), c.renders);
        // settle() left the renderer released, so it is held again for the next case.
        held->released = false;
    }
}

TEST_F(SlotOneRenderTest, StaleRendersAreDropped) {
    setExposure(0.2);
    // Another photo opens while the render runs.
    editor.url = QUrl::fromLocalFile("/p/b.jpg");
    // The image has to go at once, and the render for a.jpg, still held here, must not be shown
    // when it finishes.
    slot.documentFileChanged();
    EXPECT_FALSE(slot.image());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(slot.image());
    // The change of file starts no render by itself; the one counted is the old photo's.
    EXPECT_EQ(slot.rendersStarted(), 1u);

    // The new photo's decoded image and edits each ask again.
    held->released = false;
    // The edit is still 0.2, so the decoded image alone is enough to ask for a render of width 20.
    slot.documentImageChanged();
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownExposure(), 20);

    // Leaving the templates panel clears at once; undoing the last edit too.
    editor.panel = InspectorPanel::crop;
    slot.activePanelChanged();
    EXPECT_FALSE(slot.image());
    editor.panel = InspectorPanel::templates;
    slot.activePanelChanged();
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownExposure(), 20);
    // An exposure of 0 leaves no edits, so the slot is emptied without a render and there is
    // nothing to wait for.
    setExposure(0);
    EXPECT_FALSE(slot.image());

    // A render that fails clears the slot.
    held->failing = true;
    setExposure(0.4);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(slot.image());
}

TEST_F(SlotOneRenderTest, ThePublishedImageStaysWhileANewerRenderRuns) {
    setExposure(0.1);
    ASSERT_TRUE(settle());
    held->released = false;
    setExposure(0.2);
    // The image for 0.1 is replaced when the new one is ready, not when it is requested, so the
    // card does not go blank between edits.
    EXPECT_EQ(shownExposure(), 10);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownExposure(), 20);
}

TEST(SlotOneRender, TheDefaultRendererDrawsTheEditedPhoto) {
    auto photo = std::make_shared<Rgba8Image>(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Four bytes a pixel: an even grey of 100 with full alpha, so a higher value in the
            // result can come from the exposure alone.
            std::uint8_t* p = photo->row(y) + x * 4;
            p[0] = p[1] = p[2] = 100;
            p[3] = 255;
        }
    EditState edit = EditState::forPhoto(64, 48);
    edit.levels.exposure = 1.0;
    std::atomic<bool> cancelled{false};
    const auto image = SlotOneRender::renderEdited(photo, PendingEdit::from(edit, Date::now()), cancelled);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 48));
    EXPECT_GT(qRed(image->pixel(32, 24)), 110); // brighter than the source
    // With the flag already set, the same call gives no image at all.
    cancelled = true;
    EXPECT_FALSE(SlotOneRender::renderEdited(photo, PendingEdit::from(edit, Date::now()), cancelled));
}

TEST(TemplateCardSelection, ReconcilesWithTheOfferedCards) {
    const TemplateCard l1{TemplateID::layout1, std::nullopt};
    const TemplateCard l7{TemplateID::layout7, std::nullopt};
    const TemplateCard silver{TemplateID::layout12, std::string("silver")};
    const TemplateCard story{TemplateID::layout2, std::nullopt};
    // Holds the cards on offer, the selection before, and the selection that must come out.
    struct Case {
        const char* name;
        std::vector<TemplateCard> cards;
        TemplateSelection selection;
        TemplateSelection expected;
    };
    // A selection is kept when a card matches both template and colour. Otherwise the first card
    // is taken with its own colour: layout12 in black, with silver on offer, becomes layout12 in
    // silver. An empty list falls back to layout1 without a colour.
    const Case cases[] = {
        {"still offered: kept", {l1, l7, silver}, {TemplateID::layout7, std::nullopt}, {TemplateID::layout7, std::nullopt}},
        {"colour card kept", {l1, silver}, {TemplateID::layout12, "silver"}, {TemplateID::layout12, "silver"}},
        {"post-only layout gone: first card", {story, l1}, {TemplateID::layout7, std::nullopt}, {TemplateID::layout2, std::nullopt}},
        {"camera card gone: first card without colour", {l1, l7}, {TemplateID::layout12, "silver"}, {TemplateID::layout1, std::nullopt}},
        {"same template, other colour", {silver}, {TemplateID::layout12, "black"}, {TemplateID::layout12, "silver"}},
        {"colour on a plain card differs", {l7}, {TemplateID::layout7, "silver"}, {TemplateID::layout7, std::nullopt}},
        {"no cards", {}, {TemplateID::layout7, "silver"}, {TemplateID::layout1, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(reconcileTemplateSelection(c.cards, c.selection), c.expected) << c.name;
    EXPECT_TRUE(isSelectedTemplateCard(l1, {TemplateID::layout1, std::nullopt}));
    // A selection without a colour does not match the silver card, although the template is the
    // same.
    EXPECT_FALSE(isSelectedTemplateCard(silver, {TemplateID::layout12, std::nullopt}));
}

} // namespace
} // namespace zarid::mainwindow
