// Camera body pictures: the address, the download from a loopback stand-in
// of the public storage, decoding and trimming off the GUI thread, the
// fallback with its log lines, and answers for an earlier address dropped.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <mutex>
#include <thread>

#include "core/Log.hpp"
#include "recipes/views/CameraBodyImage.hpp"
#include "recipes/views/CameraBodyPictureModel.hpp"
#include "support/QmlTestSupport.hpp"
#include "recipes/views/PictureStub.hpp"

namespace zarid {
namespace {

using Status = CameraBodyPictureModel::Status;
using test::PictureStub;
using test::pngWithBody;

// One captured error, with the thread that logged it, so a test can tell worker output from
// GUI-thread output.
struct Line {
    std::string category;
    std::string message;
    std::thread::id thread;
};

// Collects error lines through the log sink for the lifetime of the object. The sink lambda holds
// `this`, so the object has to stay where it is, and tests declare it before the Fixture: the
// model is then destroyed first, while the sink is still valid.
struct LogCapture {
    std::mutex mutex;
    std::vector<Line> lines;
    LogCapture() {
        log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
            if (level != log::Level::Error) return;
            // Lines come in from worker threads while the test thread reads, so both sides take
            // the mutex.
            std::lock_guard lock(mutex);
            lines.push_back({std::string(category), std::string(message), std::this_thread::get_id()});
        });
    }
    ~LogCapture() { log::setSink(nullptr); }
    // Returns copies in logging order. It locks the non-recursive mutex itself, so a caller
    // already holding that mutex would deadlock.
    std::vector<std::string> messages(const std::string& category) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.category == category) out.push_back(l.message);
        return out;
    }
};

// The application (and its event dispatcher) exists before the stub listens.
struct WithApplication {
    WithApplication() { test::ensureGuiApplication(); }
};

// The base class is constructed before the members, which is what puts the application ahead of
// the stub.
struct Fixture : WithApplication {
    Fixture() {
        model = std::make_unique<CameraBodyPictureModel>();
        model->setBaseURL(stub.baseURL());
    }
    // Waits up to five seconds for the status to leave Loading. None counts as settled too, so a
    // test still has to check which status it ended in.
    bool settled() {
        return test::QmlHarness::waitFor([&] { return model->status() != Status::Loading; }, 5000);
    }
    void show(const QString& slug, const QString& colour) {
        model->setBodySlug(slug);
        model->setColor(colour);
    }
    // Declared before the model, so it is destroyed after it and the server outlives its client.
    PictureStub stub;
    std::unique_ptr<CameraBodyPictureModel> model;
};

TEST(CameraBodyPictureModel, AddressTable) {
    const QUrl base("http://127.0.0.1:54321");
    struct Case {
        const char* what;
        QString slug, colour, size;
        QString expected; // empty: no address
    };
    const std::vector<Case> cases = {
        {"small", "x100v", "black", "sm", "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/x100v/black/sm.png"},
        {"large", "gr-iii", "silver", "lg", "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/gr-iii/silver/lg.png"},
        {"space encoded", "x 100", "black", "sm", "http://127.0.0.1:54321/storage/v1/object/public/camera-bodies/x%20100/black/sm.png"},
        {"no slug", "", "black", "sm", ""},
        {"empty colour", "x100v", "", "sm", ""},
        {"slash in colour", "x100v", "black/../../x", "sm", ""},
        {"dot dot colour", "x100v", "..", "sm", ""},
        {"unknown size", "x100v", "black", "md", ""},
    };
    // A missing address becomes an empty QUrl and so an empty string, matching the empty
    // `expected`. FullyEncoded keeps %20 visible, where the default formatting would show a plain
    // space.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto address = CameraBodyPictureModel::addressFor(base, c.slug, c.colour, c.size);
        EXPECT_EQ(address.value_or(QUrl()).toString(QUrl::FullyEncoded), c.expected);
    }
}

