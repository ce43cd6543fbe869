// Golden images of the cards, per size and theme, with and without caption
// and metadata (Fujifilm, Ricoh with every optional row), painted at quarter
// scale from generated photos. References live in tests/fixtures/templates/ and are rewritten only
// when ZARID_UPDATE_GOLDENS=1; a mismatch leaves the actual image and a diff
// beside the test binary (golden-failures/).
#include "templates/engine/CardTestSupport.hpp"

#include <QDir>
#include <QImage>

#include "templates/engine/CardPainter.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid {
namespace {

// What a card is given besides its photo and theme.
enum class Fixture {
    bare,     // no caption, no metadata, no further slots
    fujifilm, // caption, Fujifilm metadata, slots 2 and 3
    ricoh,    // caption, Ricoh metadata with every optional row, slots 2 and 3
    fourSlots, // the Fujifilm fixture with slot 4 too
    withBody   // the four-slot fixture with a camera-body picture
};

// One row of the parameter list at the end. name does double duty: it is the file name of the
// reference image and, with hyphens replaced, the name of the test, so it must be unique, and
// renaming an entry also means renaming its reference. size comes last and defaults to post, so
// only the story entries spell it out.
struct Golden {
    const char* name;
    TemplateID id;
    TemplateTheme theme;
    Fixture fixture;
    TemplateSize size = TemplateSize::post;
};

// Builds the path from the source tree's root, which the environment variable ZARID_SOURCE_DIR
// must hold when the tests run. With "layout1-white" the result ends in
// /tests/fixtures/templates/layout1-white.png. Reading and writing both use this path, so an
// update run replaces exactly the file that a later run compares with.
QString referencePath(const char* name) {
    return QString::fromLocal8Bit(qgetenv("ZARID_SOURCE_DIR")) + "/tests/fixtures/templates/" + name + ".png";
}

// Whether two images agree within the tolerance of text rasterisation:
// at most 0.5 % of the pixels differ by more than 48 in a channel, and the
// mean difference stays under 1.5.
bool agree(const QImage& a, const QImage& b, QImage* diff) {
    // The loop below reads both images at the same coordinates, so unequal sizes are settled
    // first. In that case *diff stays as the caller passed it.
    if (a.size() != b.size()) return false;
    *diff = QImage(a.size(), QImage::Format_RGB32);
    // Two measures are kept because each misses what the other sees: far catches a small region
    // that is plainly wrong, total a faint shift spread over the whole card.
    qint64 far = 0;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The distance of two pixels is that of their worst channel, not a sum: (200, 100, 50)
            // against (190, 130, 50) gives max(10, 30, 0) = 30. Alpha plays no part.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            total += d;
            // The bound is strict, so a difference of exactly 48 still counts as near.
            if (d > 48) ++far;
            // Differences are painted in red at four times their size so that faint ones can be
            // seen: d = 10 becomes 40, and from d = 64 on the pixel is full red. The cap is needed
            // because qRgb keeps only the low eight bits, and 256 would come out as black.
            diff->setPixel(x, y, qRgb(std::min(255, d * 4), 0, 0));
        }
    // The width is widened to double before multiplying. A post card at quarter scale has 270 ×
    // 338 = 91260 pixels, so up to 456 of them may be far off and the differences must add up to
    // less than 136890.
    const double n = double(a.width()) * a.height();
    return far <= n * 0.005 && total / n < 1.5;
}

// CardTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base. The suite set-up inherited
// from CardTest registers the fonts before the first card is painted.
class CardGoldenTest : public test::CardTest, public ::testing::WithParamInterface<Golden> {};

