// The editor's filmstrip over a real library listing in the harness that
// fails on any QML warning: cells with highlight, dimming, pending-edit mark
// and rating badge; clicks by unfiltered index; following the selection; the
// wheel redirect; reloads only for a new (path, version); cloud-only files.
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QWheelEvent>

#include "editor/views/EditorViewsSetup.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/views/LibraryTexts.hpp"
#include "library/views/qml/LibraryQmlFixture.hpp"
#include "support/QmlModules.hpp"
#include "ui/Theme.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::centreOf;
using test::findItem;

// Drives the Filmstrip QML component in an offscreen-style harness scene and reads its state back
// through object names and properties. A test prepares the listing, filter or ratings first, then
// calls showStrip(), and only then uses list(), cell() and the other helpers, since they look
// items up in the scene that call builds. Cells are created as the list needs them, so cell() can
// give null, and the tests wait for or assert a cell before they look inside it.
class FilmstripTest : public test::LibraryQmlFixture {
protected:
    // Wraps the strip in a root item that fills the view and hands the library in as an initial
    // property. Returns null when the QML fails to load, which callers assert on. The view is 69
    // high, the same as one cell, so the default 400 px width shows between five and six cells at
    // a step of 71.
    QQuickItem* showStrip(int width = 400) {
        test::setUpEditorModules(harness.engine());
        root = harness.view(R"(
            import Zarid.Editor
            Item {
                property var library
                property alias strip: strip
                anchors.fill: parent
                Filmstrip { id: strip; objectName: "filmstrip"; width: parent.width; height: implicitHeight; library: parent.library }
            })",
                            {{"library", QVariant::fromValue(library.get())}});
        if (!root) return nullptr;
        harness.render(root.get(), QSize(width, 69));
        return find("filmstrip");
    }
    QQuickItem* list() const { return find("strip"); }
    // The row counts within the list as filtered, not within the whole listing: with only photos
    // 2, 4 and 5 picked, row 1 is photo 4.
    QQuickItem* cell(int row) const { return find(("cell_" + std::to_string(row)).c_str()); }
    static QQuickItem* in(QQuickItem* cell, const char* name) { return findItem(cell, name); }
    double contentX() const { return list()->property("contentX").toDouble(); }
    // Where a cell's centre is, relative to the strip's middle.
    double offCentre(int row) const {
        // The cell is dereferenced unchecked, so callers first assert that it exists. Zero means
        // exactly centred, a positive result means the cell lies to the right of the middle.
        QQuickItem* c = cell(row);
        return c->mapToItem(list(), QPointF(c->width() / 2, 0)).x() - list()->width() / 2;
    }
    // Sends the event straight to the window at the strip's middle and runs the event loop once,
    // so contentX can be read right after the call. Angles are in Qt's units, 120 to a notch; a
    // null pixel delta stands for a plain mouse wheel.
    void wheel(QPoint angle, QPoint pixel = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        const QPointF at(list()->width() / 2, 34);
        QWheelEvent e(at, list()->mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(window(), &e);
        QCoreApplication::processEvents();
    }
    // The animation is a plain object and not a visual item, so it is searched for among the
    // strip's QObject children.
    QObject* centring() const { return find("filmstrip")->findChild<QObject*>("centring"); }
    // Until the centring animation has finished.
    void settleAnimation() {
        // Pending events run first, because the wait below returns at once if the animation is not
        // running yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !centring()->property("running").toBool(); }));
    }
};

