/*
 * Checks how the photo list model turns a new listing into Qt model signals. Each test applies
 * whole listings and reads the effect from signal spies: runs of inserted or removed rows, a data
 * change for a row whose content differs, or a full reset. Resets matter because a view loses its
 * row state on one, so the tests pin down when a reset is expected and when it is not.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "library/services/FilteredPhotoModel.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

// Builds one JPEG item per letter, so "ab" becomes /f/a.jpg and /f/b.jpg. The path is the id, so a
// repeated letter gives two items with the same id.
std::vector<PhotoItem> itemsOf(const std::string& names) {
    std::vector<PhotoItem> items;
    for (char c : names) {
        PhotoItem item;
        item.id = std::string("/f/") + c + ".jpg";
        item.actualIndex = static_cast<std::int64_t>(items.size());
        item.kind = MediaKind::jpeg;
        items.push_back(item);
    }
    return items;
}

// Reads the names back through the model's own data call and keeps the first letter of each, the
// reverse of itemsOf.
std::string namesIn(const FilteredPhotoModel& model) {
    std::string out;
    for (int r = 0; r < model.rowCount(); ++r)
        out += model.data(model.index(r), FilteredPhotoModel::FileNameRole).toString().toStdString()[0];
    return out;
}

TEST(FilteredPhotoModel, AppliesListingsAsRowChanges) {
    test::ensureGuiApplication();
    FilteredPhotoModel model;
    // Watches the model's signals against its row data throughout the test and aborts on the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The numbers count signals, one per unbroken run of rows, not rows. From "xabcdefy" to "aef"
    // the runs x, bcd and y go, which is 3 removals for 5 rows.
    struct Step {
        std::string names;
        int inserts, removes;
    };
    const Step steps[] = {
        {"abcdef", 1, 0}, {"abdf", 0, 2}, {"abcdef", 2, 0}, {"xabcdefy", 2, 0}, {"aef", 0, 3}, {"", 0, 1},
    };
    for (const auto& s : steps) {
        // The spies accumulate over all steps, so each step is judged by the difference.
        const int ins = inserted.count(), rem = removed.count();
        model.apply(itemsOf(s.names));
        EXPECT_EQ(namesIn(model), s.names);
        EXPECT_EQ(inserted.count() - ins, s.inserts) << s.names;
        EXPECT_EQ(removed.count() - rem, s.removes) << s.names;
    }
    EXPECT_EQ(reset.count(), 0);

    // A changed rating is a data change of that row only.
    model.apply(itemsOf("abc"));
    auto items = itemsOf("abc");
    items[1].rating.rating = 4;
    changed.clear();
    model.apply(items);
    ASSERT_EQ(changed.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index; both on row
    // 1 means that row alone.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model.data(model.index(1), FilteredPhotoModel::RatingRole).toInt(), 4);

    // A new order can only be said with a reset, and so is a listing that
    // names a file twice.
    model.apply(itemsOf("cba"));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(namesIn(model), "cba");
    model.apply(itemsOf("cbba"));
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(namesIn(model), "cbba");
}

TEST(FilteredPhotoModel, ManyScatteredChangesReset) {
    test::ensureGuiApplication();
    FilteredPhotoModel model;
    std::vector<PhotoItem> all;
    for (int i = 0; i < 1000; ++i) {
        PhotoItem item;
        item.id = "/f/" + std::to_string(i) + ".jpg";
        all.push_back(item);
    }
    model.apply(all);
    // Dropping every second of 1000 items would take 500 separate one-row removals; the model is
    // expected to give one reset instead.
    std::vector<PhotoItem> even;
    for (std::size_t i = 0; i < all.size(); i += 2) even.push_back(all[i]);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.apply(even);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 500);
}

} // namespace
} // namespace zarid
