// The shipped zarid as a user meets it: started from a shell or by the
// desktop, its controls found by what a screen reader hears (their
// accessible names over AT-SPI), pointer and keys sent through the X server,
// and every result read where the user's data lives: the folder's sidecar,
// the written photos, the backend's rows. A failed step saves a screenshot
// beside the test's output.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>

#include <csignal>
#include <fstream>

#include "camera/SimulatedFujifilmCamera.hpp"
#include "e2e/CameraSocketServer.hpp"
#include "backend/BackendPayloads.hpp"
#include "backend/RecipePhotoValidator.hpp"
#include "e2e/Desktop.hpp"
#include "e2e/JourneySupport.hpp"
#include "metadata/ImageMetadata.hpp"
#include "metadata/SpecData.hpp"
#include "recipes/views/PhotoMismatchTexts.hpp"
#include "recipes/views/RecipeEditorFields.hpp"
#include "support/BackendTestServer.hpp"
#include "support/TestSupport.hpp"

namespace zarid::e2e {
namespace {

// The journeys share one desktop, one backend and the user's home; each
// goes on from where the one before it left the user.
using Journey = ::testing::Test;

// The user's pictures: four photos from the camera.
fs::path pictures() { return desktop->home() / "Pictures" / "Trip"; }

// The user's photos in name order.
fs::path photoAt(int index) {
    std::vector<fs::path> jpegs;
    for (const auto& e : fs::directory_iterator(pictures()))
        if (e.path().extension() == ".JPG") jpegs.push_back(e.path());
    std::sort(jpegs.begin(), jpegs.end());
    return jpegs.at(size_t(index));
}

// A new own recipe with the in-camera settings of `photo`, as the recipe
// editor makes one from a photo; nothing for a photo without them.
std::optional<Recipe> recipeFrom(const fs::path& photo, const std::string& name) {
    const auto metadata = ImageMetadata::read(photo);
    if (!metadata || !metadata->fujifilm) return std::nullopt;
    RecipeEditorForm form;
    form.name = name;
    form.visibility = RecipeVisibility::personal;
    RecipeEditor::applyFujifilmPrefill(form.fujifilm, *metadata->fujifilm);
    return RecipeEditor::buildRecipe(form, CameraBrand::fujifilm, Uuid::random(), std::nullopt);
}

// Saves the signed-up user's own recipe on the backend as the recipe editor
// saves one; false when that failed.
bool saveOwnRecipe(const Recipe& recipe) {
    const auto signIn = desktop->backend()
                            .postJson("/auth/v1/token?grant_type=password", {{"email", email}, {"password", kPassword}})
                            .json();
    if (!signIn.contains("access_token") || !signIn.contains("user")) return false;
    const auto user = Uuid::parse(signIn["user"]["id"].get<std::string>());
    if (!user) return false;
    const auto body = nlohmann::json::parse(UpsertCustomRecipeParams(recipe, *user).toJson().dump());
    return desktop->backend()
               .postJson("/rest/v1/rpc/upsert_custom_recipe", body, signIn["access_token"].get<std::string>())
               .status / 100 == 2;
}

// Signs up through the sign-in screen, quits with Ctrl+Q; the next start
// opens signed in (the session is in the unlocked keyring) on the folder
// given as its argument, with nothing selected; a rating given just before
// Ctrl+Q is kept.
TEST_F(Journey, SignUpQuitAndRelaunchSignedInOnAFolder) {
    copySamples(pictures(), 4);
    {
        Zarid zarid(*desktop);
        zarid.start({});
        ASSERT_TRUE(zarid.find("Sign Up", Role::any, 60000)) << "no sign-in screen";
        ASSERT_TRUE(zarid.click("Sign Up"));
        email = "mara." + std::to_string(QCoreApplication::applicationPid()) + "@example.com";
        ASSERT_TRUE(fill(zarid, "Display name", "Mara Okafor"));
        ASSERT_TRUE(fill(zarid, "Email", QString::fromStdString(email)));
        ASSERT_TRUE(fill(zarid, "Password", kPassword));
        ASSERT_TRUE(zarid.click("Create Account", Role::pushButton));
        ASSERT_TRUE(zarid.find("Profile settings", Role::any, 30000)) << "not signed in after signing up";
        EXPECT_EQ(desktop->backend().sql("select display_name from profiles p join auth.users u on u.id = p.id where u.email = '" +
                                         email + "'"),
                  "Mara Okafor");
        desktop->key("ctrl+q");
        EXPECT_EQ(zarid.waitForExit(30000), 0);
    }
    Zarid zarid(*desktop);
    zarid.start({str(pictures())});
    ASSERT_TRUE(zarid.find("Profile settings", Role::any, 60000)) << "the second start is not signed in";
    EXPECT_FALSE(zarid.findIf([](const Found& f) { return f.name == "Email" && isField(f); }, 100));
    ASSERT_TRUE(openLibrary(zarid));
    for (const auto& e : fs::directory_iterator(pictures()))
        if (e.path().extension() == ".JPG") {
            const auto c = cell(zarid, e.path());
            ASSERT_TRUE(c) << e.path().filename();
            EXPECT_FALSE(c->has(State::selected)) << e.path().filename();
        }
    // A rating given just before File > Quit is on disk once the process has ended.
    desktop->click(cell(zarid, photoAt(0))->centre());
    desktop->key("2");
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
    EXPECT_EQ(recorded(photoAt(0)).rating, 2);
}



// A second `zarid <photo>` selects it in the running window's library; rating and
// flag keys land in the sidecar; Return opens the editor, where a slider
// drag and a crop-handle drag become the photo's pending edit (and the
// slider's reset action, performed over AT-SPI, undoes its drag); Apply into
// "edited" writes a JPEG that decodes, differs from its source and keeps its
// EXIF. Then the Recipes tab, where a favourite reaches the backend.
TEST_F(Journey, RateEditApplyAndFavourite) {
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    Zarid zarid(*desktop);
    zarid.start({str(pictures())});
    const fs::path photo = photoAt(2);
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(cell(zarid, photo));

    // The desktop opens the photo with zarid: the running window selects it
    // in the library, which stays on screen; the editor does not open.
    QString said;
    EXPECT_EQ(zarid.startAgain({str(photo)}, &said), 0) << said.toStdString();
    ASSERT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(photo.filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
    })) << "the photo given to the second start is not selected";
    EXPECT_FALSE(zarid.find("Light", Role::any, 2000)) << "the photo given to the second start opened the editor";
    EXPECT_TRUE(zarid.findIf([](const Found& f) {
        return f.name == "Library" && f.role == unsigned(Role::pageTab) && f.has(State::selected);
    }, 1000)) << "the library did not stay on screen";