// Gives each state its own row so that a mix-up shows: row 1 is selected, picked and has five
// stars, row 2 has a pending edit, row 3 is rejected with one star, and rows 0 and 4 have nothing.
TEST_F(FilmstripTest, CellsShowHighlightDimmingMarksAndBadges) {
    openPhotos("f", 5);
    auto& store = *library->ratingStore();
    store.toggleFlag(ImageFlag::pick, "IMG_0001.jpg");
    store.setRating(5, "IMG_0001.jpg");
    store.setRating(1, "IMG_0003.jpg");
    store.toggleFlag(ImageFlag::reject, "IMG_0003.jpg");
    PendingEdit edit;
    edit.crop = CropState::forPhoto(30, 20);
    edit.effects.grainAmount = 0.002;
    store.setPendingEdit(edit, "IMG_0002.jpg", true);
    settle();
    library->selectImage(1);
    ASSERT_NE(showStrip(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(4) != nullptr; }));
    EXPECT_EQ(list()->property("count").toInt(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        QQuickItem* c = cell(row);
        EXPECT_EQ(c->width(), 69);
        EXPECT_DOUBLE_EQ(in(c, "square")->opacity(), row == 1 ? 1.0 : 0.6);
        // The border is a grouped QML property, reached as an object of its own. An unselected
        // cell keeps its border item but in a fully transparent colour, hence the test on alpha.
        const QColor border = in(c, "selectionBorder")->property("border").value<QObject*>()->property("color").value<QColor>();
        EXPECT_EQ(border.alpha() != 0, row == 1);
        EXPECT_EQ(in(c, "pendingMark") != nullptr, row == 2);
        EXPECT_EQ(in(c, "ratingBadge") != nullptr, row == 1 || row == 3);
    }
    // Marks and badges sit outside the dimmed square.
    EXPECT_DOUBLE_EQ(in(cell(3), "ratingBadge")->opacity(), 1.0);
    // An item's opacity property is its own value and does not include its ancestors', so the
    // parent is checked to show that the mark is not inside something dimmed.
    EXPECT_DOUBLE_EQ(in(cell(2), "pendingMark")->parentItem()->opacity(), 1.0);
    // 2 pt apart, 4 pt in from the start.
    EXPECT_DOUBLE_EQ(cell(1)->x() - cell(0)->x(), 71);
    // The picture of the selected cell is drawn at full strength, the others' at 60 %.
    ASSERT_TRUE(QTest::qWaitFor([&] { return in(cell(0), "thumbnail")->property("hasPicture").toBool(); }));
    // Both pictures must be in before the grab, or the pixels below would be those of the
    // placeholder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return in(cell(1), "thumbnail")->property("hasPicture").toBool(); }));
    const QImage shot = grab();
    const QColor photo(30, 160, 90);
    const QColor strip = Theme::gray232323();
    // At opacity 0.6 the strip's background shows through with the remaining 0.4. For the green
    // channel that is 160 × 0.6 = 96 from the photo plus 0.4 of the background's green.
    const auto dimmed = QColor::fromRgbF(photo.redF() * 0.6 + strip.redF() * 0.4, photo.greenF() * 0.6 + strip.greenF() * 0.4,
                                         photo.blueF() * 0.6 + strip.blueF() * 0.4);
    // The same spot inside both cells, so the expected difference comes from the dimming alone.
    const QPointF inner0 = cell(0)->mapToScene(QPointF(34, 20));
    const QPointF inner1 = cell(1)->mapToScene(QPointF(34, 20));
    EXPECT_TRUE(test::near(test::pixelAt(shot, window(), inner1), photo, 4))
        << test::describe(test::pixelAt(shot, window(), inner1));
    EXPECT_TRUE(test::near(test::pixelAt(shot, window(), inner0), dimmed, 6))
        << test::describe(test::pixelAt(shot, window(), inner0));
}

// An empty label stands for nothing to announce. It results from no flag with a rating of 0 and
// also from a negative rating; a flag comes before the stars, and one star is in the singular.
TEST(RatingBadge, Labels) {
    LibraryTexts texts;
    const struct {
        const char* flag;
        int rating;
        const char* label;
    } cases[] = {
        {"", 0, ""},           {"pick", 0, "Picked"},  {"", 2, "2 stars"},
        {"reject", 1, "Rejected, 1 star"}, {"pick", 5, "Picked, 5 stars"}, {"", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.ratingBadgeLabel(QString::fromLatin1(c.flag), c.rating).toStdString(), c.label);
}

TEST_F(FilmstripTest, BadgeAnnouncesFlagAndStars) {
    openPhotos("f", 2);
    library->ratingStore()->toggleFlag(ImageFlag::pick, "IMG_0000.jpg");
    library->ratingStore()->setRating(5, "IMG_0000.jpg");
    settle();
    ASSERT_NE(showStrip(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0) && in(cell(0), "ratingBadge"); }));
    QQuickItem* badge = in(cell(0), "ratingBadge");
    // Accessible.name is an attached property, which property() cannot read by that name, so it is
    // evaluated as an expression in the badge's own QML context.
    QQmlExpression name(qmlContext(badge), badge, QStringLiteral("Accessible.name"));
    EXPECT_EQ(name.evaluate().toString(), "Picked, 5 stars");
    int stars = 0;
    // A std::function because the lambda calls itself. It walks the visual children at every
    // depth, so the stars are found however the badge nests them.
    std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        for (QQuickItem* i : item->childItems()) {
            if (i->objectName() == "badgeStar") {
                ++stars;
                EXPECT_EQ(i->width(), 7);
            }
            count(i);
        }
    };
    count(badge);
    EXPECT_EQ(stars, 5);
    EXPECT_TRUE(in(cell(1), "ratingBadge") == nullptr) << "no badge for an unrated photo";
}

