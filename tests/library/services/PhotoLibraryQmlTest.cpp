/*
 * Binds a small ListView to a PhotoLibrary and checks that the listing, the filter state and the
 * row roles reach QML. The listing and one rating are set first, then the view is created and
 * rendered, and last a filter is set by property name, so the C++ accessors can be compared with
 * what the bindings show. The filtering flag is read at once, while the new row count and the
 * delegates are polled with waitFor.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

// The views bind the library's properties and its filtered model from QML.
TEST(PhotoLibraryQml, ViewsBindTheListingAndFilters) {
    test::QmlHarness harness;
    test::TempDir dir;
    PhotoLibrary::Options options;
    options.scheduler = std::make_shared<test::ManualScheduler>();
    PhotoLibrary lib(options);
    lib.setCurrentFolderURL(dir.path());
    lib.ratingStore()->load(dir.path());
    lib.setImageURLs({dir / "a.jpg", dir / "b.heic", dir / "c.jpg"});
    lib.ratingStore()->setRating(4, "c.jpg");

    // The delegate's required properties are filled from model roles of the same names. Joining
    // four of them into objectName lets one string check them together.
    auto view = harness.createFromText(R"(
        import QtQuick
        ListView {
            required property QtObject library
            width: 200; height: 200
            model: library.filteredModel
            property int shown: count
            property bool filtering: library.isFilterActive
            delegate: Item {
                required property string fileName
                required property int rating
                required property string kind
                required property bool isEditable
                width: 10; height: 10
                objectName: fileName + ":" + rating + ":" + kind + ":" + isEditable
            }
        })", {{"library", QVariant::fromValue(static_cast<QObject*>(&lib))}});
    ASSERT_TRUE(view);
    auto* list = qobject_cast<QQuickItem*>(view.get());
    ASSERT_TRUE(list);
    harness.render(list, QSize(200, 200)); // item views apply model changes when polished in a window
    EXPECT_EQ(view->property("shown").toInt(), 3);
    EXPECT_FALSE(view->property("filtering").toBool());
    lib.setProperty("filterMinRating", 3);
    EXPECT_TRUE(view->property("filtering").toBool());
    // Only c.jpg, rated 4, reaches the threshold of 3; the other two have no rating.
    EXPECT_EQ(lib.filteredItems().size(), 1u);
    EXPECT_EQ(lib.filteredModel()->rowCount(), 1);
    EXPECT_TRUE(test::QmlHarness::waitFor([&] { return view->property("shown").toInt() == 1; }));
    auto* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    EXPECT_TRUE(test::QmlHarness::waitFor([&] {
        QStringList names;
        // The content item can hold children that are not delegates, so those without an
        // objectName are passed over.
        for (auto* item : content->childItems())
            if (!item->objectName().isEmpty()) names << item->objectName();
        return names == QStringList{"c.jpg:4:jpeg:true"};
    }));
    EXPECT_EQ(lib.property("filterRatingComparison").toString(), "greaterOrEqual");
}

} // namespace
} // namespace zarid