    // The keyboard: a click on the selected cell gives the window the keys.
    desktop->click(cell(zarid, photo)->centre());
    desktop->key("3");
    desktop->key("p");
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(photo);
        return r.rating == 3 && r.flag == "pick";
    })) << "rating " << recorded(photo).rating << " flag " << recorded(photo).flag;

    // The filter popover (on a desktop with a session bus, as every
    // desktop has): picks only hides the others, a second click shows them.
    // A screen reader lists just the photos shown, each once.
    // In both layouts, after each change of the filter, a screen reader
    // lists exactly the photos shown.
    const QPoint first = cell(zarid, photoAt(0))->centre();
    const QPoint home = cell(zarid, photo)->centre();
    auto listed = [&] { return listedPhotos(zarid); };
    QStringList all;
    for (const auto& e : fs::directory_iterator(pictures()))
        if (e.path().extension() == ".JPG") all << str(e.path().filename());
    all.sort();
    ASSERT_TRUE(zarid.click("Filters"));
    ASSERT_TRUE(zarid.click("Filter by pick")) << "the filter popover did not open";
    EXPECT_TRUE(zarid.findIf([&](const Found& f) { return f.name == str(photo.filename()) && f.centre() == first; }))
        << "the pick is not the first photo shown";
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList{str(photo.filename())}; }))
        << "listed: " << listed().join(", ").toStdString();
    ASSERT_TRUE(zarid.click("Filter by pick"));
    EXPECT_TRUE(zarid.findIf([&](const Found& f) { return f.name == str(photo.filename()) && f.centre() == home; }))
        << "the others did not come back";
    EXPECT_TRUE(waitUntil([&] { return listed() == all; })) << "listed: " << listed().join(", ").toStdString();
    desktop->key("Escape");
    EXPECT_TRUE(zarid.gone("Filter by pick"));
    ASSERT_TRUE(zarid.click("Justified view"));
    EXPECT_TRUE(waitUntil([&] { return listed() == all; })) << "justified, listed: " << listed().join(", ").toStdString();
    ASSERT_TRUE(zarid.click("Filters"));
    ASSERT_TRUE(zarid.click("Filter by pick"));
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList{str(photo.filename())}; }))
        << "justified, listed: " << listed().join(", ").toStdString();
    desktop->key("Escape");
    EXPECT_TRUE(zarid.gone("Filter by pick"));
    ASSERT_TRUE(zarid.click("Grid view"));
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList{str(photo.filename())}; }))
        << "grid after justified, listed: " << listed().join(", ").toStdString();
    ASSERT_TRUE(zarid.click("Filters"));
    ASSERT_TRUE(zarid.click("Filter by pick"));
    desktop->key("Escape");
    EXPECT_TRUE(zarid.gone("Filter by pick"));
    EXPECT_TRUE(waitUntil([&] { return listed() == all; })) << "listed: " << listed().join(", ").toStdString();
    desktop->click(cell(zarid, photo)->centre());

    // Return opens the editor on the photo.
    desktop->key("Return");
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    ASSERT_TRUE(zarid.click("Light"));
    // Every slider is announced as "Slider"; a screen reader tells them
    // apart by the reset action each offers.
    const auto exposure = zarid.findIf([](const Found& f) {
        return f.role == unsigned(Role::slider) && f.name == "Slider" &&
               desktop->atspi().actions(f.node).contains("Reset Exposure");
    });
    ASSERT_TRUE(exposure) << "no slider offers Reset Exposure";
    const QRect track = exposure->extents;
    const auto dragExposure = [&] {
        desktop->drag(track.center(), track.center() + QPoint(track.width() / 5, 0));
        return waitUntil([&] {
            const Recorded r = recorded(photo);
            return r.edit && r.edit->levels.exposure > 0.05;
        });
    };
    EXPECT_TRUE(dragExposure()) << "no pending exposure in the sidecar";
    // The action, as a screen reader performs it, springs the exposure back.
    EXPECT_TRUE(desktop->atspi().doAction(exposure->node, "Reset Exposure"));
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(photo);
        return !r.edit || r.edit->levels.exposure == 0;
    })) << "Reset Exposure left the exposure in the sidecar";
    EXPECT_TRUE(dragExposure()) << "no pending exposure in the sidecar after the reset";

    ASSERT_TRUE(zarid.click("Crop"));
    const auto area = zarid.find("Crop area");
    ASSERT_TRUE(area) << "no crop area";
    const QRect crop = area->extents;
    const double widthBefore = recorded(photo).edit ? recorded(photo).edit->crop.cropPixels.width() : 0;
    desktop->drag(crop.topLeft() + QPoint(2, 2), crop.topLeft() + QPoint(crop.width() / 4, crop.height() / 4));
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(photo);
        return r.edit && r.edit->crop.cropPixels.width() > 0 && r.edit->crop.cropPixels.minX() > 0 &&
               r.edit->crop.cropPixels.width() < r.edit->crop.sourceWidth;
    })) << "the crop drag is not in the sidecar (width before " << widthBefore << ")";
    EXPECT_GT(recorded(photo).edit->levels.exposure, 0.05) << "the crop lost the exposure";

    // Apply into "edited": the written photo. The dialog's card is of the
    // window's translucent material: in its empty parts (right of the title,
    // left of Cancel) the photo under it shows through, blurred.
    const QImage under = screen();
    ASSERT_TRUE(zarid.click("Apply pending edits"));
    const auto card = zarid.find("Apply Edits dialog, 1 image");
    ASSERT_TRUE(card) << "no apply dialog";
    const QImage over = screen();
    const QRect c = card->extents;
    QRect empty(c.left() + 140, c.top() + 20, 150, 30);
    if (const QRect footer(c.left() + 20, c.bottom() - 48, 100, 24); detail(under, footer) > detail(under, empty))
        empty = footer;
    const double sharp = detail(under, empty);
    ASSERT_GT(sharp, 5) << "nothing sharp under the card to blur";
    EXPECT_LT(detail(over, empty), sharp / 40) << "the card does not blur the photo under it";
    ASSERT_TRUE(zarid.click("Save to edited folder"));
    ASSERT_TRUE(zarid.click("Apply", Role::pushButton));
    // The result: an alert that says so, to acknowledge.
    EXPECT_TRUE(zarid.find("Apply complete", Role::any, 60000)) << "no result alert";
    EXPECT_TRUE(zarid.find("Applied 1 of 1 images.", Role::any, 1000));
    ASSERT_TRUE(zarid.click("OK", Role::pushButton, 60000));
    const fs::path written = pictures() / "edited" / photo.filename();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(written) && !recorded(photo).edit; }, 60000))
        << "nothing written to " << written;
    QImage source(str(photo));
    QImage result(str(written));
    ASSERT_FALSE(result.isNull()) << "the written JPEG does not decode";
    EXPECT_LT(result.width(), source.width());
    EXPECT_NE(result.convertToFormat(QImage::Format_RGB32).scaled(64, 64),
              source.convertToFormat(QImage::Format_RGB32).scaled(64, 64));
    const auto before = ImageMetadata::read(photo);
    const auto after = ImageMetadata::read(written);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->cameraModel, before->cameraModel);
    EXPECT_EQ(after->dateTaken, before->dateTaken);
    ASSERT_TRUE(after->fujifilm.has_value()) << "the maker note's film settings are gone";
    EXPECT_EQ(after->fujifilm->filmSimulation, before->fujifilm->filmSimulation);

    // Overwrite originals: the photo's visible thumbnails show its new
    // pixels at once, in the gallery (applied from the library) and in the
    // filmstrip (applied from the editor).
    auto overwrite = [&] {
        if (!zarid.click("Apply pending edits")) return false;
        if (!zarid.click("Overwrite originals")) return false;
        if (!zarid.click("Apply", Role::pushButton)) return false;
        if (!zarid.find("Apply complete", Role::any, 60000)) return false;
        return zarid.click("OK", Role::pushButton, 60000);
    };
    auto turned = [&] {
        desktop->key("ctrl+r");
        return waitUntil([&] {
            const Recorded r = recorded(photo);
            return r.edit && r.edit->crop.rotation90 == 1;
        });
    };
    std::string probe;
    ASSERT_TRUE(turned()) << "Ctrl+R left no pending turn";
    desktop->key("Escape");
    ASSERT_TRUE(cell(zarid, photo));
    QImage was = shownPicture(photo);
    ASSERT_TRUE(overwrite()) << "the overwrite apply from the library did not finish";
    ASSERT_TRUE(waitUntil([&] { return !recorded(photo).edit && shownPicture(photo).height() > shownPicture(photo).width(); }))
        << "the original was not turned";
    QImage now = shownPicture(photo);
    desktop->xdotool({"mousemove", "0", "0"});
    EXPECT_TRUE(waitUntil([&] { return shows(cell(zarid, photo)->extents, now, was, false, &probe); }, 15000))
        << "the gallery's cell does not show the new picture: " << probe;
    desktop->click(cell(zarid, photo)->centre());
    desktop->key("Return");
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    ASSERT_TRUE(turned()) << "Ctrl+R left no pending turn in the editor";
    was = now;
    ASSERT_TRUE(overwrite()) << "the overwrite apply from the editor did not finish";
    ASSERT_TRUE(waitUntil([&] { return !recorded(photo).edit && shownPicture(photo).width() > shownPicture(photo).height(); }))
        << "the original was not turned again";
    now = shownPicture(photo);
    desktop->xdotool({"mousemove", "0", "0"});
    EXPECT_TRUE(waitUntil([&] {
        const auto strip = cell(zarid, photo, 1000); // the filmstrip's cell: the gallery is not shown
        return strip && shows(strip->extents, now, was, true, &probe);
    }, 15000)) << "the filmstrip's cell does not show the new picture: " << probe;

    // The Recipes tab: a favourite is a row on the backend.
    ASSERT_TRUE(zarid.click("Recipes", Role::pageTab, 30000));
    const auto favourite = zarid.findIf([](const Found& f) {
        return f.name.startsWith("Add ") && f.name.endsWith(" to favourites");
    }, 30000);
    ASSERT_TRUE(favourite) << "no recipe to favourite";
    const QString recipe = favourite->name.mid(4, favourite->name.size() - 4 - int(strlen(" to favourites")));
    desktop->click(favourite->centre());
    EXPECT_TRUE(zarid.find("Remove " + recipe + " from favourites"));
    EXPECT_TRUE(waitUntil([&] {
        return desktop->backend().sql("select count(*) from favorites f join recipes r on r.id = f.recipe_id "
                                      "join auth.users u on u.id = f.user_id where u.email = '" + email +
                                      "' and r.name = '" + recipe.toStdString() + "'") == "1";
    })) << "no favourite row for " << recipe.toStdString();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// The user's own published recipe with a photo (made on the backend, as the