// The filter leaves photos 2, 4 and 5, so the clicked row 1 has to be reported as 4, the index
// that selectImage() takes. Reporting the row would give 1.
TEST_F(FilmstripTest, ClickPassesTheUnfilteredIndexWhileFiltered) {
    openPhotos("f", 6);
    auto& store = *library->ratingStore();
    for (const char* name : {"IMG_0002.jpg", "IMG_0004.jpg", "IMG_0005.jpg"}) store.toggleFlag(ImageFlag::pick, name);
    settle();
    library->setFilterFlags(FlagFilter(1)); // picks only
    settle();
    QQuickItem* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->property("count").toInt() == 3 && cell(1) != nullptr; }));
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form.
    QSignalSpy chosen(strip, SIGNAL(selectRequested(int)));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(cell(1)));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 4);
    EXPECT_FALSE(library->selectedIndex()) << "the strip never selects by itself";
}

// Sixty cells are far wider than the 400 px strip, so photo 30 can reach the middle while photo 59
// cannot.
TEST_F(FilmstripTest, FollowsTheSelectionToTheCentre) {
    listFakePhotos(60);
    settle();
    ASSERT_NE(showStrip(400), nullptr);
    const double start = contentX();
    library->selectImage(30);
    EXPECT_DOUBLE_EQ(contentX(), start) << "it moves with an animation, not at once";
    EXPECT_TRUE(centring()->property("running").toBool());
    settleAnimation();
    ASSERT_NE(cell(30), nullptr);
    EXPECT_NEAR(offCentre(30), 0, 0.5);
    EXPECT_DOUBLE_EQ(in(cell(30), "square")->opacity(), 1.0);
    // The next photo from the keyboard: highlight and centre move along.
    library->selectNext();
    settleAnimation();
    ASSERT_NE(cell(31), nullptr);
    EXPECT_NEAR(offCentre(31), 0, 0.5);
    EXPECT_DOUBLE_EQ(in(cell(30), "square")->opacity(), 0.6);
    // Near the end the strip stops at its end.
    library->selectImage(59);
    settleAnimation();
    // The right edge of the viewport meets the end of the content plus the 4 px end margin.
    // originX is included because a ListView's content need not begin at 0.
    EXPECT_NEAR(contentX() + list()->width(),
                list()->property("originX").toDouble() + list()->property("contentWidth").toDouble() + 4, 0.5);
    // A selected photo hidden by a filter: no highlight, nothing moves.
    library->ratingStore()->toggleFlag(ImageFlag::pick, "P100010.jpg");
    library->setFilterFlags(FlagFilter(1));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->property("count").toInt() == 1; }));
    // The shrunken listing brings the strip back within its ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0) != nullptr; }));
    // Back at the start, the first cell sits behind the 4 px margin.
    EXPECT_NEAR(cell(0)->mapToItem(list(), QPointF(0, 0)).x(), 4, 0.5);
    const double before = contentX();
    // Photo 20 is not picked, so it has no row to centre on or highlight. The wait afterwards
    // gives a wrongly started animation the time to finish and show up in contentX.
    library->selectImage(20);
    settleAnimation();
    EXPECT_DOUBLE_EQ(contentX(), before);
    ASSERT_NE(cell(0), nullptr);
    EXPECT_DOUBLE_EQ(in(cell(0), "square")->opacity(), 0.6);
}

