// The inspector's Recipes panel in a QML engine (any QML warning fails):
// the sentences, and Create shown only when offered and pressed with the mouse.
#include <gtest/gtest.h>

#include <QTest>

#include "recipes/views/InspectorRecipesPanelModel.hpp"
#include "recipes/views/RecipePanelFixtures.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// Follows the panel from no photo, through a photo that no recipe matches, to a click on Create,
// checking at each stage what the view shows and not only the model.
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
    // Counts the calls to the host. The lambda holds it by reference, so it is declared before the
    // panel.
    int created = 0;
    InspectorRecipesPanelModel panel([&] { return std::vector<Recipe>{recipe}; },
                                     [&](const std::filesystem::path&, const ImageMetadata&) { ++created; }, reader);

    // Declared after the panel, so the engine and its items are destroyed before the model they
    // are bound to. root comes later still and goes first.
    UiHarness harness;
    // The modules have to be set up before the text below is loaded, because it imports
    // Zarid.Recipes.
    test::setUpRecipesModules(harness.engine());
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 300; height: 300; color: "black"
    required property InspectorRecipesPanelModel model
    InspectorRecipesPanel { width: 300; panel: model }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&panel)}});
    // The item passes from the harness's pointer to this one, typed as a QQuickItem. Had loading
    // failed, the null check that follows would print the QML warnings as the reason.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    harness.render(root.get(), QSize(300, 300));
    EXPECT_EQ(findItem(root.get(), "panelMessage")->property("text").toString(),
              "Open a Fujifilm or Ricoh image to see recipe matches");
    EXPECT_FALSE(findItem(root.get(), "createButton")->isVisible());

    panel.setPhoto(QUrl::fromLocalFile("/photos/a.jpg"));
    // The metadata is read on a worker, so setPhoto returns before the result is known and the
    // test has to wait for it.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return panel.showsCreate(); }));
    // Rendered again after the state changed and before the button's position is read for the
    // click.
    harness.render(root.get(), QSize(300, 300));
    EXPECT_EQ(findItem(root.get(), "panelMessage")->property("text").toString(), "No matching recipes found");
    auto* create = findItem(root.get(), "createButton");
    ASSERT_TRUE(create->isVisible());
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(create));
    // Create reads the photo once more before it calls the host, so the count rises some time
    // after the click.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return created == 1; }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// Uses a photo close to the recipe but not equal to it, so that one row appears and has
// differences to open. The clicks go through the window, and the results are read from the model
// and from a property of the root item.
TEST(InspectorRecipesPanel, MatchesAreComparisonRowsThatOpenTheirDifferencesAndSelectTheRecipe) {
    ensureGuiApplication();
    const Recipe recipe = proviaRecipe("Near");
    // The photo carries the recipe's settings but for its highlight tone.
    auto reader = [](const std::filesystem::path&) -> std::optional<ImageMetadata> {
        ImageMetadata m;
        FujifilmSettings f;
        f.filmSimulation = "Provia";
        f.grainEffect = "Off";
        f.colorChromeEffect = "Off";
        f.colorChromeFXBlue = "Off";
        f.whiteBalance = "Auto";
        f.whiteBalanceFineTune = "R0 B0";
        f.dynamicRange = "DR100";
        // The one value chosen to differ: the recipe has +1 here.
        f.highlightTone = "+3";
        f.shadowTone = "-1";
        f.color = "0";
        f.sharpness = "0";
        f.noiseReduction = "0";
        f.clarity = "0";
        m.fujifilm = f;
        return m;
    };
    InspectorRecipesPanelModel panel([&] { return std::vector<Recipe>{recipe}; },
                                     [](const std::filesystem::path&, const ImageMetadata&) {}, reader);

    UiHarness harness;
    test::setUpRecipesModules(harness.engine());
    // The handler stores the recipe's name in selectedName on the root item, where the test can
    // read it as a property.
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 300; height: 400; color: "black"
    required property InspectorRecipesPanelModel model
    property string selectedName
    InspectorRecipesPanel { width: 300; panel: model; onSelectRecipe: (recipe) => parent.selectedName = recipe.name }
})",
                                         {{"model", QVariant::fromValue<QObject*>(&panel)}});
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object.release()));
    ASSERT_NE(root, nullptr) << harness.warnings().join("\n").toStdString();
    panel.setPhoto(QUrl::fromLocalFile("/photos/a.jpg"));
    // A row appears only if the score reaches the match threshold, so this also shows that one
    // differing tone does not drop the recipe from the list.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return panel.rows().size() == 1; }));
    harness.render(root.get(), QSize(300, 400));

    // Copied before the clicks and used as the expected value for the texts on screen, so the test
    // does not fix an exact percentage.
    const QVariantMap entry = panel.rows()[0].toMap();
    ASSERT_GE(entry.value("differenceCount").toInt(), 1);
    QQuickItem* row = findItem(root.get(), "matchRow_Near");
    ASSERT_NE(row, nullptr);
    // Searched inside the row and not from the root, because the part names carry no recipe name,
    // unlike the row's own name.
    EXPECT_EQ(findItem(row, "comparisonPercent")->property("text").toString(), entry.value("percentText").toString());
    EXPECT_TRUE(entry.value("percentText").toString().endsWith("%"));
    // The photo's value on the left, the recipe's on the right.
    const QVariantMap difference = entry.value("differences").toList().value(0).toMap();
    EXPECT_EQ(difference.value("leftValue").toString(), "+3");
    EXPECT_EQ(difference.value("rightValue").toString(), "+1");

    // The count line opens the differences; a second click closes them.
    QQuickItem* differences = findItem(row, "differences");
    EXPECT_FALSE(differences->isVisible());
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(row, "countLine")));
    // The model holds the id of the open row at once; the view is rendered again before its
    // visibility is checked.
    EXPECT_EQ(panel.expandedMatchID(), entry.value("recipeID").toString());
    harness.render(root.get(), QSize(300, 400));
    EXPECT_TRUE(differences->isVisible());
    // The position of the count line is computed anew, since the opened differences may have
    // changed the layout.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(row, "countLine")));
    EXPECT_EQ(panel.expandedMatchID(), "");

    // The cover selects the match's recipe.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(row, "comparisonCover")));
    EXPECT_EQ(root->property("selectedName").toString(), "Near");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