// editor saves one) shows on their public profile, reached from its card's
// author on My Recipes: a card of the browser's grid with the photo as its
// cover, seen in the screen's pixels.
TEST_F(Journey, OwnRecipeWithAPhotoShowsOnTheOwnPublicProfile) {
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    auto& backend = desktop->backend();
    const std::string user = backend.sql("select id from auth.users where email = '" + email + "'");
    ASSERT_FALSE(user.empty());
    const std::string recipe = backend.sql(
        "insert into public.recipes (name, slug, camera_brand, visibility, user_id) values "
        "('Harbour Blue', 'harbour-blue', 'fujifilm', 'published', '" + user + "') returning id");
    ASSERT_FALSE(recipe.empty());
    backend.sql("insert into public.fujifilm_settings (recipe_id, film_simulation, white_balance, dynamic_range) "
                "values ('" + recipe + "', 'Classic Chrome', 'Auto', 'DR100')");
    backend.sql("insert into public.recipe_photos (recipe_id, file_name) values ('" + recipe + "', 'cover.jpg')");
    // A photo of one colour that nothing else on the screen has.
    const QColor sky(40, 170, 220);
    const fs::path stored = fs::path(backend.storageDir()) / "recipe-photos" / recipe / "cover.jpg";
    fs::create_directories(stored.parent_path());
    QImage photo(600, 900, QImage::Format_RGB32);
    photo.fill(sky);
    ASSERT_TRUE(photo.save(str(stored), "JPEG", 95));

    Zarid zarid(*desktop);
    zarid.start({});
    ASSERT_TRUE(zarid.click("Recipes", Role::pageTab, 60000));
    ASSERT_TRUE(zarid.click("My Recipes", Role::pageTab));
    ASSERT_TRUE(zarid.click("View Mara Okafor's profile", Role::any, 30000)) << "no own card with its author";
    ASSERT_TRUE(zarid.findIf([](const Found& f) { return f.name.startsWith("Stats. Recipes created: "); }, 30000))
        << "the own profile did not load";
    // The pointer off the cards: no hover brightening.
    desktop->xdotool({"mousemove", "2", "400"});
    // The recipe's card: the cover under its favourite button.
    const auto favourite = zarid.find("Add Harbour Blue to favourites", Role::any, 20000);
    ASSERT_TRUE(favourite) << "no card of the recipe on the profile";
    const auto cover = zarid.findIf([&](const Found& f) {
        return f.name == "Recipe photo" && f.extents.contains(favourite->centre());
    });
    ASSERT_TRUE(cover) << "the card has no cover";
    const QRect r = cover->extents;
    const QPoint at(r.x() + r.width() / 2, r.y() + r.height() * 2 / 5);
    QColor seen;
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = desktop->grab();
        if (shot.isNull() || !shot.rect().contains(at)) return false;
        seen = shot.pixelColor(at);
        return near(seen, sky, 14);
    })) << "the card's cover at " << at.x() << "," << at.y() << " is " << seen.name().toStdString();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// The control of a recipe editor row (the chip or a stepper button), found
