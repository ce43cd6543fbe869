// The inspector's recipes panel model: metadata read on a worker and kept
// only for the photo still selected, rows collapsing with the photo, and
// Create reading afresh before calling the host.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include "recipes/views/InspectorRecipesPanelModel.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using test::processEventsUntil;

ImageMetadata leica() {
    ImageMetadata m;
    m.cameraMake = "LEICA CAMERA AG";
    return m;
}

TEST(InspectorRecipesPanelModel, KeepsOnlyTheSelectedPhotosMetadata) {
    test::ensureGuiApplication();
    std::atomic<int> reads = 0;
    // "slow.jpg" answers late, after another photo was selected.
    auto reader = [&](const std::filesystem::path& file) -> std::optional<ImageMetadata> {
        ++reads;
        if (file.filename() == "slow.jpg") {
            QThread::msleep(200);
            return leica();
        }
        if (file.filename() == "none.jpg") return std::nullopt;
        ImageMetadata m;
        m.cameraMake = "DJI";
        return m;
    };
    std::vector<std::filesystem::path> created;
    InspectorRecipesPanelModel m([] { return std::vector<Recipe>{}; },
                                 [&](const std::filesystem::path& f, const ImageMetadata&) { created.push_back(f); }, reader);
    EXPECT_EQ(m.message(), "Open a Fujifilm or Ricoh image to see recipe matches");
    EXPECT_FALSE(m.showsCreate());

    m.setPhoto(QUrl::fromLocalFile("/p/slow.jpg"));
    m.toggleExpanded("A");
    m.setPhoto(QUrl::fromLocalFile("/p/dji.jpg"));
    EXPECT_EQ(m.expandedMatchID(), ""); // another photo collapses the rows
    processEventsUntil([&] { return reads == 2 && m.message().contains("DJI"); });
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.message(), "No recipes for DJI cameras yet \u2014 Zarid currently supports Fujifilm and Ricoh");

    m.setPhoto(QUrl::fromLocalFile("/p/none.jpg"));
    processEventsUntil([&] { return m.message().startsWith("No camera profile"); });
    EXPECT_FALSE(m.showsCreate());

    m.toggleExpanded("A");
    EXPECT_EQ(m.expandedMatchID(), "A");
    m.toggleExpanded("B");
    EXPECT_EQ(m.expandedMatchID(), "B");
    m.toggleExpanded("B");
    EXPECT_EQ(m.expandedMatchID(), "");

    // Create reads afresh; nothing read, nothing created. A second click waits.
    m.createRecipe();
    EXPECT_TRUE(m.isCreating());
    m.createRecipe();
    processEventsUntil([&] { return !m.isCreating(); });
    EXPECT_TRUE(created.empty());
    m.setPhoto(QUrl::fromLocalFile("/p/dji.jpg"));
    m.createRecipe();
    processEventsUntil([&] { return !m.isCreating(); });
    EXPECT_EQ(created, (std::vector<std::filesystem::path>{"/p/dji.jpg"}));
}

} // namespace
} // namespace zarid
