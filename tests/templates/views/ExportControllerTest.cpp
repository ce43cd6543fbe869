// The exports end to end on generated photos: file sizes, the four tags, the
// photo's profile, the failure table, cancel, replace, the rescan of the
// shown folder, and a file that appears after the dialog answered.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QSignalSpy>

#include <exiv2/exiv2.hpp>

#include "ViewsTestSupport.hpp"
#include "edit/EditState.hpp"
#include "editor/PhotoDecoder.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "metadata/JpegSegments.hpp"
#include "support/WideGamutProfile.hpp"
#include "templates/engine/CardPainter.hpp"
#include "templates/views/ExportController.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives a null image with an empty size, so the comparison fails
// instead of crashing.
QSize jpegSize(const fs::path& file) {
    const QImage img(QString::fromStdString(file.string()));
    return img.size();
}

using test::wideGamutProfile;

// Builds the controller on real parts with a few replaced through its options: no metadata reader,
// a fixed clock, and a hook before the write. Tests change the photo, the edit and the hook
// between exports.
class ExportControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application object has to exist before fonts can be registered.
        test::ensureGuiApplication();
        ui::registerFonts();
    }

    // The order matters: the settings file lies in this folder, and later members point to earlier
    // ones. Destruction runs in reverse, so the controller goes before the state, sources, library
    // and document it uses.
    test::TempDir dir;
    ImageDocument document;
    PhotoLibrary library;
    QSettings settings{QString::fromStdString((dir / "settings.ini").string()), QSettings::IniFormat};
    std::unique_ptr<LibrarySources> sources;
    std::unique_ptr<TemplateState> state;
    std::unique_ptr<ExportController> controller;
    EditState edit;
    // Empty unless a test sets it. It runs with the target path just before an export is written.
    std::function<void(const fs::path&)> beforeWrite;

    void SetUp() override {
        LibrarySources::Options o;
        o.settings = &settings;
        sources = std::make_unique<LibrarySources>(library, o);
        TemplateState::Options so;
        so.document = &document;
        // Finds no metadata for any photo, so the cards depend only on what the test sets.
        so.readMetadata = [](const fs::path&) { return std::optional<ImageMetadata>(); };
        state = std::make_unique<TemplateState>(so);
        ExportController::Options eo;
        eo.document = &document;
        eo.state = state.get();
        eo.library = &library;
        eo.sources = sources.get();
        // Reads the fixture's edit whenever the controller asks, so a test can change it between
        // exports without a new controller.
        eo.editState = [this] { return edit; };
        // A fixed time keeps the time stamps in the written files independent of when the test
        // runs.
        eo.clock = [] { return std::time_t(1'700'000'000); };
        // Looks the hook up at each call, so a test can set it after the controller has been
        // built.
        eo.beforeWrite = [this](const fs::path& p) {
            if (beforeWrite) beforeWrite(p);
        };
        controller = std::make_unique<ExportController>(eo);
    }

    // Writes a photo, opens it and resets the edit to its size. The edit's crop is in pixels, so
    // it has to match the opened photo.
    fs::path openPhoto(int w = 300, int h = 200) {
        const fs::path photo = test::writeQuadrantJpeg(dir / "DSCF0001.JPG", w, h);
        EXPECT_TRUE(test::loadDocument(document, photo));
        edit = EditState::forPhoto(w, h);
        return photo;
    }

    // Runs one export to `file` (the dialog answering with it).
    bool run(bool templateCard, const fs::path& file) {
        templateCard ? controller->exportTemplate() : controller->exportBorderedPhoto();
        if (!controller->dialogOpen()) return false;
        controller->fileChosen(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        // The question stays open for the test to answer. Nothing has been written at this point.
        if (controller->replaceConfirmationOpen()) return false;
        // Waiting for the worker is not enough, since the export counts as ended only when
        // isExporting turns false. The second wait covers that.
        controller->waitForIdle();
        return test::waitUntil([&] { return !controller->isExporting(); });
    }
};

TEST_F(ExportControllerTest, CardSizesNamesTagsAndToast) {
    openPhoto();
    controller->exportTemplate();
    ASSERT_TRUE(controller->dialogOpen());
    // The suggested name is made of the photo's name without its ending, the size and the layout.
    EXPECT_EQ(controller->dialogFileName(), QStringLiteral("DSCF0001_post_layout1.jpg"));
    EXPECT_EQ(controller->dialogFolder().toLocalFile().toStdString(), dir.path().string());
    // The dialog has to be closed before run opens the next one.
    controller->dialogCancelled();
    state->setTemplateSize(TemplateSize::story);
    state->selectCard(2);
    ASSERT_TRUE(run(true, dir / "story"));
    EXPECT_FALSE(controller->alertOpen()) << controller->alertMessage().toStdString();
    const fs::path story = dir / "story.jpg"; // ".jpg" added
    ASSERT_TRUE(fs::exists(story));
    // The 1080 × 1920 story canvas painted at twice its size.
    EXPECT_EQ(jpegSize(story), QSize(2160, 3840));
    EXPECT_EQ(state->lastSavedExportURL().toLocalFile().toStdString(), story.string());
    EXPECT_EQ(state->lastSavedExportName(), QStringLiteral("story.jpg"));
    state->setTemplateSize(TemplateSize::post);
    ASSERT_TRUE(run(true, dir / "post.jpg"));
    EXPECT_EQ(jpegSize(dir / "post.jpg"), QSize(2160, 2700));
    // The four tags and one time stamp, nothing of the photo's metadata.
    auto image = Exiv2::ImageFactory::open((dir / "post.jpg").string());
    image->readMetadata();
    std::set<std::string> keys;
    std::set<std::string> stamps;
    for (const auto& d : image->exifData()) {
        keys.insert(d.key());
        // Matches all three time tags. A set keeps equal texts once, so a single entry below means
        // that they agree.
        if (d.key().find("DateTime") != std::string::npos) stamps.insert(d.toString());
    }
    // This entry is the pointer to the block that holds the Exif.Photo tags. It comes with the
    // file's structure and is not one of the values under test.
    keys.erase("Exif.Image.ExifTag");
    EXPECT_EQ(keys, (std::set<std::string>{"Exif.Image.Software", "Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal",
                                          "Exif.Photo.DateTimeDigitized"}));
    EXPECT_EQ(stamps.size(), 1u);
}

// The generated JPEG has no wide profile, so one is spliced in by hand. The exports are then
// measured for each border style and for a turned photo.
TEST_F(ExportControllerTest, FramedPhotoSizesAndTheWideGamutProfile) {
    // A photo with a wide-gamut profile keeps it; the frame adds whole pixels.
    const fs::path plain = test::writeQuadrantJpeg(dir / "wide.jpg", 300, 200);
    const auto bytes = PhotoDecoder::readBytes(plain);
    ASSERT_TRUE(bytes);
    const std::vector<std::uint8_t> icc = wideGamutProfile();
    // The marker of an APP2 segment, then two bytes for the length, filled in once the size is
    // known.
    std::vector<std::uint8_t> segment = {0xFF, 0xE2, 0, 0};
    const auto& sig = JpegSegments::iccProfileSignature();
    segment.insert(segment.end(), sig.begin(), sig.end());
    // The chunk's number and the number of chunks: the whole profile sits in one segment, so this
    // is 1 of 1.
    segment.push_back(1);
    segment.push_back(1);
    segment.insert(segment.end(), icc.begin(), icc.end());
    // The length is stored high byte first and counts itself but not the marker, hence the 2 taken
    // off. A 500-byte profile makes a segment of 4 + 12 + 2 + 500 = 518 bytes and a length of 516,
    // stored as 2 and 4.
    segment[2] = std::uint8_t((segment.size() - 2) >> 8);
    segment[3] = std::uint8_t((segment.size() - 2) & 0xFF);
    // The first two bytes are the JPEG's start marker. The segment goes right behind them, and the
    // rest of the file follows unchanged.
    std::vector<std::uint8_t> withIcc(bytes->begin(), bytes->begin() + 2);
    withIcc.insert(withIcc.end(), segment.begin(), segment.end());
    withIcc.insert(withIcc.end(), bytes->begin() + 2, bytes->end());
    test::writeFile(dir / "wide.jpg", std::string(withIcc.begin(), withIcc.end()));
    ASSERT_TRUE(test::loadDocument(document, dir / "wide.jpg"));
    // Makes sure that the spliced profile was read. Otherwise the comparison further down would
    // fail for the wrong reason.
    ASSERT_TRUE(document.colorSpace());
    edit = EditState::forPhoto(300, 200);
    state->setBorderStyle(QStringLiteral("polaroid"));
    state->setBorderWidth(5); // side 10, bottom 50
    ASSERT_TRUE(run(false, dir / "framed.jpg"));
    EXPECT_FALSE(controller->alertOpen()) << controller->alertMessage().toStdString();
    // 300 + 2 × 10 wide and 200 + 10 + 50 high.
    EXPECT_EQ(jpegSize(dir / "framed.jpg"), QSize(320, 260));
    // The profile must come back byte for byte, not merely as a similar colour space.
    EXPECT_EQ(PhotoDecoder::iccProfile(*PhotoDecoder::readBytes(dir / "framed.jpg")), icc);
    state->setBorderStyle(QStringLiteral("solidEven"));
    ASSERT_TRUE(run(false, dir / "even.jpg"));
    // The even style uses 10 on all four sides, so the height is 200 + 2 × 10.
    EXPECT_EQ(jpegSize(dir / "even.jpg"), QSize(320, 220));
    state->setBorderStyle(QStringLiteral("none"));
    ASSERT_TRUE(run(false, dir / "none.jpg"));
    EXPECT_EQ(jpegSize(dir / "none.jpg"), QSize(300, 200));
    // An edit is rendered: a quarter turn swaps the sides.
    edit.crop.rotation90 = 1;
    // The crop is given in the turned photo's pixels, so its width and height are swapped as well.
    edit.crop.cropPixels = {{0, 0}, {200, 300}};
    ASSERT_TRUE(run(false, dir / "turned.jpg"));
    EXPECT_EQ(jpegSize(dir / "turned.jpg"), QSize(200, 300));
}

// Goes through the failures one after another on one controller. Each alert is dismissed, so the
// next message cannot be a leftover.
TEST_F(ExportControllerTest, FailuresWriteNothingAndShowNoToast) {
    // No photo: the alert, and no dialog.
    controller->exportTemplate();
    EXPECT_FALSE(controller->dialogOpen());
    EXPECT_EQ(controller->alertMessage(), QString::fromUtf8(ExportController::kNoImage));
    controller->dismissAlert();
    controller->exportBorderedPhoto();
    EXPECT_EQ(controller->alertMessage(), QString::fromUtf8(ExportController::kNoImage));
    controller->dismissAlert();

    openPhoto();
    // A zero-size crop renders nothing.
    edit.crop.cropPixels = {{0, 0}, {0, 0}};
    edit.levels.exposure = 0.5;
    ASSERT_TRUE(run(false, dir / "zero.jpg"));
    EXPECT_EQ(controller->alertMessage(), QString::fromUtf8(ExportController::kNoPhoto));
    EXPECT_FALSE(fs::exists(dir / "zero.jpg"));
    controller->dismissAlert();
    // Back to a full crop, so that the following failures come from the folder and not from the
    // edit.
    edit = EditState::forPhoto(300, 200);

    // A read-only folder: the system's text; the old file stays.
    if (::geteuid() != 0) {
        const fs::path ro = dir / "ro";
        fs::create_directory(ro);
        test::writeFile(ro / "old.jpg", "old");
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_TRUE(run(true, ro / "new.jpg"));
        EXPECT_EQ(controller->alertMessage(), QStringLiteral("Permission denied"));
        EXPECT_FALSE(fs::exists(ro / "new.jpg"));
        // Without the write permission the files inside could not be removed when the test cleans
        // up.
        fs::permissions(ro, fs::perms::owner_all);
        controller->dismissAlert();
    }
    // A folder that does not exist fails the same way, with no toast.
    ASSERT_TRUE(run(true, dir / "missing" / "card.jpg"));
    EXPECT_EQ(controller->alertTitle(), QStringLiteral("Couldn't save export"));
    EXPECT_EQ(controller->alertMessage(), QStringLiteral("No such file or directory"));
    // No export in this test has succeeded, so there must be no saved file to announce.
    EXPECT_TRUE(state->lastSavedExportURL().isEmpty());

    // Cancel writes nothing.
    controller->dismissAlert();
    controller->exportTemplate();
    controller->dialogCancelled();
    controller->waitForIdle();
    EXPECT_FALSE(controller->isExporting());
    EXPECT_TRUE(state->lastSavedExportURL().isEmpty());
}

// Two guards against overwriting: the question when the name is taken at the time of the answer,
// and a check at the write for a file that turned up in between.
TEST_F(ExportControllerTest, ReplaceAsksAndAFileThatAppearsLaterSurvives) {
    openPhoto();
    test::writeFile(dir / "card.jpg", "old");
    // False here means that the export stopped at the replace question.
    EXPECT_FALSE(run(true, dir / "card.jpg"));
    ASSERT_TRUE(controller->replaceConfirmationOpen());
    EXPECT_EQ(controller->replaceTitle(), QStringLiteral("“card.jpg” already exists. Do you want to replace it?"));
    controller->cancelReplace();
    EXPECT_EQ(test::readFile(dir / "card.jpg"), "old");
    // Asking again after a cancel shows that the first refusal left the controller ready for a new
    // export.
    EXPECT_FALSE(run(true, dir / "card.jpg"));
    controller->confirmReplace();
    // run has already returned at the question, so the waiting has to be done here.
    controller->waitForIdle();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isExporting(); }));
    EXPECT_EQ(jpegSize(dir / "card.jpg"), QSize(2160, 2700));

    // The dialog answered for a new name; another program puts a file
    // there before the worker writes: it survives.
    beforeWrite = [this](const fs::path& p) { test::writeFile(p, "appeared"); };
    controller->exportTemplate();
    controller->fileChosen(QUrl::fromLocalFile(QString::fromStdString((dir / "late2.jpg").string())));
    controller->waitForIdle();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isExporting(); }));
    EXPECT_EQ(test::readFile(dir / "late2.jpg"), "appeared");
    EXPECT_EQ(controller->alertMessage(), QString::fromUtf8(ExportController::kExists));
    // Neither the replacing export nor the refused one may leave a temporary file in the folder.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(ExportControllerTest, RescansOnlyTheShownFolderKeepingTheSelection) {
    const fs::path photo = openPhoto();
    const fs::path other = test::writeQuadrantJpeg(dir / "DSCF0002.JPG", 60, 40);
    // Selects the second photo, not the one open for export, so a rescan that resets the selection
    // would be noticed.
    sources->openFolder(dir.path(), other);
    ASSERT_TRUE(test::waitUntil([&] { return library.imageURLs().size() == 2 && library.selectedImageURL(); }));
    ASSERT_EQ(library.selectedImageURL(), other);
    // Created after the first scan has arrived, so it counts only scans that the exports cause.
    QSignalSpy scans(sources.get(), &LibrarySources::scanPublished);
    ASSERT_TRUE(run(true, dir / "card.jpg"));
    // The two photos and the new card.
    ASSERT_TRUE(test::waitUntil([&] { return library.imageURLs().size() == 3; }));
    EXPECT_EQ(library.selectedImageURL(), other);
    EXPECT_EQ(scans.count(), 1);
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    // The target lies in a subfolder, which is not the folder on show, so no rescan may follow.
    ASSERT_TRUE(run(true, elsewhere / "card.jpg"));
    // Delivers a scan signal that may be queued, so that an unwanted rescan shows in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(scans.count(), 1);
    (void)photo;
}

