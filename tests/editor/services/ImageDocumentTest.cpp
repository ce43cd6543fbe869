// The editor's document: only the current request publishes, unload drops a
// load in flight, a load that yields no photo says so, orientation is
// applied, the mask follows the image.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include "editor/EditedFileWriter.hpp"
#include "editor/services/ImageDocument.hpp"
#include "metadata/JpegSegments.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// A flat mid-grey photo as JPEG bytes. Orientation 1 adds no Exif segment; another value is
// written into one as a single byte, so the pixels stay stored as `w` x `h` and the reader has to
// turn them.
std::vector<std::uint8_t> jpeg(int w, int h, int orientation = 1) {
    EditedFileWriter::RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 128)};
    auto bytes = *EditedFileWriter::encodeJPEG(img, 2);
    if (orientation != 1) {
        std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                          0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation), 0, 0, 0,
                                          0, 0, 0, 0};
        bytes = *JpegSegments::replaceExifSegment(bytes, exif);
    }
    return bytes;
}

QUrl write(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

// Runs the event loop until `done` holds or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms) {
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events. The short sleep keeps the loop from spinning.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
// The condition never holds, so this runs the event loop for the whole time; a plain sleep would
// leave queued results undelivered.
void wait(int ms) { waitFor([] { return false; }, ms); }

// Counts a signal's emissions.
struct Spy {
    // The connected lambda holds `this`, so a Spy has to stay where it was built: the count of a
    // copy would stand still.
    int count = 0;
    template <typename Signal>
    Spy(ImageDocument* doc, Signal signal) {
        QObject::connect(doc, signal, doc, [this] { ++count; });
    }
};

class ImageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
    // Lets every queued result arrive.
    static void settle(ImageDocument& doc) {
        EXPECT_TRUE(waitFor([&] { return !doc.isLoading(); }, 10000));
        // Loading can be over while a superseded result is still on its way, so events run a
        // little longer to let it show up in the counts.
        wait(300);
    }
};

} // namespace

TEST_F(ImageDocumentTest, LoadingAThenBPublishesOnlyB) {
    TempDir dir;
    const QUrl a = write(dir, "a.jpg", jpeg(2000, 1500));
    const QUrl b = write(dir, "b.jpg", jpeg(64, 48));
    ImageDocument doc;
    Spy images(&doc, &ImageDocument::imageChanged);
    // a.jpg has nearly a thousand times the pixels of b.jpg, so its decode can well finish after
    // b's, the order in which a stale result would replace the newer one.
    doc.load(a);
    EXPECT_TRUE(doc.isLoading());
    doc.load(b);
    settle(doc);
    EXPECT_EQ(doc.fileURL(), b);
    EXPECT_EQ(doc.imageSize(), QSize(64, 48));
    // Nothing was shown before, so neither load had an image to clear and the one signal is b's.
    EXPECT_EQ(images.count, 1);
    ASSERT_TRUE(doc.metadata());

    // The same photo twice: only the second load publishes.
    doc.load(a);
    doc.load(a);
    settle(doc);
    EXPECT_EQ(doc.imageSize(), QSize(2000, 1500));
    EXPECT_EQ(images.count, 3); // cleared once, published once
}

TEST_F(ImageDocumentTest, UnloadDropsTheLoadInFlight) {
    TempDir dir;
    const QUrl a = write(dir, "a.jpg", jpeg(2000, 1500));
    ImageDocument doc;
    doc.load(a);
    doc.unload();
    EXPECT_FALSE(doc.isLoading());
    // Gives the dropped decode time to finish, and to publish if it still could.
    wait(500);
    EXPECT_FALSE(doc.hasImage());
    EXPECT_FALSE(doc.metadata());
    EXPECT_TRUE(doc.fileURL().isEmpty());
}

TEST_F(ImageDocumentTest, NotAnImageAndOrientation) {
    TempDir dir;
    ImageDocument doc;
    Spy masks(&doc, &ImageDocument::skinMaskChanged);
    // Whoever hears the load end already sees its failure.
    std::vector<bool> failedWhenLoadEnded;
    QObject::connect(&doc, &ImageDocument::isLoadingChanged, &doc, [&] {
        if (!doc.isLoading()) failedWhenLoadEnded.push_back(doc.loadFailed());
    });
    doc.load(write(dir, "text.jpg", {'h', 'i'}));
    // Two bytes of text under a .jpg name: the failure is known once the load has run, not when it
    // is asked for.
    EXPECT_FALSE(doc.loadFailed());
    settle(doc);
    EXPECT_FALSE(doc.hasImage());
    EXPECT_TRUE(doc.loadFailed());
    EXPECT_EQ(masks.count, 1); // cleared by the load; no mask task ran
    doc.load(QUrl::fromLocalFile(QString::fromStdString((dir / "missing.jpg").string())));
    EXPECT_FALSE(doc.loadFailed()); // a new load starts without the old failure
    settle(doc);
    EXPECT_TRUE(doc.loadFailed());
    doc.unload();
    EXPECT_FALSE(doc.loadFailed());

    doc.load(write(dir, "six.jpg", jpeg(60, 40, 6)));
    settle(doc);
    EXPECT_FALSE(doc.loadFailed());
    // Three loads ended: the text, the path with no file and the turned photo. The unload between
    // them adds no entry because nothing was loading.
    EXPECT_EQ(failedWhenLoadEnded, (std::vector<bool>{true, true, false}));
    // Orientation 6 turns the stored 60 x 40 into 40 x 60, while the metadata goes on reporting
    // the 6.
    EXPECT_EQ(doc.imageSize(), QSize(40, 60));
    EXPECT_EQ(doc.metadata()->orientation, 6);
    const QImage shown = doc.qimage();
    EXPECT_EQ(shown.size(), QSize(40, 60));
    doc.unload();
    EXPECT_EQ(shown.pixelColor(5, 5).green(), 128); // still valid after unload
    EXPECT_TRUE(doc.qimage().isNull());
    EXPECT_EQ(doc.saveCount(), 0);
}

TEST_F(ImageDocumentTest, SkinMaskFollowsAFacePhoto) {
    const std::filesystem::path photo = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
    if (!std::filesystem::exists(photo)) GTEST_SKIP() << "install Debian's python-matplotlib-data for " << photo;
    ImageDocument doc;
    doc.load(QUrl::fromLocalFile(QString::fromStdString(photo.string())));
    // Waits for the mask itself, since an image that has finished loading does not mean that its
    // mask is there.
    ASSERT_TRUE(waitFor([&] { return doc.hasSkinMask(); }, 15000));
    EXPECT_EQ(doc.skinMask()->width, doc.imageSize().width());
    EXPECT_EQ(doc.skinMask()->height, doc.imageSize().height());
    doc.unload();
    EXPECT_FALSE(doc.hasSkinMask());
}