TEST_F(FilmstripTest, WheelNotchesScrollSideways) {
    listFakePhotos(40);
    settle();
    ASSERT_NE(showStrip(400), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0) != nullptr; }));
    const double start = contentX();
    // One notch towards the user moves 40 px to the right, a third of the 120 angle units.
    wheel({0, -120});
    EXPECT_DOUBLE_EQ(contentX(), start + 40);
    wheel({0, -120});
    wheel({0, 120});
    // The second notch down and the notch up cancel out, leaving the 40 px of the first.
    EXPECT_DOUBLE_EQ(contentX(), start + 40);
    // When a pixel delta is present it is used as it is and the angle is ignored: 40 - 12 = 28,
    // where the angle of 100 would have moved about 33.
    wheel({0, 100}, {0, 12});
    EXPECT_DOUBLE_EQ(contentX(), start + 28);
    // Three notches ask for 120 px back with only 28 left, so the position stops at the start.
    wheel({0, 360});
    EXPECT_DOUBLE_EQ(contentX(), start) << "kept at the first photo";
    // Asks for 100 × 40 = 4000 px, more than the 40 × 69 + 39 × 2 = 2838 px that all the cells
    // take up, so the end is surely reached.
    for (int i = 0; i < 100; ++i) wheel({0, -120});
    const double end = list()->property("originX").toDouble() + list()->property("contentWidth").toDouble() + 4 -
                       list()->width();
    EXPECT_DOUBLE_EQ(contentX(), end) << "kept at the last photo";
    // Clicks still reach the cells under the redirect.
    QSignalSpy chosen(find("filmstrip"), SIGNAL(selectRequested(int)));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(cell(39)));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 39);
}

TEST_F(FilmstripTest, ReloadsOnlyForANewPathOrVersion) {
    openPhotos("f", 3);
    library->selectImage(0);
    QQuickItem* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(2) && in(cell(1), "thumbnail")->property("hasPicture").toBool(); }));
    // Kept for comparing identity later. The spy is attached after the first picture has arrived,
    // so that load is not counted.
    QQuickItem* thumb = in(cell(1), "thumbnail");
    QSignalSpy pictures(thumb, SIGNAL(pictureChanged()));
    // Selection, rating and pending edit re-render the cell without a load.
    library->selectImage(1);
    library->ratingStore()->setRating(3, "IMG_0001.jpg");
    settle();
    // A load that must not happen cannot be waited for, so a wrong one gets 100 ms to appear.
    QTest::qWait(100);
    EXPECT_EQ(in(cell(1), "thumbnail"), thumb) << "the cell stays (identity is the path)";
    EXPECT_EQ(pictures.size(), 0);
    EXPECT_NE(in(cell(1), "ratingBadge"), nullptr);
    // A new thumbnail version loads every cell again.
    strip->setProperty("thumbnailVersion", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.size() > 0; }));
    // Read through the old pointer: the new version reaches the existing thumbnail and does not
    // replace it.
    EXPECT_EQ(thumb->property("version").toInt(), 1);
}

// Reports one file name as cloud-only and all others as local. Only the name is compared, not the
// folder, and the two answers are opposites for each path.
class NotDownloaded final : public CloudFileStatus {
public:
    explicit NotDownloaded(std::string name) : name_(std::move(name)) {}
    bool isAvailableLocally(const fs::path& f) const override { return f.filename() != name_; }
    bool needsDownload(const fs::path& f) const override { return f.filename() == name_; }

private:
    std::string name_;
};

TEST_F(FilmstripTest, CloudOnlyCellShowsTheCloudAndIsNeverDecoded) {
    openPhotos("f", 3);
    // Set before the strip is shown, so the very first load of the cells already sees it.
    setCloudFileStatus(std::make_shared<NotDownloaded>("IMG_0001.jpg"));
    ASSERT_NE(showStrip(), nullptr);
    // Waits for the neighbours on both sides; once they have pictures, the middle cell has had its
    // chance to load too, and the extra 100 ms below adds to that.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return cell(2) && in(cell(0), "thumbnail")->property("hasPicture").toBool() &&
               in(cell(2), "thumbnail")->property("hasPicture").toBool();
    }));
    QTest::qWait(100);
    QQuickItem* cloudCell = cell(1);
    EXPECT_TRUE(in(cloudCell, "thumbnail")->property("isCloudOnly").toBool());
    EXPECT_FALSE(in(cloudCell, "thumbnail")->property("hasPicture").toBool());
    ASSERT_NE(in(cloudCell, "cloudIcon"), nullptr);
    EXPECT_EQ(in(cloudCell, "cloudIcon")->width(), 14);
    EXPECT_EQ(in(cell(0), "cloudIcon"), nullptr);
    {
        // The record of decoded files is shared with the code that fills it, so it is read under
        // its mutex. The count of 1 for photo 0 proves that decodes are recorded, which gives the
        // 0 for photo 1 its meaning.
        std::lock_guard lock(decodedMutex);
        EXPECT_EQ(decoded.count(photo(1).string()), 0u);
        EXPECT_EQ(decoded.count(photo(0).string()), 1u);
    }
    setCloudFileStatus(nullptr);
}