// Runs once per Golden: fills the card's inputs from the fixture, paints the card, then either
// stores the image as the new reference or compares it with the stored one.
TEST_P(CardGoldenTest, MatchesReference) {
    const Golden g = GetParam();
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    in.theme = g.theme;
    // The fixtures build on one another: bare leaves the context at its defaults, the others share
    // the caption and slots 2 and 3, and the last two add to that.
    if (g.fixture != Fixture::bare) {
        // Only the ricoh fixture changes the metadata; fourSlots and withBody get the same as
        // fujifilm.
        in.context.metadata = g.fixture == Fixture::ricoh ? test::ricohFullMetadata() : test::fujifilmMetadata();
        in.context.recipeMatch = test::caption();
        in.context.slot2Image = test::quadrantPhoto(400, 600);
        // Slot 2 has metadata of its own, and it is the same in the ricoh fixture, where the
        // card's main metadata differs from it.
        in.context.slot2Metadata = test::fujifilmMetadata();
        in.context.slot3Image = test::quadrantPhoto(640, 400);
        if (g.fixture == Fixture::fourSlots || g.fixture == Fixture::withBody)
            in.context.slot4Image = test::quadrantPhoto(500, 500);
        if (g.fixture == Fixture::withBody) in.context.cameraBodyImage = test::bodyPicture(600, 400);
    }
    // Both sides of the comparison are brought to RGB32, so the pixel format in which a PNG
    // happens to load has no influence.
    const QImage actual = CardPainter::render(buildCard(g.id, g.size, in), 0.25).convertToFormat(QImage::Format_RGB32);
    // A quarter of the 1080 × 1350 post canvas is 270 × 337.5, and the half pixel is rounded up to
    // 338; a story gives 270 × 480. The check stands before the update branch, so an image of the
    // wrong size cannot become a reference.
    ASSERT_EQ(actual.size(), g.size == TemplateSize::post ? QSize(270, 338) : QSize(270, 480));
    const QString path = referencePath(g.name);
    // Only the exact value 1 switches to writing. The test then ends without comparing anything
    // and passes if the file could be saved.
    if (qgetenv("ZARID_UPDATE_GOLDENS") == "1") {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(actual.save(path));
        return;
    }
    // A file that is absent or cannot be read loads as a null image, which stays null through the
    // conversion, so the assertion below catches both cases before agree() runs.
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << "missing reference " << path.toStdString()
                                     << " (run with ZARID_UPDATE_GOLDENS=1 to write it)";
    QImage diff;
    if (!agree(actual, reference, &diff)) {
        // A relative path, resolved against the directory the test process runs in.
        QDir().mkpath("golden-failures");
        actual.save(QString("golden-failures/%1.actual.png").arg(g.name));
        diff.save(QString("golden-failures/%1.diff.png").arg(g.name));
        // Reported after the images are saved, so they are there to look at when the message
        // points to them.
        ADD_FAILURE() << g.name << " differs from its reference; see golden-failures/";
    }
}

