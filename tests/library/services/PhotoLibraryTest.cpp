/*
 * Drives a PhotoLibrary over a temp folder and checks filtering, selection, trashing and pasting
 * through its public calls. The fixture hands the library a manual clock, a trash function that
 * refuses by file name and an aspect-ratio lookup that knows one name, so listed photos mostly
 * need not exist on disk. Each test starts with open(), which sets the folder, loads the rating
 * store and then lists the names. Several tests note rebuildCount() or writeCount() before an
 * action and compare afterwards, which pins how much work the action causes as well as its result.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <set>

#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;

// Sample edit. The tests look at whether an edit exists for a name, not at these values.
PendingEdit someEdit() {
    PendingEdit e;
    e.crop = CropState::forPhoto(600, 400);
    e.levels.exposure = 0.5;
    return e;
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    // gtest calls SetUp after the fixture is constructed, so lib already exists when the
    // application is ensured here.
    void SetUp() override { test::ensureGuiApplication(); }

    PhotoLibrary::Options options() {
        PhotoLibrary::Options o;
        o.scheduler = clock;
        // Stands in for the system trash: nothing is removed from disk. A name listed in refuse
        // fails with an error text, any other path is accepted, so a test can make part of one
        // deletion fail.
        o.trash = [this](const Path& f, std::string& error) {
            if (refuse.count(f.filename().string())) {
                error = "refused";
                return false;
            }
            trashed.push_back(f);
            return true;
        };
        // Answers for wide.jpg alone; nullopt means the ratio could not be found.
        o.aspectRatio = [](const Path& f) -> std::optional<double> {
            if (f.filename() == "wide.jpg") return 2.0;
            return std::nullopt;
        };
        return o;
    }

    // Opens the temp folder with the given file names listed.
    void open(const std::vector<std::string>& names) {
        // The folder and its store are set before the listing, so the items are built against the
        // ratings of this folder. The names are only listed; no files are created.
        lib.setCurrentFolderURL(dir.path());
        lib.ratingStore()->load(dir.path());
        std::vector<Path> urls;
        for (const auto& n : names) urls.push_back(dir / n);
        lib.setImageURLs(urls);
    }

    // Names in filtered order, so a comparison checks the order as well as the membership.
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        for (const auto& item : lib.filteredItems()) out.push_back(item.url().filename().string());
        return out;
    }

    Path url(const std::string& name) const { return dir / name; }

    // Work scheduled here waits until the clock is moved, and no test in this fixture moves it.
    // Tests that depend on a finished sidecar write call flush() on the store instead.
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    test::TempDir dir;
    std::set<std::string> refuse;
    std::vector<Path> trashed;
    // Must stay the last member. Its initializer calls options(), which reads clock, and the trash
    // function uses refuse and trashed; members are built in declaration order and destroyed in
    // reverse, so lib is created after them and goes before them.
    PhotoLibrary lib{options()};
};

// The five photos cover a pick rated 3, a reject rated 1, a plain photo, a pick rated 5 and an
// unflagged, unrated photo with a pending edit.
TEST_F(PhotoLibraryTest, FilterTable) {
    open({"pick3.jpg", "reject1.jpg", "plain.jpg", "pick5.jpg", "edited.heic"});
    auto* store = lib.ratingStore();
    store->toggleFlag(ImageFlag::pick, "pick3.jpg");
    store->setRating(3, "pick3.jpg");
    store->toggleFlag(ImageFlag::reject, "reject1.jpg");
    store->setRating(1, "reject1.jpg");
    store->toggleFlag(ImageFlag::pick, "pick5.jpg");
    store->setRating(5, "pick5.jpg");
    store->setPendingEdit(someEdit(), "edited.heic", false);

    struct Case {
        FlagFilter flags;
        std::int64_t minRating;
        RatingComparison comparison;
        bool pending;
        std::vector<std::string> expected;
    };
    using RC = RatingComparison;
    const std::vector<std::string> all{"pick3.jpg", "reject1.jpg", "plain.jpg", "pick5.jpg", "edited.heic"};
    // An empty flag set does not filter, and a threshold of 0 or below switches the rating filter
    // off, so -4 with equal still shows the whole listing. An unrated photo counts as 0, which is
    // why "at most 2" keeps plain.jpg and edited.heic beside reject1.jpg. Filters of different
    // kinds must hold together: picks with at least 4 leaves pick5.jpg, and rejects with pending
    // edits leaves nothing, as edited.heic carries no flag.
    const Case cases[] = {
        {{}, 0, RC::greaterOrEqual, false, all},
        {{FlagFilter::picks}, 0, RC::greaterOrEqual, false, {"pick3.jpg", "pick5.jpg"}},
        {{FlagFilter::picks, FlagFilter::unflagged}, 0, RC::greaterOrEqual, false,
         {"pick3.jpg", "plain.jpg", "pick5.jpg", "edited.heic"}},
        {{FlagFilter::picks, FlagFilter::unflagged, FlagFilter::rejects}, 0, RC::greaterOrEqual, false, all},
        {{}, 1, RC::greaterOrEqual, false, {"pick3.jpg", "reject1.jpg", "pick5.jpg"}},
        {{}, 2, RC::lessOrEqual, false, {"reject1.jpg", "plain.jpg", "edited.heic"}},
        {{}, 3, RC::equal, false, {"pick3.jpg"}},
        {{}, -4, RC::equal, false, all},
        {{}, 0, RC::greaterOrEqual, true, {"edited.heic"}},
        {{FlagFilter::picks}, 4, RC::greaterOrEqual, false, {"pick5.jpg"}},
        {{FlagFilter::rejects}, 0, RC::greaterOrEqual, true, {}},
    };
    // Each case sets the four filters anew, so nothing carries over from the case before.
    for (const auto& c : cases) {
        lib.setFilterFlags(c.flags);
        lib.setFilterMinRating(c.minRating);
        lib.setFilterRatingComparison(c.comparison);
        lib.setFilterPendingEdits(c.pending);
        EXPECT_EQ(visible(), c.expected) << int(c.flags.rawValue) << " " << c.minRating;
    }
    lib.setFilterFlags({FlagFilter::picks, FlagFilter::unflagged, FlagFilter::rejects});
    EXPECT_TRUE(lib.isFilterActive());
}

TEST_F(PhotoLibraryTest, ItemsCarryRatingKindAspectAndEdits) {
    open({"wide.jpg", "b.HEIC", "c.txt"});
    lib.ratingStore()->setRating(2, "wide.jpg");
    lib.ratingStore()->setPendingEdit(someEdit(), "wide.jpg", false);
    // Puts the ratio straight into the cache, keyed by native path like the item ids. The rebuild
    // is needed for the items to pick it up.
    lib.arCache()[url("wide.jpg").native()] = 2.0;
    lib.rebuildFilteredItems();
    const auto& items = lib.filteredItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].aspectRatio, 2.0);
    EXPECT_EQ(items[0].rating.rating, 2);
    EXPECT_TRUE(items[0].hasPendingEdit);
    EXPECT_EQ(items[0].kind, MediaKind::jpeg);
    EXPECT_EQ(items[0].id, url("wide.jpg").native());
    // No ratio is cached for b.HEIC, so it gets the fallback of 1.5. Its upper-case extension is
    // still recognised, while c.txt below has no kind.
    EXPECT_EQ(items[1].aspectRatio, 1.5);
    EXPECT_EQ(items[1].kind, MediaKind::heic);
    EXPECT_EQ(items[1].actualIndex, 1);
    EXPECT_FALSE(items[2].kind);
}

TEST_F(PhotoLibraryTest, RebuildsAndNotificationsFollowTheRules) {
    open({"a.jpg", "b.jpg"});
    // The spies are created after open(), so the signals of the first listing are not counted.
    QSignalSpy items(&lib, &PhotoLibrary::filteredItemsChanged);
    QSignalSpy urls(&lib, &PhotoLibrary::imageURLsChanged);
    auto rebuilds = lib.rebuildCount();

    // Changing the comparison without a threshold does not rebuild.
    lib.setFilterRatingComparison(RatingComparison::equal);
    EXPECT_EQ(lib.rebuildCount(), rebuilds);
    // The same listing again rebuilds but notifies nothing.
    lib.setImageURLs({url("a.jpg"), url("b.jpg")});
    EXPECT_EQ(lib.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(urls.count(), 0);
    // A rating change rebuilds through the store's callback.
    lib.ratingStore()->setRating(4, "a.jpg");
    EXPECT_EQ(lib.rebuildCount(), rebuilds + 2);
    EXPECT_EQ(items.count(), 1);
    // The same filter value again changes nothing.
    lib.setFilterMinRating(0);
    lib.setFilterFlags({});
    EXPECT_EQ(lib.rebuildCount(), rebuilds + 2);
}

TEST_F(PhotoLibraryTest, DuplicateUrlsAndSelectedImage) {
    // a.jpg stands at 0 and 2. Both rows are kept, and a lookup by URL answers with the last
    // position, 2.
    open({"a.jpg", "b.jpg", "a.jpg"});
    EXPECT_EQ(lib.filteredItems().size(), 3u);
    EXPECT_EQ(lib.unfilteredIndex(url("a.jpg")), 2);
    EXPECT_EQ(lib.filteredIndex(url("a.jpg")), 2);
    EXPECT_FALSE(lib.selectedImageURL());
    // With three photos the valid positions are 0 to 2. Both -1 and 3 can be set without harm and
    // simply yield no URL.
    lib.setSelectedIndex(-1);
    EXPECT_FALSE(lib.selectedImageURL());
    lib.setSelectedIndex(3);
    EXPECT_FALSE(lib.selectedImageURL());
    lib.setSelectedIndex(1);
    EXPECT_EQ(lib.selectedImageURL(), url("b.jpg"));
}

TEST_F(PhotoLibraryTest, RefreshAspectRatiosRebuildsOnlyWhenSomethingAnswers) {
    open({"wide.jpg", "other.jpg"});
    QSignalSpy items(&lib, &PhotoLibrary::filteredItemsChanged);
    const auto rebuilds = lib.rebuildCount();
    lib.refreshAspectRatios({url("other.jpg")});
    // When no ratio is found there is no signal to wait for, so a fixed pause gives the lookup
    // time to finish before the unchanged count is checked.
    QTest::qWait(100);
    EXPECT_EQ(lib.rebuildCount(), rebuilds);
    EXPECT_TRUE(lib.arCache().empty());
    lib.refreshAspectRatios({url("wide.jpg"), url("other.jpg")});
    // The ratio arrives through the event loop, not within the call. other.jpg was asked for too
    // but stays at the fallback of 1.5.
    ASSERT_TRUE(items.wait(5000));
    EXPECT_EQ(lib.filteredItems()[0].aspectRatio, 2.0);
    EXPECT_EQ(lib.filteredItems()[1].aspectRatio, 1.5);
}

// ---- Selection ----

TEST_F(PhotoLibraryTest, SelectImageAndStepping) {
    open({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    lib.selectNext();
    EXPECT_EQ(lib.selectedIndex(), 0); // nothing selected: the first
    lib.setSelectedIndex(std::nullopt);
    // Unlike selectNext(), stepping back with nothing selected leaves nothing selected.
    lib.selectPrevious();
    EXPECT_FALSE(lib.selectedIndex());

    // No image is selected here, so the clicked photo joins the multi-selection alone.
    lib.toggleSelection(url("3.jpg"));
    lib.selectImage(7); // out of range: nothing changes
    EXPECT_EQ(lib.selectedURLs().size(), 1u);
    // A valid index moves the selected image and also empties the multi-selection.
    lib.selectImage(2);
    EXPECT_EQ(lib.selectedIndex(), 2);
    EXPECT_TRUE(lib.selectedURLs().empty());

    lib.selectNext();
    EXPECT_EQ(lib.selectedIndex(), 3);
    lib.moveSelection(+4); // past the end: ignored, not clamped
    EXPECT_EQ(lib.selectedIndex(), 3);
    // From 3 a step of -3 lands exactly on 0. The +4 above would have led to 7, beyond the last
    // index of 4.
    lib.moveSelection(-3);
    EXPECT_EQ(lib.selectedIndex(), 0);
    lib.selectPrevious();
    EXPECT_EQ(lib.selectedIndex(), 0);
    // With an empty multi-selection the targets fall back to the selected image; without that one
    // either, there are none.
    EXPECT_EQ(lib.selectionTargets(), (std::vector<Path>{url("0.jpg")}));
    lib.setSelectedIndex(std::nullopt);
    EXPECT_TRUE(lib.selectionTargets().empty());
}

TEST_F(PhotoLibraryTest, SteppingAroundAHiddenSelection) {
    open({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    for (auto n : {"0.jpg", "1.jpg", "3.jpg"}) lib.ratingStore()->setRating(3, n);
    lib.setFilterMinRating(1); // visible: 0, 1, 3
    lib.setSelectedIndex(2);   // hidden
    // The search starts from the photo's place in the full listing, so it works for a hidden
    // photo, but the answer is a position in the filtered list. Here 0.jpg, 1.jpg and 3.jpg have
    // the filtered positions 0, 1 and 2.
    EXPECT_EQ(lib.neighbourIndex(url("2.jpg"), -1), 1); // filtered position of 1.jpg
    EXPECT_EQ(lib.neighbourIndex(url("2.jpg"), +5), 2); // 3.jpg
    // No position is given when nothing visible lies on that side, when the step is 0 or when the
    // file is not listed.
    EXPECT_EQ(lib.neighbourIndex(url("4.jpg"), +1), std::nullopt);
    EXPECT_EQ(lib.neighbourIndex(url("3.jpg"), +1), std::nullopt);
    EXPECT_EQ(lib.neighbourIndex(url("0.jpg"), 0), std::nullopt);
    EXPECT_EQ(lib.neighbourIndex(url("missing.jpg"), 1), std::nullopt);
    // With a hidden selection selectPrevious() stays put at 2.
    lib.selectPrevious();
    EXPECT_EQ(lib.selectedIndex(), 2);
    lib.moveSelection(2);
    EXPECT_EQ(lib.selectedIndex(), 0); // jumps to the first visible photo
    // Two steps lead from 0 to 1 and then to 3, passing the hidden 2. selectedIndex() counts in
    // the full listing, so it reads 3 although 3.jpg is third in the filtered list.
    lib.selectNext();
    lib.selectNext();
    EXPECT_EQ(lib.selectedIndex(), 3);
}

TEST_F(PhotoLibraryTest, ToggleAndRangeSelection) {
    open({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    lib.selectImage(1);
    lib.toggleSelection(url("3.jpg"));
    EXPECT_EQ(lib.selectedURLs().size(), 2u); // the clicked one and the selected image
    EXPECT_TRUE(lib.isSelected(url("1.jpg")));
    // The second toggle takes out 3.jpg only. 1.jpg, which joined at the first toggle, remains a
    // member and stays the selected image.
    lib.toggleSelection(url("3.jpg"));
    EXPECT_EQ(lib.selectedURLs().members(), (std::vector<Path>{url("1.jpg")}));
    EXPECT_EQ(lib.selectedIndex(), 1);

    // A rating of 2 fails "at most 1", while the unrated photos count as 0 and pass, so 2.jpg
    // alone is hidden.
    lib.ratingStore()->setRating(2, "2.jpg");
    lib.setFilterMinRating(1);
    lib.setFilterRatingComparison(RatingComparison::lessOrEqual); // visible: 0, 1, 3, 4
    lib.clearSelection();
    // clearSelection() left the selected image at 1.jpg, which anchors the range. The range runs
    // over visible photos, so the hidden 2.jpg between the ends is left out.
    lib.selectRange(url("4.jpg"));
    std::set<std::string> names;
    for (const auto& p : lib.selectedURLs().members()) names.insert(p.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(lib.selectedIndex(), 1);
    EXPECT_FALSE(lib.isSelected(url("2.jpg")));

    // Without a visible selected image a shift-click is a plain click.
    lib.setSelectedIndex(2);
    lib.selectRange(url("3.jpg"));
    EXPECT_EQ(lib.selectedIndex(), 3);
    EXPECT_TRUE(lib.selectedURLs().empty());
    lib.selectRange(url("2.jpg")); // hidden target: nothing
    EXPECT_EQ(lib.selectedIndex(), 3);
}

// ---- Trash ----

TEST_F(PhotoLibraryTest, TrashingFollowsTheSelectedFileAndRebuildsOnce) {
    open({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"});
    lib.ratingStore()->setRating(4, "2.jpg");
    lib.ratingStore()->setPendingEdit(someEdit(), "3.jpg", false);
    lib.ratingStore()->setRating(1, "6.jpg");
    // Gets the setup's ratings and edit written before writeCount() is noted, so the count below
    // belongs to the deletion.
    lib.ratingStore()->flush();
    lib.selectImage(5);
    // Has to follow selectImage(), which empties the multi-selection. The selected 5.jpg is not
    // among the files to trash.
    lib.setSelectedURLs({url("2.jpg"), url("3.jpg")});
    QSignalSpy reset(lib.filteredModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(lib.filteredModel(), &QAbstractItemModel::rowsRemoved);
    const auto rebuilds = lib.rebuildCount();
    const auto writes = lib.ratingStore()->writeCount();

    const auto moved = lib.deleteSelection();
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(lib.rebuildCount(), rebuilds + 1);
    // The entries of both photos go in a single write.
    EXPECT_EQ(lib.ratingStore()->writeCount(), writes + 1);
    EXPECT_EQ(lib.imageURLs().size(), 5u);
    // 5.jpg was at 5; two photos before it went, so it is now at 3.
    EXPECT_EQ(lib.selectedImageURL(), url("5.jpg"));
    EXPECT_TRUE(lib.selectedURLs().empty());
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 1); // one run of two rows
    EXPECT_EQ(lib.filteredModel()->count(), 5);
    // The sidecar is read from disk without a flush, so the deletion itself must have written it.
    // 3.jpg held the only edit, and the rating of 6.jpg, which was not trashed, has to survive.
    const auto m = decodeDirectoryMetadata(test::readFile(dir / ".zarid-metadata.json"));
    EXPECT_FALSE(m.images.count("2.jpg"));
    EXPECT_TRUE(m.pendingEdits.empty());
    EXPECT_EQ(m.images.at("6.jpg").rating, 1);
}

TEST_F(PhotoLibraryTest, TrashingTheSelectedPhotoSelectsTheOneAfterIt) {
    open({"0.jpg", "1.jpg", "2.jpg", "3.jpg"});
    lib.selectImage(1);
    // The selected 1.jpg is trashed along with the photo before it, so 2.jpg, the next one left,
    // is selected and now stands at 0.
    lib.setSelectedURLs({url("0.jpg"), url("1.jpg")});
    lib.deleteSelection();
    EXPECT_EQ(lib.selectedImageURL(), url("2.jpg"));

    lib.selectImage(1); // 3.jpg, the last
    // The multi-selection is empty, so the selected image itself is trashed. Nothing follows
    // 3.jpg, so the selection falls back to the photo before it.
    lib.deleteSelection();
    EXPECT_EQ(lib.selectedImageURL(), url("2.jpg"));
    lib.deleteSelection();
    EXPECT_TRUE(lib.imageURLs().empty());
    EXPECT_FALSE(lib.selectedIndex());
    // Nothing to act on: nothing moves, the multi-selection is emptied.
    EXPECT_TRUE(lib.deleteSelection().empty());
}

TEST_F(PhotoLibraryTest, RefusedTrashKeepsTheFileAndItsEntries) {
    open({"a.jpg", "b.jpg", "c.jpg"});
    lib.ratingStore()->setRating(5, "b.jpg");
    lib.ratingStore()->flush();
    refuse = {"b.jpg"};
    lib.selectImage(0);
    lib.setSelectedURLs({url("b.jpg"), url("c.jpg")});
    const auto moved = lib.deleteSelection();
    // The result names only the files the trash accepted. b.jpg was refused, so it stays listed
    // and keeps its rating.
    EXPECT_EQ(moved, (std::vector<Path>{url("c.jpg")}));
    EXPECT_EQ(lib.imageURLs(), (std::vector<Path>{url("a.jpg"), url("b.jpg")}));
    EXPECT_EQ(lib.ratingStore()->ratings().at("b.jpg").rating, 5);
    EXPECT_EQ(lib.selectedImageURL(), url("a.jpg"));

    // Everything refused: the listing and the sidecar stay as they were.
    refuse = {"a.jpg", "b.jpg"};
    lib.setSelectedURLs({url("a.jpg"), url("b.jpg")});
    const auto writes = lib.ratingStore()->writeCount();
    const auto rebuilds = lib.rebuildCount();
    EXPECT_TRUE(lib.deleteSelection().empty());
    EXPECT_EQ(lib.imageURLs().size(), 2u);
    // With nothing moved there is neither a sidecar write nor a rebuild.
    EXPECT_EQ(lib.ratingStore()->writeCount(), writes);
    EXPECT_EQ(lib.rebuildCount(), rebuilds);
}

TEST_F(PhotoLibraryTest, DropSidecarEntriesIgnoresOtherFolders) {
    open({"a.jpg"});
    lib.ratingStore()->setRating(3, "a.jpg");
    lib.ratingStore()->flush();
    const auto writes = lib.ratingStore()->writeCount();
    // Entries are keyed by file name alone, so the folder has to be compared too; otherwise this
    // call would drop the rating of the open folder's own a.jpg.
    lib.dropSidecarEntries({"/elsewhere/a.jpg"});
    EXPECT_EQ(lib.ratingStore()->ratings().at("a.jpg").rating, 3);
    EXPECT_EQ(lib.ratingStore()->writeCount(), writes);
}

TEST_F(PhotoLibraryTest, PasteOntoTheSelectionRebuildsOnce) {
    open({"a.jpg", "b.jpg", "c.png"});
    PendingEdit source = someEdit();
    lib.ratingStore()->setPendingEdit(source, "a.jpg", true);
    lib.copyEdits(QString::fromStdString(url("a.jpg").string()));
    // Stops here if the copy gave nothing, since the counts below would say nothing about pasting.
    ASSERT_TRUE(lib.editClipboard()->hasPayload());
    test::writeFile(dir / "b.jpg", "not a jpeg"); // size unreadable: skipped
    lib.setSelectedURLs({url("a.jpg"), url("b.jpg"), url("c.png")});
    QSignalSpy reset(lib.filteredModel(), &QAbstractItemModel::modelReset);
    const auto rebuilds = lib.rebuildCount();
    const auto writes = lib.ratingStore()->writeCount();
    // Of the three targets one is counted. However many are given, the paste costs one rebuild and
    // one write.
    EXPECT_EQ(lib.pasteEdits(), 1);
    EXPECT_EQ(lib.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(lib.ratingStore()->writeCount(), writes + 1);
    // The rebuild must update the model without a reset, which would make attached views start
    // over.
    EXPECT_EQ(reset.count(), 0);
}

} // namespace
} // namespace zarid