// under the row a screen reader names after the setting.
std::optional<Found> rowControl(Zarid& zarid, const QString& setting, const std::function<bool(const Found&)>& test) {
    std::optional<Found> control;
    waitUntil([&] {
        for (const Found& row : desktop->atspi().findAll(*zarid.root(), [&](const Found& f) {
                 return f.name == setting && f.role != unsigned(Role::label);
             }))
            for (const Found& f : desktop->atspi().walk(row.node))
                if (test(f)) {
                    control = f;
                    return true;
                }
        return false;
    });
    return control;
}
// Turns the mouse wheel over the sheet's column at the control that `test`
// finds until the control stands inside the sheet (its columns scroll).
std::optional<Found> scrolledIntoSheet(Zarid& zarid, const std::function<bool(const Found&)>& test) {
    const auto cancel = zarid.find("Cancel", Role::pushButton);
    if (!cancel) return std::nullopt;
    // The sheet is 680 high; its columns end some 40 above its foot.
    const int bottom = cancel->centre().y() + 600;
    std::optional<QRect> before;
    for (int turn = 0; turn < 40; ++turn) {
        const auto found = zarid.findIf(test);
        // In the sheet, or as far as the column scrolls.
        if (!found || found->extents.bottom() < bottom || (before && *before == found->extents)) return found;
        before = found->extents;
        desktop->xdotool({"mousemove", QString::number(found->centre().x()), QString::number(cancel->centre().y() + 300)});
        desktop->xdotool({"click", "5"});
        QThread::msleep(300);
    }
    return std::nullopt;
}
std::optional<Found> chipOf(Zarid& zarid, const QString& setting, const QString& shown = {}) {
    return rowControl(zarid, setting, [&](const Found& f) {
        return f.role == unsigned(Role::pushButton) && (shown.isEmpty() || f.name == shown);
    });
}

