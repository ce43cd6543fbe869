// The inspector's Recipes panel in a QML engine (any QML warning fails):
// the sentences, and Create shown only when offered and pressed with the mouse.
#include <gtest/gtest.h>

#include <QTest>

#include "recipes/views/InspectorRecipesPanelModel.hpp"
#include "recipes/views/RecipePanelFixtures.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

TEST(InspectorRecipesPanel, SentencesAndTheCreateButton) {
    ensureGuiApplication();
    const Recipe recipe = proviaRecipe("Only one");
    // Every photo reads as a Fujifilm photo far from the one recipe.
    auto reader = [](const std::filesystem::path&) -> std::optional<ImageMetadata> {
        ImageMetadata m;
        m.fujifilm = FujifilmSettings{};
        moveAway(*m.fujifilm);
        return m;
    };
    int created = 0;
    InspectorRecipesPanelModel panel([&] { return std::vector<Recipe>{recipe}; },
                                     [&](const std::filesystem::path&, const ImageMetadata&) { ++created; }, reader);

    UiHarness harness;
    recipes::setUpEngine(harness.engine());
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 300; height: 300; color: "black"
    required property InspectorRecipesPanelModel model
    InspectorRecipesPanel { width: 300; panel: model }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&panel)}});
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    harness.render(root.get(), QSize(300, 300));
    EXPECT_EQ(findItem(root.get(), "panelMessage")->property("text").toString(),
              "Open a Fujifilm or Ricoh image to see recipe matches");
    EXPECT_FALSE(findItem(root.get(), "createButton")->isVisible());

    panel.setPhoto(QUrl::fromLocalFile("/photos/a.jpg"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return panel.showsCreate(); }));
    harness.render(root.get(), QSize(300, 300));
    EXPECT_EQ(findItem(root.get(), "panelMessage")->property("text").toString(), "No matching recipes found");
    auto* create = findItem(root.get(), "createButton");
    ASSERT_TRUE(create->isVisible());
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(create));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return created == 1; }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