TEST(CameraBodyPictureModel, MarginsAreTrimmedOffTheGuiThread) {
    LogCapture log;
    Fixture f;
    // The canvas is 64 × 48 with the body at (10, 20), 30 wide and 12 high. After trimming, the
    // picture is 30 × 12 and its pixel (0, 0) is the canvas pixel (10, 20), the body's first
    // corner.
    f.stub.answers[PictureStub::path("x100v", "black")] = {200, "image/png", pngWithBody({64, 48}, {10, 20, 30, 12})};
    f.show("x100v", "black");
    // Loading is set before the event loop runs again, and settled() relies on that: otherwise it
    // would return at once. The fallback stays hidden while loading.
    EXPECT_EQ(f.model->status(), Status::Loading);
    EXPECT_FALSE(f.model->showsFallback());
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->status(), Status::Loaded);
    EXPECT_EQ(f.model->picture().size(), QSize(30, 12));
    EXPECT_EQ(f.model->picture().pixelColor(0, 0), QColor("#5A5A5A"));
    EXPECT_FALSE(f.model->showsFallback());
    // Slug and colour set together asked once.
    EXPECT_EQ(f.stub.requests, QStringList{PictureStub::path("x100v", "black")});
    EXPECT_TRUE(log.messages("CameraDisplayPill").empty());

    // Without trimming (the account views' body picture) the picture keeps its margins.
    f.model->setTrims(false);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->picture().size(), QSize(64, 48));
}

TEST(CameraBodyPictureModel, AnswersThatAreNoPictureEndInTheFallback) {
    struct Case {
        const char* what;
        test::StubAnswer answer;
        std::vector<std::string> pillLines;
        size_t trimmerLines;
    };
    // Only the first three log a decode failure, the 404 included, since its JSON body is what
    // fails to decode. Forty bytes of a PNG hold the 8-byte signature, the 25-byte header chunk
    // and 7 bytes more, so the size is readable but the pixels are missing. The transparent
    // picture decodes, and the single line comes from the trimmer.
    const std::vector<Case> cases = {
        {"404 with a JSON body", {404, "application/json", R"({"statusCode":"404","error":"not_found"})"},
         {"decode failed for sm.png"}, 0},
        {"empty body", {200, "image/png", ""}, {"decode failed for sm.png"}, 0},
        {"truncated PNG", {200, "image/png", pngWithBody({20, 20}, {2, 2, 5, 5}).left(40)},
         {"decode failed for sm.png"}, 0},
        {"fully transparent", {200, "image/png", pngWithBody({20, 20}, {})}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Fixture f;
        f.stub.answers[PictureStub::path("x-t5", "silver")] = c.answer;
        f.show("x-t5", "silver");
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.model->status(), Status::Failed);
        EXPECT_TRUE(f.model->showsFallback());
        EXPECT_TRUE(f.model->picture().isNull());
        EXPECT_EQ(log.messages("CameraDisplayPill"), c.pillLines);
        EXPECT_EQ(log.messages("CameraBodyTrimmer").size(), c.trimmerLines);
        // Decoding ran on a worker.
        std::lock_guard lock(log.mutex);
        // Each case expects exactly one line, so this loop never passes for lack of lines.
        for (const auto& line : log.lines) EXPECT_NE(line.thread, std::this_thread::get_id()) << line.message;
    }
}

TEST(CameraBodyPictureModel, NoAddressMakesNoRequest) {
    LogCapture log;
    Fixture f;
    for (const QString& colour : {QString(), QStringLiteral("a/b"), QStringLiteral("..")}) {
        f.show("x100v", colour);
        EXPECT_EQ(f.model->status(), Status::None);
        EXPECT_TRUE(f.model->showsFallback());
        EXPECT_TRUE(f.model->address().isEmpty());
    }
    // The colour is still ".." when show() clears the slug, so no complete address exists between
    // the two setters.
    f.show(QString(), QStringLiteral("black"));
    EXPECT_EQ(f.model->status(), Status::None);
    // A condition that is never true uses up the whole timeout, giving an unwanted request time to
    // arrive.
    test::QmlHarness::waitFor([] { return false; }, 100);
    EXPECT_TRUE(f.stub.requests.isEmpty());
    EXPECT_TRUE(log.messages("CameraDisplayPill").empty());
}