// New Recipe as a user makes one: the Film Simulation chip opens its
// options over the rows below and a click picks Velvia; Dynamic Range and
// Noise Reduction are set to the photo's; the photo comes from the library
// picker, passes the check against the recipe and uploads; Save writes the
// recipe with its film simulation and its photo row.
TEST_F(Journey, NewRecipeWithAFilmSimulationPickedByPointerAndAPhoto) {
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    Zarid zarid(*desktop);
    zarid.start({str(pictures())});
    ASSERT_TRUE(zarid.find("Recipes", Role::pageTab, 60000));
    zarid.focusWindow();
    ASSERT_TRUE(zarid.click("Recipes", Role::pageTab));
    ASSERT_TRUE(zarid.click("My Recipes", Role::pageTab));
    ASSERT_TRUE(zarid.click("New Recipe", Role::pushButton, 30000));
    ASSERT_TRUE(fill(zarid, "Recipe name", "Velvia Morning")) << zarid.dump().toStdString();

    // The options stand over the rows below the chip; the click lands on Velvia.
    const auto film = chipOf(zarid, "Film Simulation");
    ASSERT_TRUE(film) << zarid.dump().toStdString();
    desktop->click(film->centre());
    const auto velvia = zarid.find("Velvia", Role::pushButton);
    ASSERT_TRUE(velvia) << "the film simulations did not open";
    EXPECT_GT(velvia->centre().y(), film->extents.bottom()) << "the options are not under the chip";
    desktop->click(velvia->centre());
    ASSERT_TRUE(chipOf(zarid, "Film Simulation", "Velvia")) << "Velvia was not picked";

    ASSERT_TRUE(scrolledIntoSheet(zarid, [](const Found& f) { return f.name == "Dynamic Range" && f.role != unsigned(Role::label); }));
    const auto range = chipOf(zarid, "Dynamic Range");
    ASSERT_TRUE(range);
    desktop->click(range->centre());
    ASSERT_TRUE(zarid.click("DR100", Role::pushButton)) << "the dynamic ranges did not open";
    ASSERT_TRUE(chipOf(zarid, "Dynamic Range", "DR100"));

    // Noise Reduction, further down the column, from -4 to the photo's 0.
    ASSERT_TRUE(scrolledIntoSheet(zarid, [](const Found& f) { return f.name == "Noise Reduction" && f.role != unsigned(Role::label); }))
        << "the Noise Reduction row is out of reach";
    for (int value = -3; value <= 0; ++value) {
        const auto increase = rowControl(zarid, "Noise Reduction", [](const Found& f) { return f.name == "Increase"; });
        ASSERT_TRUE(increase) << zarid.dump().toStdString();
        desktop->click(increase->centre());
        const QString shown = value == 0 ? "+0" : QString::number(value);
        ASSERT_TRUE(rowControl(zarid, "Noise Reduction", [&](const Found& f) { return f.name == shown; }))
            << "noise reduction does not read " << shown.toStdString();
    }

    // The photo from the library: its folder, then the photo, then "Add 1 photo".
    const fs::path photo = pictures() / "X-E2S-FS-Velvia.JPG";
    ASSERT_TRUE(fs::exists(photo));
    const auto add = scrolledIntoSheet(zarid, [](const Found& f) { return f.name == "Add photos from Library"; });
    ASSERT_TRUE(add) << "no add tile";
    desktop->click(add->centre());
    const auto folder = zarid.findIf([](const Found& f) { return f.name.startsWith("Open folder Trip"); });
    ASSERT_TRUE(folder) << "no folder in the picker";
    desktop->click(folder->centre());
    ASSERT_TRUE(zarid.click("Select " + str(photo.filename()), Role::pushButton, 30000)) << "the photo is not listed";
    ASSERT_TRUE(zarid.click("Add 1 photo", Role::pushButton));
    EXPECT_TRUE(zarid.find("Cover photo, 1 of 1", Role::any, 60000))
        << "the photo was not attached: " << zarid.dump().toStdString();

    const auto save = zarid.findIf([](const Found& f) {
        return f.name == "Save" && f.role == unsigned(Role::pushButton) && f.has(State::enabled);
    }, 30000);
    ASSERT_TRUE(save) << "Save stays off";
    desktop->click(save->centre());
    EXPECT_TRUE(zarid.gone("Recipe name", Role::any, 30000)) << "the sheet did not close";

    const std::string recipe = "(select r.id from recipes r join auth.users u on u.id = r.user_id where u.email = '" +
                               email + "' and r.name = 'Velvia Morning')";
    EXPECT_TRUE(waitUntil([&] {
        return desktop->backend().sql("select film_simulation from fujifilm_settings where recipe_id = " + recipe) ==
               "Velvia";
    })) << "no Velvia recipe on the backend";
    EXPECT_EQ(desktop->backend().sql("select dynamic_range || ' ' || noise_reduction from fujifilm_settings where recipe_id = " +
                                     recipe),
              "DR100 0");
    EXPECT_EQ(desktop->backend().sql("select count(*) from recipe_photos where recipe_id = " + recipe), "1");
    EXPECT_EQ(desktop->backend().sql("select visibility from recipes where id = " + recipe), "published");
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// The library's and the editor's commands, by pointer and keys: Return on
// a PNG raises "Can't edit this file"; ? shows the shortcut reference and
// Escape hides it; the justified layout; Ctrl+R in the editor turns the
// photo (in the sidecar); a subfolder from the sidebar; Ctrl+/ opens the
// help window.
TEST_F(Journey, LibraryAndEditorCommands) {
    QImage scan(60, 40, QImage::Format_RGB32);
    scan.fill(Qt::darkCyan);
    ASSERT_TRUE(scan.save(str(pictures() / "Scan.png"), "PNG"));
    fs::create_directories(pictures() / "Rome");
    fs::copy_file(photoAt(0), pictures() / "Rome" / "DSCF0001.JPG");
    fs::permissions(pictures() / "Rome" / "DSCF0001.JPG", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);

    // An own recipe made from one photo's settings (the store loads it at
    // the start), and a photo whose settings differ from it.
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    const std::string name = "Yellow Filter " + std::to_string(QCoreApplication::applicationPid());
    std::optional<Recipe> recipe;
    fs::path matching, differing;
    for (int i : {1, 3, 0}) {
        const auto made = recipeFrom(photoAt(i), name);
        if (made && !RecipePhotoValidator::validate(*ImageMetadata::read(photoAt(i)), *made)) {
            recipe = made;
            matching = photoAt(i);
            break;
        }
        std::printf("note: a recipe made from %s refuses it\n", photoAt(i).filename().c_str());
    }
    ASSERT_TRUE(recipe) << "no sample photo gives a recipe that takes it";
    std::optional<RecipePhotoValidator::Failure> refusal;
    for (int i : {0, 3, 1}) {
        if (photoAt(i) == matching) continue;
        refusal = RecipePhotoValidator::validate(*ImageMetadata::read(photoAt(i)), *recipe);
        if (refusal) {
            differing = photoAt(i);
            break;
        }
    }
    ASSERT_TRUE(refusal) << "every sample photo has the recipe's settings";
    ASSERT_TRUE(saveOwnRecipe(*recipe)) << "the own recipe was not saved";

    Zarid zarid(*desktop);
    zarid.start({str(pictures())});
    ASSERT_TRUE(openLibrary(zarid));

    // "Add to Recipe…" for two photos: the one with the recipe's settings is
    // attached (a row on the backend), the other is named with its reason.
    desktop->click(cell(zarid, matching)->centre());
    desktop->clickWith(cell(zarid, differing)->centre(), 1, {"ctrl"});
    ASSERT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(differing.filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
    })) << "the Ctrl+click did not add the photo to the selection";
    desktop->clickWith(cell(zarid, matching)->centre(), 3);
    ASSERT_TRUE(zarid.click("Add 2 Photos to Recipe\u2026")) << "no Add to Recipe in the cell's menu";
    ASSERT_TRUE(zarid.click(QString::fromStdString(recipe->name) + " (0/10)")) << "the own recipe is not offered";
    EXPECT_TRUE(zarid.find("1 photo couldn't be added", Role::any, 30000)) << "no refusal";
    const QString reason = QString::fromStdString(PhotoMismatchTexts::reasonText(*refusal));
    EXPECT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(differing.filename()) && f.role != unsigned(Role::listItem);
    }, 1000)) << "the refused photo is not named";
    EXPECT_TRUE(zarid.find(reason, Role::any, 1000)) << "no reason: " << reason.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return desktop->backend().sql("select camera_model from recipe_photos where recipe_id = '" +
                                      recipe->id.toString() + "'") == ImageMetadata::read(matching)->cameraModel;
    })) << "no photo row on the backend for " << matching.filename();
    EXPECT_EQ(desktop->backend().sql("select count(*) from recipe_photos where recipe_id = '" + recipe->id.toString() + "'"),
              "1");
    ASSERT_TRUE(zarid.click("Got it", Role::pushButton));
    EXPECT_TRUE(zarid.gone("1 photo couldn't be added"));

    const auto png = cell(zarid, pictures() / "Scan.png");
    ASSERT_TRUE(png);
    desktop->click(png->centre());
    desktop->key("Return");
    EXPECT_TRUE(zarid.find("Can't edit this file")) << "no alert for a PNG";
    ASSERT_TRUE(zarid.click("OK", Role::pushButton));

    desktop->key("question");
    EXPECT_TRUE(zarid.find("Keyboard Shortcuts Reference")) << "no shortcut reference";
    desktop->key("Escape");
    EXPECT_TRUE(zarid.gone("Keyboard Shortcuts Reference"));

    ASSERT_TRUE(zarid.click("Justified view"));
    EXPECT_TRUE(waitUntil([&] {
        const auto b = zarid.find("Justified view", Role::any, 1000);
        return b && desktop->atspi().description(b->node) == "selected";
    })) << "the justified layout is not on";
    ASSERT_TRUE(zarid.click("Grid view"));

    // ↓ moves one row of the grid: with the largest thumbnails the photos
    // take more than one row; the cell under the clicked one is selected.
    auto photoCells = [&] {
        return desktop->atspi().findAll(*zarid.root(), [](const Found& f) {
            return f.role == unsigned(Role::listItem) && (f.name.endsWith(".JPG") || f.name.endsWith(".png"));
        });
    };
    const auto before = photoCells();
    ASSERT_FALSE(before.empty());
    const int smallWidth = before.front().extents.width();
    for (int i = 0; i < 4; ++i) desktop->key("ctrl+equal");
    std::optional<Found> top, below;
    EXPECT_TRUE(waitUntil([&] {
        top.reset();
        below.reset();
        const auto cells = photoCells();
        if (cells.empty() || cells.front().extents.width() < smallWidth * 3 / 2) return false; // not zoomed yet
        for (const Found& a : cells)
            for (const Found& b : cells)
                if (std::abs(a.centre().x() - b.centre().x()) <= 2 && b.centre().y() > a.centre().y() &&
                    (!top || b.centre().y() - a.centre().y() < below->centre().y() - top->centre().y())) {
                    top = a;
                    below = b;
                }
        return top.has_value();
    })) << "no two rows of photos";
    if (top) {
        desktop->click(top->centre());
        ASSERT_TRUE(zarid.findIf([&](const Found& f) { return f.name == top->name && f.has(State::selected); }));
        desktop->key("Down");
        EXPECT_TRUE(zarid.findIf([&](const Found& f) {
            return f.name == below->name && f.role == unsigned(Role::listItem) && f.has(State::selected);
        })) << "Down did not select " << below->name.toStdString() << ", the photo under " << top->name.toStdString();
    }
    for (int i = 0; i < 4; ++i) desktop->key("ctrl+minus");

    const fs::path photo = photoAt(3);
    const auto c = cell(zarid, photo);
    ASSERT_TRUE(c);
    desktop->click(c->centre());
    desktop->key("Return");
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    desktop->key("ctrl+r");
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(photo);
        return r.edit && r.edit->crop.rotation90 == 1;
    })) << "Ctrl+R did not turn the photo";
    desktop->key("Escape");

    ASSERT_TRUE(zarid.click("Rome", Role::pushButton));
    EXPECT_TRUE(cell(zarid, pictures() / "Rome" / "DSCF0001.JPG")) << "the subfolder did not open";

    desktop->key("ctrl+slash");
    EXPECT_TRUE(waitUntil([&] {
        return !desktop->xdotool({"search", "--onlyvisible", "--name", "^zarid Help$"}).trimmed().isEmpty();
    })) << "no help window";
    zarid.terminate();
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// A rating made 0.2 s before SIGTERM is in the sidecar.
TEST_F(Journey, SigtermKeepsARatingMadeJustBefore) {
    Zarid zarid(*desktop);
    const fs::path photo = photoAt(1);
    zarid.start({str(pictures())});
    ASSERT_TRUE(openLibrary(zarid));
    const auto c = cell(zarid, photo);
    ASSERT_TRUE(c);
    desktop->click(c->centre());
    ASSERT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(photo.filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
    }));
    desktop->key("5");
    QThread::msleep(200);
    zarid.terminate();
    zarid.waitForExit(15000);
    EXPECT_EQ(recorded(photo).rating, 5);
}


