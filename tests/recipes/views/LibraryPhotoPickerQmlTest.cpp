// The library photo picker sheet in a QML engine (any QML warning fails),
// with real clicks: folders from the library, numbering in pick order, and
// "Uploading 0/3…" with the cells off while the submission runs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include "library/services/PhotoLibrary.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "recipes/views/RecipeEditorRules.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

TEST(LibraryPhotoPickerSheet, FoldersNumbersAndTheSubmission) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Trip";
    QDir().mkpath(folder);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        ASSERT_TRUE(image.save(folder + "/" + name, "JPG"));
    }
    PhotoLibrary library;
    library.setSources({FolderNode{folder.toStdString(), "Trip", std::vector<FolderNode>{}, true}});

    QPromise<void> upload;
    std::vector<QUrl> submitted;
    LibraryPhotoPickerModel::Config config;
    config.title = "Add photos from Library";
    config.confirmLabel = [](int k) { return QString::fromStdString(RecipeEditor::addPhotosConfirmLabel(k)); };
    config.mode = LibraryPhotoPicking::SelectionMode::multiNumbered(3);
    LibraryPhotoPickerModel picker(std::move(config), QUrl(), [&](std::vector<QUrl> urls) {
        submitted = std::move(urls);
        upload.start();
        return upload.future();
    });
    picker.setLibrary(&library, nullptr);

    UiHarness harness;
    recipes::setUpEngine(harness.engine());
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 1040; height: 700; color: "black"
    required property LibraryPhotoPickerModel model
    property int finished: 0
    LibraryPhotoPickerSheet { picker: model; onFinished: parent.finished++ }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&picker)}});
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(findItem(root.get(), "areaMessage")->property("text").toString(), "Pick a folder");

    // The folder row: selected, opened in the library's own expansion.
    QQuickItem* list = nullptr;
    for (auto* item : root->findChildren<QQuickItem*>())
        if (item->inherits("QQuickListView")) list = item;
    ASSERT_NE(list, nullptr);
    const QPoint row = list->mapToScene({60, 7 + 16}).toPoint();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, row);
    EXPECT_EQ(picker.selectedFolder(), QUrl::fromLocalFile(folder));
    EXPECT_TRUE(library.expandedFolders().contains(std::filesystem::path(folder.toStdString())));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return picker.areaState() == "grid"; }));
    harness.render(root.get(), QSize(1040, 700));

    for (const char* name : {"a.jpg", "c.jpg", "b.jpg", "d.jpg"}) {
        auto* cell = findItem(root.get(), (std::string("cell_") + name).c_str());
        ASSERT_NE(cell, nullptr) << name;
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(cell));
    }
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/c.jpg")), 2);
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/d.jpg")), 0); // beyond the three
    EXPECT_TRUE(findItem(findItem(root.get(), "cell_c.jpg"), "badge")->isVisible());
    EXPECT_FALSE(findItem(findItem(root.get(), "cell_d.jpg"), "badge")->isVisible());
    EXPECT_EQ(findItem(root.get(), "pickerConfirm")->property("title").toString(), "Add 3 photos");

    QTest::keyClick(root->window(), Qt::Key_Return);
    harness.render(root.get(), QSize(1040, 700));
    EXPECT_EQ(findItem(root.get(), "pickerConfirm")->property("title").toString(), "Uploading 0/3\u2026");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(root.get(), "cell_a.jpg")));
    EXPECT_EQ(picker.pickNumber(QUrl::fromLocalFile(folder + "/a.jpg")), 1); // cells are off
    QTest::keyClick(root->window(), Qt::Key_Escape); // Cancel is off too
    EXPECT_EQ(root->property("finished").toInt(), 0);
    ASSERT_EQ(submitted.size(), 3u);
    EXPECT_EQ(submitted[1], QUrl::fromLocalFile(folder + "/c.jpg"));
    upload.finish();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return root->property("finished").toInt() == 1; }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
