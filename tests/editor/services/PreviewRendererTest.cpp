/*
 * Exercises a renderer that works on background tasks and publishes its image on the main thread:
 * which requests end in a shown preview, which are dropped, and when a downscaled source is
 * reused. Requests come from the test's own thread, which must then pump the Qt event loop or a
 * finished task's result is never delivered. waitFor serves where a result has to arrive, settle
 * where the point is that nothing more does. Sources are flat grey cards, so one pixel is enough
 * to judge an edit.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

#include "editor/services/PreviewRenderer.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

// The condition is tested before the clock, so one that already holds returns true without
// processing any events. False means that more than timeoutMs went by with it still unmet.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets queued tasks finish and their main-thread calls run.
void settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

QImage card(int w, int h, int grey = 100) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor(grey, grey, grey));
    return image;
}

LevelsState exposure(double ev) {
    LevelsState l;
    l.exposure = ev;
    return l;
}

// Counts the emissions of a renderer's displayImageChanged.
struct ChangeCounter {
    explicit ChangeCounter(PreviewRenderer& r) {
        // The lambda keeps this, so a counter must stay at its address, neither copied nor moved,
        // while the renderer can still emit.
        QObject::connect(&r, &PreviewRenderer::displayImageChanged, [this] { ++count; });
    }
    int count = 0;
};

class PreviewRendererTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }
};

TEST_F(PreviewRendererTest, NoSourceOrNoEditsClearsThePreviewWithoutATask) {
    PreviewRenderer r;
    r.requestRender(card(40, 30), exposure(1), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));

    r.requestRender(QImage(), exposure(1), {});
    // Checked without pumping events: a null source clears the preview inside the call itself.
    EXPECT_FALSE(r.hasDisplayImage());

    r.requestRender(card(40, 30), exposure(1), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    EffectsState shapingOnly;
    // Radius and grain size only shape effects whose amounts are left at their defaults here, so
    // this state counts as no edit.
    shapingOnly.sharpnessRadius = 50;
    shapingOnly.grainSize = 80;
    r.requestRender(card(40, 30), {}, shapingOnly);
    EXPECT_FALSE(r.hasDisplayImage());
    settle(100);
    EXPECT_FALSE(r.hasDisplayImage()); // the cancelled render never publishes
}

TEST_F(PreviewRendererTest, PublishesTheRenderedEdit) {
    PreviewRenderer r;
    ChangeCounter spy(r);
    r.requestRender(card(64, 48, 60), exposure(1), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    QImage shown = r.displayImage();
    EXPECT_EQ(shown.size(), QSize(64, 48));
    EXPECT_GT(qRed(shown.pixel(10, 10)), 60 + 15); // one stop brighter
    EXPECT_EQ(spy.count, 1);
}

TEST_F(PreviewRendererTest, TenRequestsFiveMillisecondsApartPublishOnlyTheLast) {
    PreviewRenderer r;
    ChangeCounter spy(r);
    const QImage source = card(200, 100, 50);
    QElapsedTimer gap;
    qint64 longestGap = 0;
    for (int i = 0; i < 10; ++i) {
        // Runs from just before one request to just before the next, so it covers the 5 ms sleep
        // and any time the thread was held up.
        if (i > 0) longestGap = std::max(longestGap, gap.elapsed());
        gap.start();
        r.requestRender(source, exposure(0.1 * (i + 1)), {});
        QThread::msleep(5);
    }
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    settle();
    // Holds even on a stalled machine. The loop above pumps no events, so an earlier render that
    // did finish could only report after a newer request had replaced it.
    EXPECT_EQ(spy.count, 1);
    // The first nine ended in their sleep (unless the machine stalled this
    // thread for longer than the debounce between two requests).
    if (longestGap < 25) {
        EXPECT_EQ(r.completedRenders(), 1);
    }
    // What is shown is the last request's edit (+1 EV).
    PreviewRenderer reference;
    reference.requestRender(source, exposure(1.0), {});
    ASSERT_TRUE(waitFor([&] { return reference.hasDisplayImage(); }));
    EXPECT_EQ(r.displayImage().pixel(5, 5), reference.displayImage().pixel(5, 5));
}

TEST_F(PreviewRendererTest, DownscalesLargeSourcesOnceAndKeysTheCacheByGeneration) {
    PreviewRenderer r;
    QImage source = card(3000, 2000);
    r.requestRender(source, exposure(0.5), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    EXPECT_EQ(r.displayImage().size(), QSize(2250, 1500));
    EXPECT_EQ(r.downscaleCount(), 1);
    EXPECT_EQ(r.cachedSourceSize(), QSize(3000, 2000));
    EXPECT_EQ(r.cachedSourceGeneration(), source.cacheKey());

    // Same source: a cache hit.
    r.requestRender(source, exposure(0.7), {});
    // An image is already shown from the first render, so hasDisplayImage would be true at once;
    // the render count tells when this request is done.
    ASSERT_TRUE(waitFor([&] { return r.completedRenders() == 2; }));
    EXPECT_EQ(r.downscaleCount(), 1);

    // The same object with changed pixels is a new generation: a miss.
    source.setPixel(0, 0, qRgb(255, 0, 0));
    r.requestRender(source, exposure(0.7), {});
    ASSERT_TRUE(waitFor([&] { return r.completedRenders() == 3; }));
    EXPECT_EQ(r.downscaleCount(), 2);

    // A new image of the same size: a miss.
    r.requestRender(card(3000, 2000), exposure(0.7), {});
    ASSERT_TRUE(waitFor([&] { return r.completedRenders() == 4; }));
    EXPECT_EQ(r.downscaleCount(), 3);

    // clearCache: a miss, and the preview stays meanwhile.
    const QImage before = r.displayImage();
    r.clearCache();
    EXPECT_FALSE(r.cachedSourceGeneration().has_value());
    EXPECT_FALSE(r.displayImage().isNull());
    r.requestRender(source, exposure(0.2), {});
    ASSERT_TRUE(waitFor([&] { return r.completedRenders() == 5; }));
    EXPECT_EQ(r.downscaleCount(), 4);
}

TEST_F(PreviewRendererTest, SmallSourcesRenderAtTheirOwnSize) {
    PreviewRenderer r;
    r.requestRender(card(1200, 800), exposure(0.5), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    EXPECT_EQ(r.displayImage().size(), QSize(1200, 800));
}

TEST_F(PreviewRendererTest, ResetCancelsAndEmptiesEverything) {
    PreviewRenderer r;
    r.requestRender(card(300, 200), exposure(1), {});
    ASSERT_TRUE(waitFor([&] { return r.hasDisplayImage(); }));
    // The longer debounce keeps the second request waiting when reset comes, so reset has a
    // pending task to cancel.
    r.setDebounce(std::chrono::milliseconds(50));
    r.requestRender(card(300, 200), exposure(2), {});
    r.reset();
    EXPECT_FALSE(r.hasDisplayImage());
    EXPECT_FALSE(r.hasTask());
    EXPECT_TRUE(r.cachedDownscaled().isNull());
    settle();
    EXPECT_FALSE(r.hasDisplayImage());
    EXPECT_FALSE(r.cachedSourceSize().has_value());
}

TEST_F(PreviewRendererTest, ARendererReleasedDuringATaskIsLeftAlone) {
    auto* r = new PreviewRenderer;
    r->requestRender(card(2000, 1600), exposure(1), {});
    // Gives the task time to get going. No events are pumped before the delete, so nothing it
    // queued for the main thread has been delivered by then.
    QThread::msleep(40);
    delete r;
    settle(); // the task ends without caching or publishing anything
    // Reaching this line is the whole check: there is no renderer left to ask.
    SUCCEED();
}

} // namespace
} // namespace zarid