// Signed out, "Sign in with Google" opens the browser (a stand-in xdg-open
// that follows the provider's redirect as a browser would and opens the
// callback link with zarid, as the desktop does through zarid.desktop); that
// second start hands the link to the running window, which signs in.
TEST_F(Journey, SignOutThenWebSignInThroughTheBrowser) {
    const fs::path opener = desktop->bin() / "xdg-open";
    {
        std::ofstream out(opener);
        out << "#!/bin/sh\n"
               "callback=$(curl -s -o /dev/null -w '%{redirect_url}' \"$1\")\n"
               "echo \"$callback\" >> \"$(dirname \"$0\")/opened\"\n"
               "exec '" ZARID_BINARY "' \"$callback\"\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    Zarid zarid(*desktop);
    zarid.start({});
    ASSERT_TRUE(zarid.click("Profile settings", Role::any, 60000));
    // "Add Camera" lays the camera picker over the account card: the part of
    // the card left showing above the picker goes blurred and dark; Escape
    // takes the picker away and leaves the card sharp again.
    const auto heading = zarid.find("Account", Role::heading);
    ASSERT_TRUE(heading) << "no account sheet";
    const QRect band(heading->extents.center().x() - 280, heading->extents.bottom() + 30, 560, 100);
    const QImage open = screen();
    const double sharp = detail(open, band);
    ASSERT_GT(sharp, 1) << "nothing sharp at the top of the account card";
    ASSERT_TRUE(zarid.click("Add Camera", Role::pushButton));
    ASSERT_TRUE(zarid.find("Add Camera", Role::heading)) << "no camera picker";
    // The scrim alone would leave 0.55 of the detail.
    EXPECT_TRUE(waitUntil([&] { return detail(screen(), band) < sharp * 0.4; }, 5000))
        << "the account card is not blurred under the picker (" << sharp << " → "
        << detail(screen(), band) << ")";
    zarid.focusWindow();
    desktop->key("Escape");
    EXPECT_TRUE(waitUntil([&] { return detail(screen(), band) > sharp * 0.9; }, 5000))
        << "Escape did not leave the account card";
    ASSERT_TRUE(zarid.click("Sign Out", Role::pushButton));
    ASSERT_TRUE(zarid.click("Sign in with Google", Role::pushButton, 30000));
    EXPECT_TRUE(zarid.find("Profile settings", Role::any, 30000))
        << "not signed in; the browser opened: " << (fs::exists(desktop->bin() / "opened") ? test::readFile(desktop->bin() / "opened") : std::string("nothing"));
    EXPECT_NE(desktop->backend().sql("select count(*) from auth.users where email like '%google%'"), "0");
    zarid.focusWindow();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}


// What a first start's argument opens: a photo's folder with the photo
// selected, not the editor; a missing photo its folder with nothing selected. (Which
// arguments count is the launch-argument rules' table in tests/app/shell.)
TEST_F(Journey, WhatTheLaunchArgumentOpens) {
    {
        Zarid zarid(*desktop);
        zarid.start({str(photoAt(0))});
        ASSERT_TRUE(openLibrary(zarid));
        EXPECT_TRUE(zarid.findIf([&](const Found& f) {
            return f.name == str(photoAt(0).filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
        })) << "the photo given at start is not selected";
        EXPECT_FALSE(zarid.find("Light", Role::any, 2000)) << "the photo given at start opened the editor";
        zarid.focusWindow();
        desktop->key("ctrl+q");
        EXPECT_EQ(zarid.waitForExit(30000), 0);
    }
    Zarid zarid(*desktop);
    zarid.start({str(pictures() / "IMG_9999.JPG")});
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(cell(zarid, photoAt(3))) << "a missing photo did not open its folder";
    EXPECT_FALSE(zarid.findIf([](const Found& f) { return f.role == unsigned(Role::listItem) && f.has(State::selected); }, 1000))
        << "a missing photo selected something";
    zarid.focusWindow();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// Another user's recipe with a colour temperature and a highlight between a
// camera's steps, sent to the camera from its detail: the dialog says which
// settings the camera cannot take and nothing reaches the camera. The camera
// is a simulated X100VI behind a fake libusb preloaded into zarid.
TEST_F(Journey, SendToCameraRefusesARecipeTheCameraCannotTake) {
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    desktop->backend().sql(
        "with r as (insert into public.recipes (id, name, slug, description, camera_brand, visibility, user_id, "
        "min_compat_level, favorite_count) values (md5('zarid-e2e:odd-steps')::uuid, 'Odd Steps', 'odd-steps', "
        "'Between the steps.', 'fujifilm', 'published', '5eed0000-0000-4000-8000-000000000002', 1, 9999) "
        "on conflict (id) do nothing returning id) "
        "insert into public.fujifilm_settings (recipe_id, film_simulation, grain_effect, grain_size, "
        "color_chrome_effect, color_chrome_fx_blue, white_balance, wb_shift_red, wb_shift_blue, dynamic_range, "
        "highlight, shadow, color, sharpness, noise_reduction, clarity) select id, 'Classic Chrome', 'Weak', 'Small', "
        "'Off', 'Off', '5505K', 2, -4, 'DR200', 1.3, -1, 2, 0, -2, 0 from r");

    test::SimulatedFujifilmCamera camera(SpecData::fujifilmPTP());
    camera.setSlotName(3, "OLD FAVOURITE");
    CameraSocketServer server(camera);
    ASSERT_TRUE(server.start(desktop->root() / "camera.sock"));
    qputenv("ZARID_FAKE_CAMERA_SOCKET", QByteArray::fromStdString((desktop->root() / "camera.sock").string()));
    qputenv("LD_PRELOAD", ZARID_FAKE_USB_CAMERA);
    Zarid zarid(*desktop);
    zarid.start({});
    qunsetenv("LD_PRELOAD");
    qunsetenv("ZARID_FAKE_CAMERA_SOCKET");

    ASSERT_TRUE(zarid.click("Recipes", Role::pageTab, 60000));
    const auto favourite = zarid.findIf([](const Found& f) {
        return f.name == "Add Odd Steps to favourites" || f.name == "Remove Odd Steps from favourites";
    }, 30000);
    ASSERT_TRUE(favourite) << "the recipe is not in the catalogue";
    desktop->click(favourite->centre() - QPoint(0, 150));
    ASSERT_TRUE(zarid.click("Upload Odd Steps to FUJIFILM X100VI", Role::any, 30000))
        << "no enabled Upload to Camera in the detail";
    // The dialog read the slot names from the camera.
    ASSERT_TRUE(zarid.findIf([](const Found& f) {
        return f.name == "Slot C3" && desktop->atspi().description(f.node) == "OLD FAVOURITE";
    }, 30000)) << "the slot names were not read";
    ASSERT_TRUE(zarid.click("Slot C3"));
    const auto slotsBefore = camera.slotContents();
    camera.clearTranscript();
    ASSERT_TRUE(zarid.click("Upload", Role::pushButton));
    const QString reason = "White Balance \"5505K\" falls between this camera's steps of 10 K. Highlight \"+1.3\" "
                           "falls between this camera's steps of 0.5. Nothing was written to the camera.";
    EXPECT_TRUE(zarid.find(reason, Role::any, 20000)) << "the dialog does not show why";
    QThread::msleep(500);
    EXPECT_TRUE(camera.transcript().empty()) << "the camera was spoken to: " << camera.transcript().front();
    EXPECT_EQ(camera.slotContents(), slotsBefore);
    EXPECT_TRUE(camera.violations().empty());

    ASSERT_TRUE(zarid.click("Cancel", Role::pushButton));
    EXPECT_TRUE(zarid.gone("Upload", Role::pushButton));
    zarid.focusWindow();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
    server.stop();
}

// A card of a photo that matches a community recipe exactly, exported
// through the save dialog into the shown folder under its default name: a
// 2160 × 2700 file whose left margin carries the recipe's name (Layout 1
// prints it there, turned; without a caption the margin is bare), the toast
// names the file and its "Show in Library" selects it in the grid. Then the
// same photo in a Polaroid frame, named in the dialog's file name field.
TEST_F(Journey, ExportACaptionedCardAndAFramedPhoto) {
    ASSERT_FALSE(email.empty()) << "needs the signed-up user";
    const fs::path folder = desktop->home() / "Pictures" / "Cards";
    fs::create_directories(folder);
    const fs::path photo = folder / "DSCF7001.JPG";
    fs::copy_file(fs::path(ZARID_SAMPLES_DIR) / "fujifilm" / "X-S10-FS-CLASSIC_NEG.JPG", photo,
                  fs::copy_options::overwrite_existing);
    fs::permissions(photo, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    // A community recipe with exactly this photo's in-camera settings.
    desktop->backend().sql(
        "with r as (insert into public.recipes (id, name, slug, description, camera_brand, visibility, user_id, "
        "min_compat_level, favorite_count) values ('e2e00000-0000-4000-8000-000000000047', 'Canal Light', "
        "app_private.slug_of('Canal Light'), 'Classic Neg. as the camera made it.', 'fujifilm', 'published', "
        "'5eed0000-0000-4000-8000-000000000001', 4, 0) on conflict (id) do nothing returning id) "
        "insert into public.fujifilm_settings (recipe_id, film_simulation, grain_effect, grain_size, "
        "color_chrome_effect, color_chrome_fx_blue, white_balance, wb_shift_red, wb_shift_blue, dynamic_range, "
        "highlight, shadow, color, sharpness, noise_reduction, clarity) select id, 'Classic Neg.', 'Off', null, "
        "'Off', 'Off', 'Auto', 0, 0, 'DR-Auto', 0, 0, 0, 0, 0, 0 from r");

    Zarid zarid(*desktop);
    zarid.start({str(folder)});
    ASSERT_TRUE(openLibrary(zarid));
    const auto c = cell(zarid, photo);
    ASSERT_TRUE(c);
    desktop->click(c->centre(), 2);
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";

    // The Templates panel, on its first card (Layout 1).
    ASSERT_TRUE(zarid.click("Templates", Role::pushButton));
    ASSERT_TRUE(zarid.findIf([](const Found& f) { return f.name.startsWith("Template 1 of ") && f.has(State::selected); }));
    desktop->screenshot("card-with-caption");

    // Export: the save dialog opens on the photo's folder with the default
    // name; from its file name field Tab, Tab reaches its accept button.
    const QString cardName = "DSCF7001_post_layout1.jpg";
    ASSERT_TRUE(zarid.click("Export", Role::pushButton));
    const auto nameField = zarid.findIf([&](const Found& f) {
        return isField(f) && desktop->atspi().text(f.node) == cardName;
    });
    ASSERT_TRUE(nameField) << "no save dialog with the default name\n" << zarid.dump().toStdString();
    desktop->screenshot("export-dialog");
    desktop->click(nameField->centre());
    desktop->key("Tab");
    desktop->key("Tab");
    desktop->key("space");
    const fs::path card = folder / cardName.toStdString();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(card) && !QImage(str(card)).isNull(); }, 30000)) << "no card written";
    const QImage written(str(card));
    EXPECT_EQ(written.size(), QSize(2160, 2700));
    // Layout 1 turns the recipe's name in the left margin: x 56 … 94, y 868 … 1235
    // of the 1080 × 1350 card, at twice the size in the file. On the white
    // theme the margin is white unless the name is printed there.
    int inked = 0;
    for (int y = 1736; y < 2470; y += 2)
        for (int x = 112; x < 188; ++x)
            if (qGray(written.pixel(x, y)) < 128) ++inked;
    EXPECT_GT(inked, 200) << "no recipe name in the card's margin";

    // The toast names the file; Show in Library selects it in the grid. The
    // toast goes five seconds after it shows unless the pointer rests on it,
    // and a look through the accessible tree of a loaded machine can take
    // that long: the pointer goes onto its link as soon as it is found.
    const auto show = zarid.find("Show " + cardName + " in Library", Role::any, 10000);
    ASSERT_TRUE(show) << "no toast";
    desktop->xdotool({"mousemove", QString::number(show->centre().x()), QString::number(show->centre().y())});
    ASSERT_TRUE(zarid.find("Saved " + cardName, Role::any, 10000)) << "the toast did not stay under the pointer";
    desktop->screenshot("export-toast");
    desktop->click(show->centre());
    EXPECT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == cardName && f.role == unsigned(Role::listItem) && f.has(State::selected);
    })) << "the exported card is not selected in the library";
    EXPECT_TRUE(zarid.gone("Saved " + cardName, Role::any, 5000));

    // The photo in a Polaroid frame, under a name typed into the dialog.
    desktop->click(cell(zarid, photo)->centre(), 2);
    ASSERT_TRUE(zarid.click("Border", Role::pushButton, 30000));
    ASSERT_TRUE(zarid.click("Polaroid frame"));
    ASSERT_TRUE(zarid.click("Export", Role::pushButton));
    const auto frameField = zarid.findIf([&](const Found& f) {
        return isField(f) && desktop->atspi().text(f.node) == "DSCF7001_border.jpg";
    });
    ASSERT_TRUE(frameField) << "no save dialog with the border name";
    desktop->click(frameField->centre());
    desktop->key("ctrl+a");
    desktop->type("Framed");
    desktop->key("Tab");
    desktop->key("Tab");
    desktop->key("space");
    const fs::path framed = folder / "Framed.jpg";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(framed) && !QImage(str(framed)).isNull(); }, 30000))
        << "no framed photo written; the folder holds: " << [&] {
               std::string names;
               for (const auto& e : fs::directory_iterator(folder)) names += e.path().filename().string() + " ";
               return names;
           }();
    const QImage source(str(photo));
    const QImage frame(str(framed));
    EXPECT_GT(frame.width(), source.width());
    EXPECT_GT(frame.height() - source.height(), frame.width() - source.width()) << "a Polaroid's bottom edge is deeper";
    // The frame is the palette's white: the corners are white, the middle is the photo.
    EXPECT_GT(qGray(frame.pixel(2, 2)), 240);
    EXPECT_GT(qGray(frame.pixel(frame.width() - 3, frame.height() - 3)), 240);
    EXPECT_TRUE(zarid.find("Saved Framed.jpg", Role::any, 10000)) << "no toast for the framed photo";
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

} // namespace
} // namespace zarid::e2e

int main(int argc, char** argv) {
    // The camera catalogues the metadata reader needs.
    if (qEnvironmentVariableIsEmpty("ZARID_RESOURCES_DIR")) qputenv("ZARID_RESOURCES_DIR", ZARID_RESOURCES_DIR);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zarid::e2e::Desktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "e2e: the desktop did not start: %s\n", qPrintable(desktop.error()));
        desktop.stop();
        return 1;
    }
    zarid::e2e::desktop = &desktop;
    const int status = RUN_ALL_TESTS();
    desktop.stop();
    return status;
}