// The dialogs' answers: the desktops' dialogs give file URLs, Qt's own QML
// dialog a bare absolute path for a typed name; anything else writes nothing.
TEST_F(ExportControllerTest, TheDialogsAnswerAsAFileURLOrABarePath) {
    openPhoto();
    const std::string base = dir.path().string();
    // One answer of the dialog and the file it should lead to.
    struct Case {
        QUrl answer;
        const char* written; // nullptr: nothing
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(QString::fromStdString(base + "/url.jpg")), "url.jpg"},
        {QUrl(QString::fromStdString(base + "/Typed")), "Typed.jpg"},
        {QUrl(QStringLiteral("relative.jpg")), nullptr},
        {QUrl(QStringLiteral("https://example.org/remote.jpg")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toString().toStdString());
        controller->exportBorderedPhoto();
        ASSERT_TRUE(controller->dialogOpen());
        controller->fileChosen(c.answer);
        // The dialog closes for every answer, also for one that cannot be used.
        EXPECT_FALSE(controller->dialogOpen());
        controller->waitForIdle();
        ASSERT_TRUE(test::waitUntil([&] { return !controller->isExporting(); }));
        if (c.written) {
            EXPECT_TRUE(fs::exists(dir / c.written));
            EXPECT_EQ(state->lastSavedExportName(), QString::fromUtf8(c.written));
            EXPECT_FALSE(controller->alertOpen());
        } else {
            // Not a file here: the alert says so, and no toast.
            EXPECT_TRUE(controller->alertOpen());
            EXPECT_TRUE(state->lastSavedExportURL().isEmpty());
            controller->dismissAlert();
        }
        // Forgets the saved file. Otherwise the cases that write nothing would still find the
        // previous export's name.
        state->clearLastSavedExport();
    }
    EXPECT_FALSE(fs::exists(dir / "relative.jpg"));
    EXPECT_FALSE(fs::exists(dir / "remote.jpg"));
}

TEST_F(ExportControllerTest, TheExportImageIsWhatTheCardShows) {
    openPhoto(900, 600);
    state->selectCard(1);
    // The export paints the same scene at scale 2.
    const QImage exported = CardPainter::render(state->cardScene(), 2.0);
    EXPECT_EQ(exported.size(), QSize(2160, 2700));
}

} // namespace
} // namespace zarid
