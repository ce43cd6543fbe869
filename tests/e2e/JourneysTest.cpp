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

#include "e2e/Desktop.hpp"
#include "library/ImageFlag.hpp"
#include "library/SidecarFile.hpp"
#include "metadata/ImageMetadata.hpp"
#include "support/BackendTestServer.hpp"
#include "support/TestSupport.hpp"

namespace zarid::e2e {
namespace {

Desktop* desktop = nullptr;

QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

// A few real camera photos copied into the user's pictures.
fs::path copySamples(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path samples = fs::path(ZARID_SAMPLES_DIR) / "fujifilm";
    std::vector<fs::path> jpegs;
    for (const auto& e : fs::directory_iterator(samples))
        if (e.path().extension() == ".JPG") jpegs.push_back(e.path());
    std::sort(jpegs.begin(), jpegs.end());
    for (int i = 0; i < count && i < int(jpegs.size()); ++i) {
        fs::copy_file(jpegs[size_t(i)], folder / jpegs[size_t(i)].filename(), fs::copy_options::overwrite_existing);
        fs::permissions(folder / jpegs[size_t(i)].filename(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
    }
    return folder;
}

// The journeys share one desktop, one backend and the user's home; each
// goes on from where the one before it left the user.
using Journey = ::testing::Test;

// What the folder's sidecar says of one photo.
struct Recorded {
    int rating = 0;
    std::string flag;
    std::optional<PendingEdit> edit;
};
Recorded recorded(const fs::path& photo) {
    Recorded out;
    const auto read = SidecarFile::read(photo.parent_path());
    if (read.status != SidecarFile::ReadResult::Status::loaded) return out;
    const std::string name = photo.filename().string();
    if (auto it = read.metadata.images.find(name); it != read.metadata.images.end()) {
        out.rating = int(it->second.rating);
        if (it->second.flag) out.flag = imageFlagText(*it->second.flag);
    }
    if (auto it = read.metadata.pendingEdits.find(name); it != read.metadata.pendingEdits.end()) out.edit = it->second;
    return out;
}

bool isField(const Found& f) {
    return f.role == unsigned(Role::text) || f.role == unsigned(Role::entry) || f.role == unsigned(Role::passwordText);
}

// The gallery's cell of a photo (a list item named after its file).
std::optional<Found> cell(Zarid& zarid, const fs::path& photo, int ms = 20000) {
    const QString name = str(photo.filename());
    return zarid.findIf([&](const Found& f) { return f.name == name && f.role == unsigned(Role::listItem); }, ms);
}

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

// Types into the field named `name` after clicking it.
bool fill(Zarid& zarid, const QString& name, const QString& text) {
    const auto field = zarid.findIf([&](const Found& f) {
        return isField(f) && (f.name == name || (f.role == unsigned(Role::passwordText) &&
                                                 desktop->atspi().description(f.node) == name));
    });
    if (!field) return false;
    desktop->click(field->centre());
    desktop->type(text);
    return true;
}

std::string email;

// The Library tab of the toolbar, chosen unless it is already; the window
// has the keyboard (with no window manager, nothing else gives it).
bool openLibrary(Zarid& zarid, int ms = 60000) {
    const auto tab = zarid.find("Library", Role::pageTab, ms);
    if (!tab) return false;
    zarid.focusWindow();
    if (!tab->has(State::selected)) desktop->click(tab->centre());
    return zarid.findIf([](const Found& f) { return f.name == "Library" && f.role == unsigned(Role::pageTab) && f.has(State::selected); })
        .has_value();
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
        ASSERT_TRUE(fill(zarid, "Password", "secret-pass-42"));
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



// A second `zarid <photo>` selects it in the running window; rating and
// flag keys land in the sidecar; Return opens the editor, where a slider
// drag and a crop-handle drag become the photo's pending edit; Apply into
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
    // and shows it in the editor; Escape goes back to the library.
    QString said;
    EXPECT_EQ(zarid.startAgain({str(photo)}, &said), 0) << said.toStdString();
    ASSERT_TRUE(zarid.find("Light", Role::any)) << "the photo did not open in the editor";
    desktop->key("Escape");
    ASSERT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(photo.filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
    })) << "the photo given to the second start is not selected";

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
    const QPoint first = cell(zarid, photoAt(0))->centre();
    const QPoint home = cell(zarid, photo)->centre();
    auto listed = [&] {
        QStringList names;
        for (const Found& f : desktop->atspi().findAll(*zarid.root(), [](const Found& f) {
                 return f.role == unsigned(Role::listItem) && f.name.endsWith(".JPG");
             }))
            names << f.name;
        names.sort();
        return names;
    };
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
    desktop->click(cell(zarid, photo)->centre());

    // Return opens the editor on the photo.
    desktop->key("Return");
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    ASSERT_TRUE(zarid.click("Light"));
    const auto exposure = zarid.find("Exposure", Role::slider);
    ASSERT_TRUE(exposure) << "no exposure slider";
    const QRect track = exposure->extents;
    desktop->drag(track.center(), track.center() + QPoint(track.width() / 5, 0));
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(photo);
        return r.edit && r.edit->levels.exposure > 0.05;
    })) << "no pending exposure in the sidecar";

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

    // Apply into "edited": the written photo.
    ASSERT_TRUE(zarid.click("Apply pending edits"));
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

    Zarid zarid(*desktop);
    zarid.start({str(pictures())});
    ASSERT_TRUE(openLibrary(zarid));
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
// selected; a missing photo its folder with nothing selected. (Which
// arguments count is the launch-argument rules' table in tests/app/shell.)
TEST_F(Journey, WhatTheLaunchArgumentOpens) {
    {
        Zarid zarid(*desktop);
        zarid.start({str(photoAt(0))});
        ASSERT_TRUE(openLibrary(zarid));
        EXPECT_TRUE(zarid.findIf([&](const Found& f) {
            return f.name == str(photoAt(0).filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
        })) << "the photo given at start is not selected";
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

    // The toast names the file; Show in Library selects it in the grid.
    ASSERT_TRUE(zarid.find("Saved " + cardName, Role::any, 10000)) << "no toast";
    desktop->screenshot("export-toast");
    ASSERT_TRUE(zarid.click("Show " + cardName + " in Library"));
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