// Files that give no picture leave their squares as placeholders: the
// thumbnail reports the failure and holds nothing; the readable one shows.
TEST_F(FilmstripTest, UnreadablePhotosStayPlaceholders) {
    // Row 0 is the readable photo, rows 1 to 3 are the broken ones.
    ASSERT_EQ(openBrokenPhotos().size(), 4u);
    ASSERT_NE(showStrip(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Waits for both outcomes, the picture in row 0 and a reported failure in the other three,
        // so the checks below do not run on cells that are still loading.
        if (!cell(3) || !in(cell(0), "thumbnail")->property("hasPicture").toBool()) return false;
        for (int i = 1; i < 4; ++i)
            if (!in(cell(i), "thumbnail")->property("loadFailed").toBool()) return false;
        return true;
    }, 5000));
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(in(cell(i), "thumbnail")->property("hasPicture").toBool());
        // A failed load must not look like a file that is still in the cloud.
        EXPECT_EQ(in(cell(i), "cloudIcon"), nullptr);
    }
    EXPECT_FALSE(in(cell(0), "thumbnail")->property("loadFailed").toBool());
}

// With no photos the strip keeps its height of 69 and paints only its background, checked at the
// middle of the 400 px width.
TEST_F(FilmstripTest, EmptyListingIsAnEmptyStrip) {
    mkdir("empty");
    sources->openFolder(dir.path() / "empty");
    settle();
    QQuickItem* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 69);
    EXPECT_EQ(list()->property("count").toInt(), 0);
    const QImage shot = grab();
    EXPECT_TRUE(test::near(test::pixelAt(shot, window(), {200, 34}), Theme::gray232323()));
}

// A filter removes photos from the strip's model; the strip keeps the
// removed cells for later, and neither they nor their rating badges may be
// announced: only the shown photo and its badge are heard, where its cell
// is, and every photo and badge again once the filter is cleared.
TEST_F(FilmstripTest, AScreenReaderHearsOnlyThePhotosOnShow) {
    openPhotos("f", 5);
    auto& store = *library->ratingStore();
    store.setRating(1, "IMG_0000.jpg");
    store.setRating(3, "IMG_0002.jpg");
    store.setRating(2, "IMG_0004.jpg");
    settle();
    ASSERT_NE(showStrip(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(4) != nullptr; }));
    // Collects the announced names and sorts them, as the order of the accessibility tree is not
    // what is tested here.
    auto heard = [&] {
        std::vector<std::string> out;
        for (const auto& said : test::accessibleShowing(find("filmstrip"))) out.push_back(said.first.toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Five file names and three badges, in sorted order: digits come before letters. Photos 1 and
    // 3 have no rating and so add no badge.
    const std::vector<std::string> all = {"1 star",       "2 stars",      "3 stars",     "IMG_0000.jpg",
                                          "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"};
    EXPECT_EQ(heard(), all);
    library->setFilterMinRating(3);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->property("count").toInt() == 1; }));
    (void)window()->grabWindow();
    // Only photo 2 has three stars. The frame grabbed just before brings the scene up to date with
    // the filter.
    EXPECT_EQ(heard(), (std::vector<std::string>{"3 stars", "IMG_0002.jpg"}));
    // Accessible rectangles are in screen coordinates, so the cell's scene rectangle is moved by
    // the window's position. One pixel of slack on each side absorbs rounding.
    const QRect shown = cell(0)->mapRectToScene(QRectF(0, 0, 69, 69)).toAlignedRect().translated(window()->mapToGlobal(QPoint(0, 0)));
    for (const auto& [name, rect] : test::accessibleShowing(find("filmstrip")))
        EXPECT_TRUE(shown.adjusted(-1, -1, 1, 1).contains(rect)) << name.toStdString();
    library->setFilterMinRating(0);
    settle();
    (void)window()->grabWindow();
    // Polled, because the cells may need more than one pass of the event loop to come back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard() == all; }));
}

} // namespace
} // namespace zarid