TEST(CameraBodyPictureModel, ANetworkFailureLogsTheFileAndFallsBack) {
    LogCapture log;
    Fixture f;
    // The base URL already points at the stub's port, so the request now fails at the connection,
    // with no answer to decode.
    f.stub.close();
    f.show("x100v", "black");
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->status(), Status::Failed);
    EXPECT_TRUE(f.model->showsFallback());
    const auto lines = log.messages("CameraDisplayPill");
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, as the rest is the error text.
    EXPECT_EQ(lines[0].rfind("load failed for sm.png: ", 0), 0u) << lines[0];
}

TEST(CameraBodyPictureModel, AnAddressChangeMidLoadShowsOnlyTheNewPicture) {
    LogCapture log;
    Fixture f;
    const QString black = PictureStub::path("x100v", "black"), silver = PictureStub::path("x100v", "silver");
    // The final `true` holds the answer back until release(). Bodies of 10 × 10 and 20 × 20 show
    // by size which picture won.
    f.stub.answers[black] = {200, "image/png", pngWithBody({40, 40}, {0, 0, 10, 10}), true};
    f.stub.answers[silver] = {200, "image/png", pngWithBody({40, 40}, {0, 0, 20, 20}, Qt::white), true};
    f.show("x100v", "black");
    // The first request must have gone out before the colour changes, or the two changes could
    // merge into one request.
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return f.stub.requests.size() == 1; }, 5000));

    f.model->setColor("silver");
    EXPECT_EQ(f.model->status(), Status::Loading);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return f.stub.requests.size() == 2; }, 5000));
    // The old answer arrives late, after the new request went out: it is dropped.
    f.stub.release(black);
    test::QmlHarness::waitFor([] { return false; }, 200);
    // Still Loading means the late answer neither showed its picture nor ended the newer load.
    EXPECT_EQ(f.model->status(), Status::Loading);
    EXPECT_TRUE(f.stub.release(silver));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->status(), Status::Loaded);
    EXPECT_EQ(f.model->picture().size(), QSize(20, 20));
    test::QmlHarness::waitFor([] { return false; }, 100);
    EXPECT_EQ(f.model->picture().size(), QSize(20, 20));
    EXPECT_TRUE(log.messages("CameraDisplayPill").empty());
}

TEST(CameraBodyPictureModel, AnswersAfterTheModelIsGoneDoNothing) {
    Fixture f;
    const QString black = PictureStub::path("x100v", "black");
    f.stub.answers[black] = {200, "image/png", pngWithBody({40, 40}, {0, 0, 10, 10}), true};
    f.show("x100v", "black");
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return f.stub.requests.size() == 1; }, 5000));
    // Destroys the model while its request is held open. The test passes by reaching the end
    // without a crash.
    f.model.reset();
    f.stub.release(black);
    test::QmlHarness::waitFor([] { return false; }, 200);
    SUCCEED();
}

TEST(CameraBodyImage, PlacementKeepsTheAspectRatio) {
    using I = CameraBodyImage;
    // A 30 × 12 picture in a 61 × 64 frame, fitted and standing on the bottom.
    EXPECT_EQ(I::placement({30, 12}, {61, 64}, I::Fit, Qt::AlignBottom), QRectF(0, 64 - 24.4, 61, 24.4));
    // Centred by default.
    EXPECT_EQ(I::placement({20, 20}, {40, 24}, I::Fit, Qt::AlignVCenter), QRectF(8, 0, 24, 24));
    // Fill covers the frame and is cropped by the item.
    EXPECT_EQ(I::placement({20, 10}, {35, 24}, I::Fill, Qt::AlignVCenter), QRectF(-6.5, 0, 48, 24));
    // A picture without size has no ratio to keep, so the result is an empty rectangle.
    EXPECT_TRUE(I::placement({0, 0}, {35, 24}, I::Fit, Qt::AlignVCenter).isEmpty());
}

} // namespace
} // namespace zarid
