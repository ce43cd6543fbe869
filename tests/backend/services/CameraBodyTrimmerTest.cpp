// Trimming camera body illustrations to their visible pixels.
#include <gtest/gtest.h>

#include <mutex>

#include "backend/services/CameraBodyTrimmer.hpp"
#include "core/Log.hpp"

using namespace zarid;

namespace {

// Checks that trimming returns exactly the source pixels inside the box of visible ones, and that
// an image with nothing to keep gives no result and one logged error. Each case paints a few
// pixels on a clear canvas, trims it and compares the result with a plain copy of the expected
// rectangle. The log sink is process-wide, so a capture object installs itself as the sink and its
// destructor takes it out again; the sink holds a pointer to that object.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> errors;
    LogCapture() {
        log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex);
            if (level == log::Level::Error && category == "CameraBodyTrimmer") errors.emplace_back(message);
        });
    }
    ~LogCapture() { log::setSink(nullptr); }
};

QImage transparent(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without the fill stray alpha could widen the box.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(CameraBodyTrimmer, CropsToTheVisiblePixels) {
    struct Case {
        const char* name;
        std::vector<std::pair<QPoint, int>> pixels; // position, alpha
        QRect expected;                              // empty: nothing
    };
    // Rectangles are inclusive of both edge pixels: in "spread" x runs 3 to 30 and y 2 to 20,
    // giving 30 - 3 + 1 = 28 by 20 - 2 + 1 = 19.
    const std::vector<Case> cases = {
        {"one pixel top left", {{{0, 0}, 255}}, QRect(0, 0, 1, 1)},
        {"one pixel bottom right", {{{39, 29}, 255}}, QRect(39, 29, 1, 1)},
        {"alpha 8 does not count", {{{5, 5}, 255}, {{20, 25}, 8}}, QRect(5, 5, 1, 1)},
        {"alpha 9 counts", {{{5, 5}, 255}, {{20, 25}, 9}}, QRect(5, 5, 16, 21)},
        {"spread", {{{3, 10}, 200}, {{30, 2}, 100}, {{12, 20}, 50}}, QRect(3, 2, 28, 19)},
        {"only faint pixels", {{{3, 3}, 8}, {{4, 4}, 1}}, QRect()},
        {"fully transparent", {}, QRect()},
    };
    for (const Case& c : cases) {
        QImage image = transparent(40, 30);
        for (const auto& [p, alpha] : c.pixels) image.setPixel(p, qRgba(10, 200, 30, alpha));
        // A fresh capture for each case, so an error from one cannot count against the next.
        LogCapture log;
        const auto trimmed = CameraBodyTrimmer::trim(image);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(trimmed) << c.name;
            EXPECT_EQ(log.errors, std::vector<std::string>{"trim failed: image is fully transparent"}) << c.name;
            continue;
        }
        ASSERT_TRUE(trimmed) << c.name;
        EXPECT_EQ(trimmed->size(), c.expected.size()) << c.name;
        // The source's own pixels, not a premultiplied copy.
        EXPECT_EQ(*trimmed, image.copy(c.expected)) << c.name;
        EXPECT_TRUE(log.errors.empty()) << c.name;
    }
}

TEST(CameraBodyTrimmer, OpaqueAndEmptyImages) {
    // RGB32 carries no alpha, so the full 17 by 9 must survive.
    QImage opaque(17, 9, QImage::Format_RGB32);
    opaque.fill(Qt::gray);
    const auto same = CameraBodyTrimmer::trim(opaque);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), QSize(17, 9));

    LogCapture log;
    EXPECT_FALSE(CameraBodyTrimmer::trim(QImage()));
    EXPECT_EQ(log.errors, std::vector<std::string>{"trim skipped: zero-sized image 0x0"});
}