using T = TemplateID;
using Th = TemplateTheme;
using F = Fixture;
using S = TemplateSize;
// Each entry needs a reference file of the same name, so a new one fails until it has been written
// with the update switch. Entries without a fifth value are posts. The fixtures are spread over
// the themes rather than crossed with them: layout5, for example, meets the ricoh fixture only in
// yellow.
INSTANTIATE_TEST_SUITE_P(Cards, CardGoldenTest,
                         ::testing::Values(Golden{"layout1-white", T::layout1, Th::white, F::fujifilm},
                                           Golden{"layout1-dark", T::layout1, Th::dark, F::fujifilm},
                                           Golden{"layout1-yellow", T::layout1, Th::yellow, F::fujifilm},
                                           Golden{"layout1-white-bare", T::layout1, Th::white, F::bare},
                                           Golden{"layout2-white", T::layout2, Th::white, F::fujifilm},
                                           Golden{"layout2-dark", T::layout2, Th::dark, F::fujifilm},
                                           Golden{"layout2-yellow", T::layout2, Th::yellow, F::fujifilm},
                                           Golden{"layout2-dark-bare", T::layout2, Th::dark, F::bare},
                                           Golden{"layout3-white", T::layout3, Th::white, F::fujifilm},
                                           Golden{"layout3-dark", T::layout3, Th::dark, F::fujifilm},
                                           Golden{"layout3-yellow", T::layout3, Th::yellow, F::fujifilm},
                                           Golden{"layout3-white-bare", T::layout3, Th::white, F::bare},
                                           Golden{"layout4-white", T::layout4, Th::white, F::fourSlots},
                                           Golden{"layout4-dark", T::layout4, Th::dark, F::fujifilm},
                                           Golden{"layout4-yellow", T::layout4, Th::yellow, F::fujifilm},
                                           Golden{"layout4-white-bare", T::layout4, Th::white, F::bare},
                                           Golden{"layout5-white", T::layout5, Th::white, F::fujifilm},
                                           Golden{"layout5-dark", T::layout5, Th::dark, F::fujifilm},
                                           Golden{"layout5-yellow", T::layout5, Th::yellow, F::ricoh},
                                           Golden{"layout5-white-bare", T::layout5, Th::white, F::bare},
                                           Golden{"layout6-white", T::layout6, Th::white, F::ricoh},
                                           Golden{"layout6-dark", T::layout6, Th::dark, F::fujifilm},
                                           Golden{"layout6-yellow", T::layout6, Th::yellow, F::fujifilm},
                                           Golden{"layout6-dark-bare", T::layout6, Th::dark, F::bare},
                                           Golden{"layout7-white", T::layout7, Th::white, F::fujifilm},
                                           Golden{"layout7-dark", T::layout7, Th::dark, F::ricoh},
                                           Golden{"layout7-yellow", T::layout7, Th::yellow, F::fujifilm},
                                           Golden{"layout7-white-bare", T::layout7, Th::white, F::bare},
                                           Golden{"layout8-white", T::layout8, Th::white, F::ricoh},
                                           Golden{"layout8-dark", T::layout8, Th::dark, F::fujifilm},
                                           Golden{"layout8-yellow", T::layout8, Th::yellow, F::ricoh},
                                           Golden{"layout8-dark-bare", T::layout8, Th::dark, F::bare},
                                           Golden{"layout9-white", T::layout9, Th::white, F::fujifilm},
                                           Golden{"layout9-dark", T::layout9, Th::dark, F::fujifilm},
                                           Golden{"layout9-yellow", T::layout9, Th::yellow, F::ricoh},
                                           Golden{"layout9-yellow-bare", T::layout9, Th::yellow, F::bare},
                                           Golden{"scaffold-white", T::layout10, Th::white, F::bare},
                                           Golden{"scaffold-dark", T::layout10, Th::dark, F::bare},
                                           Golden{"scaffold-yellow", T::layout10, Th::yellow, F::bare},
                                           Golden{"story1-white", T::layout1, Th::white, F::fujifilm, S::story},
                                           Golden{"story1-dark", T::layout1, Th::dark, F::fujifilm, S::story},
                                           Golden{"story1-yellow", T::layout1, Th::yellow, F::fujifilm, S::story},
                                           Golden{"story1-white-bare", T::layout1, Th::white, F::bare, S::story},
                                           Golden{"story2-white", T::layout2, Th::white, F::fujifilm, S::story},
                                           Golden{"story2-dark", T::layout2, Th::dark, F::fujifilm, S::story},
                                           Golden{"story2-yellow", T::layout2, Th::yellow, F::fujifilm, S::story},
                                           Golden{"story3-white", T::layout3, Th::white, F::fujifilm, S::story},
                                           Golden{"story3-dark", T::layout3, Th::dark, F::ricoh, S::story},
                                           Golden{"story3-yellow", T::layout3, Th::yellow, F::fujifilm, S::story},
                                           Golden{"story3-white-bare", T::layout3, Th::white, F::bare, S::story},
                                           Golden{"story4-white", T::layout4, Th::white, F::ricoh, S::story},
                                           Golden{"story4-dark", T::layout4, Th::dark, F::fujifilm, S::story},
                                           Golden{"story4-yellow", T::layout4, Th::yellow, F::fujifilm, S::story},
                                           Golden{"story4-dark-bare", T::layout4, Th::dark, F::bare, S::story},
                                           Golden{"story-scaffold-white", T::layout5, Th::white, F::fujifilm, S::story},
                                           Golden{"story-scaffold-dark", T::layout7, Th::dark, F::bare, S::story},
                                           Golden{"story-scaffold-yellow", T::layout10, Th::yellow, F::bare, S::story},
                                           Golden{"film-roll-collage", T::layout11, Th::white, F::fujifilm},
                                           Golden{"film-roll-collage-story", T::layout11, Th::dark, F::fourSlots,
                                                  S::story},
                                           Golden{"camera-collage", T::layout12, Th::yellow, F::withBody},
                                           Golden{"camera-collage-story", T::layout12, Th::white, F::withBody,
                                                  S::story}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "layout1-white-bare" runs as layout1_white_bare. The reference file
                             // keeps its hyphens, because only this copy is changed.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
} // namespace zarid
