// Journeys across folders, photos and screens: what belongs to one folder,
// one photo or one screen ends with it, and no write lands on a photo the
// user did not mean. Each is checked where the harm would land: the bytes of
// the originals, the entries of a folder's sidecar, the photo a key acts on,
// the pixels on the screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <fstream>
#include <map>

#include "apply/BatchProgressLog.hpp"
#include "core/FileStamp.hpp"
#include "e2e/JourneySupport.hpp"
#include "editor/EditedFileWriter.hpp"
#include "library/DirectoryMetadata.hpp"
#include "library/ImageFlag.hpp"
#include "library/SidecarFile.hpp"
#include "support/TestSupport.hpp"

namespace zarid::e2e::lifetime {
namespace {

using LifetimeJourney = ::testing::Test;

// A camera photo put into `folder` under `name`, writable as a card's files are.
fs::path place(const fs::path& folder, const std::string& name, const char* sample) {
    fs::create_directories(folder);
    const fs::path to = folder / name;
    fs::copy_file(fs::path(ZARID_SAMPLES_DIR) / "fujifilm" / sample, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    return to;
}

std::int64_t hashOf(const fs::path& file) { return SidecarFile::hashBytes(test::readFile(file)); }

// A pending edit of `photo` as the editor stores one: the whole frame, the
// exposure moved to `exposure`.
PendingEdit exposed(const fs::path& photo, double exposure) {
    const QSize size = shownPicture(photo).size();
    PendingEdit edit;
    edit.crop = CropState::forPhoto(size.width(), size.height());
    edit.levels.exposure = exposure;
    edit.lastModified = Date::now();
    return edit;
}

void writeSidecar(const fs::path& folder, const DirectoryMetadata& metadata) {
    ASSERT_FALSE(SidecarFile::write(folder, encodeDirectoryMetadata(metadata))) << folder;
}

// The window signed in: the user the first journey signed up, or, when this
// journey runs alone, a user of its own signed up now.
bool signedIn(Zarid& zarid) {
    const auto seen = zarid.findIf([](const Found& f) { return f.name == "Profile settings" || f.name == "Sign Up"; },
                                   60000);
    if (!seen) return false;
    if (seen->name == "Profile settings") return true;
    if (!zarid.click("Sign Up")) return false;
    const std::string address = "lifetime." + std::to_string(QCoreApplication::applicationPid()) + "@example.com";
    if (!fill(zarid, "Display name", "Ines Lifetime") || !fill(zarid, "Email", QString::fromStdString(address)) ||
        !fill(zarid, "Password", kPassword) || !zarid.click("Create Account", Role::pushButton))
        return false;
    return zarid.find("Profile settings", Role::any, 30000).has_value();
}

// Opens a folder by its row in the sidebar; `shown` is a photo only it holds.
bool openFolder(Zarid& zarid, const QString& name, const fs::path& shown) {
    return zarid.click(name, Role::pushButton) && cell(zarid, shown).has_value();
}

// Waits for the end of an apply and acknowledges its result.
bool acknowledgeApply(Zarid& zarid) {
    const auto result = zarid.findIf([](const Found& f) {
        return f.name == "Apply complete" || f.name.startsWith("Apply finished with");
    }, 60000);
    return result && zarid.click("OK", Role::pushButton);
}

// The mean difference of grey (0 … 255) between two screens over `area`.
double difference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    long n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
            ++n;
        }
    return n ? sum / double(n) : 0;
}

// Two folders side by side, each with a DSCF0001.JPG of its own: Harbour,
// where an overwrite apply of three photos was cut short after the first
// (its sidecar's batch record and its progress log say so), and Market, whose
// two photos wait with pending edits. A photo clicked after its folder was
// chosen in the sidebar opens with Return. Leaving the editor and opening the
// other folder leaves the editor nothing to show, and its stars do not rate
// that folder's DSCF0001.JPG. The interrupted apply is offered in Harbour,
// whenever Harbour is opened, never over Market; its Resume writes Harbour's
// originals and leaves Market's as they were.
TEST_F(LifetimeJourney, EachFolderKeepsItsOwnPhotosApplyAndEditor) {
    const fs::path root = desktop->home() / "Pictures" / "Lifetime";
    const fs::path harbour = root / "Harbour", market = root / "Market";
    const fs::path a1 = place(harbour, "DSCF0001.JPG", "X-T50-FS-ACROS+RED.JPG");
    const fs::path a2 = place(harbour, "DSCF0002.JPG", "X-T50-FS-REALA_ACE.JPG");
    const fs::path a3 = place(harbour, "DSCF0003.JPG", "X-T50-Clarity+5.JPG");
    const fs::path b1 = place(market, "DSCF0001.JPG", "X-E2S-FS-Velvia.JPG");
    const fs::path b5 = place(market, "DSCF0005.JPG", "X-T50-DR-400.JPG");
    DirectoryMetadata cut;
    cut.version = DirectoryMetadata::kCurrentVersion;
    cut.pendingEdits["DSCF0002.JPG"] = exposed(a2, 1.5);
    cut.pendingEdits["DSCF0003.JPG"] = exposed(a3, 1.5);
    cut.batchInProgress = BatchState{Date::now(), ApplyMode::overwrite(), 3, harbour};
    writeSidecar(harbour, cut);
    BatchProgressLog(harbour).append({"DSCF0001.JPG", true, Date::now(), std::nullopt});
    DirectoryMetadata waiting;
    waiting.version = DirectoryMetadata::kCurrentVersion;
    waiting.pendingEdits["DSCF0001.JPG"] = exposed(b1, -1.5);
    waiting.pendingEdits["DSCF0005.JPG"] = exposed(b5, -1.5);
    writeSidecar(market, waiting);
    std::map<fs::path, std::int64_t> before;
    for (const fs::path& p : {a2, a3, b1, b5}) before[p] = hashOf(p);

    Zarid zarid(*desktop);
    zarid.start({str(root)});
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    // The editor as it is with nothing selected: "No image selected".
    ASSERT_TRUE(zarid.click("Editor", Role::pageTab, 60000));
    QThread::msleep(500);
    const QImage nothingSelected = desktop->grab();
    ASSERT_TRUE(openLibrary(zarid));

    // Market from the sidebar, a click on its DSCF0001.JPG, Return: the editor.
    ASSERT_TRUE(openFolder(zarid, "Market", b5)) << "Market did not open";
    EXPECT_FALSE(zarid.find("Previous Apply was interrupted", Role::any, 1500)) << "a prompt over Market";
    desktop->click(cell(zarid, b1)->centre());
    desktop->key("Return");
    const bool opened = zarid.find("Light", Role::any, 10000).has_value();
    EXPECT_TRUE(opened) << "Return after a click on a photo did not open it in the editor";
    EXPECT_FALSE(zarid.find("Folder name", Role::any, 200)) << "Return opened the folder's rename field";
    if (!opened) {
        desktop->key("Escape");
        desktop->click(cell(zarid, b1)->centre(), 2);
        ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    }
    // The middle of the canvas, left of the Info panel and above the canvas's tools.
    auto panel = zarid.find("Pick", Role::pushButton, 2000);
    if (!panel && zarid.click("Info", Role::pushButton)) panel = zarid.find("Pick", Role::pushButton);
    const auto tools = zarid.find("Zoom level");
    ASSERT_TRUE(panel && tools) << "no Info panel or no canvas tools in the editor";
    const QRect around(QPoint(20, 100), QPoint(panel->extents.left() - 40, tools->extents.top() - 20));
    const QRect canvas = around.adjusted(around.width() / 4, around.height() / 4, -around.width() / 4, -around.height() / 4);
    QImage editingMarket;
    ASSERT_TRUE(waitUntil([&] {
        editingMarket = desktop->grab();
        return detail(editingMarket, canvas) > 2;
    }, 10000)) << "the editor does not show Market's DSCF0001.JPG";
    desktop->key("Escape");
    ASSERT_TRUE(zarid.findIf([](const Found& f) {
        return f.name == "Library" && f.role == unsigned(Role::pageTab) && f.has(State::selected);
    })) << "Escape did not leave the editor";

    // Harbour: its interrupted apply is offered; Ignore keeps it for later.
    ASSERT_TRUE(openFolder(zarid, "Harbour", a3)) << "Harbour did not open";
    const bool offered = zarid.find("Previous Apply was interrupted", Role::any, 5000).has_value();
    EXPECT_TRUE(offered) << "opening Harbour did not offer its interrupted apply";
    if (offered) {
        EXPECT_TRUE(zarid.findIf([](const Found& f) { return f.name.startsWith("1 of 3 images were applied."); }, 1000))
            << "the prompt does not count Harbour's run";
        ASSERT_TRUE(zarid.click("Ignore", Role::pushButton));
        EXPECT_TRUE(zarid.gone("Previous Apply was interrupted"));
    }

    // The Editor tab with nothing selected in Harbour.
    ASSERT_TRUE(zarid.click("Editor", Role::pageTab));
    double toNothing = 0, toMarket = 0;
    EXPECT_TRUE(waitUntil([&] {
        const QImage now = desktop->grab();
        toNothing = difference(nothingSelected, now, canvas);
        toMarket = difference(editingMarket, now, canvas);
        return toNothing < 2;
    }, 5000)) << "the canvas does not show \"No image selected\": a mean difference in grey of " << toNothing
              << " to it, of " << toMarket << " to Market's DSCF0001.JPG";
    // The fifth star of the Info panel, where the editor shows one.
    auto star = zarid.find("Rate 5 stars", Role::any, 2000);
    if (!star && zarid.click("Info", Role::pushButton, 1000)) star = zarid.find("Rate 5 stars", Role::any, 2000);
    if (star && star->has(State::enabled)) desktop->click(star->centre());
    QThread::msleep(1000);
    EXPECT_EQ(recorded(a1).rating, 0) << "a star in the editor rated Harbour's DSCF0001.JPG";

    // Market again: no prompt over it, and its originals stay as they were
    // whatever is answered (Resume, the answer that would harm them, is given).
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(openFolder(zarid, "Market", b5)) << "Market did not open again";
    const bool misplaced = zarid.find("Previous Apply was interrupted", Role::any, 3000).has_value();
    EXPECT_FALSE(misplaced) << "Harbour's interrupted apply was offered over Market";
    if (misplaced) {
        ASSERT_TRUE(zarid.click("Resume", Role::pushButton));
        acknowledgeApply(zarid);
    }
    EXPECT_EQ(hashOf(b1), before[b1]) << "Market's DSCF0001.JPG was overwritten";
    EXPECT_EQ(hashOf(b5), before[b5]) << "Market's DSCF0005.JPG was overwritten";
    EXPECT_TRUE(recorded(b1).edit && recorded(b5).edit) << "Market's pending edits are gone";

    // Harbour again: offered again; Resume writes the two photos left.
    ASSERT_TRUE(openFolder(zarid, "Harbour", a3)) << "Harbour did not open again";
    ASSERT_TRUE(zarid.find("Previous Apply was interrupted", Role::any, 5000))
        << "opening Harbour again did not offer its interrupted apply";
    ASSERT_TRUE(zarid.click("Resume", Role::pushButton));
    ASSERT_TRUE(acknowledgeApply(zarid)) << "the resumed apply did not finish";
    EXPECT_TRUE(waitUntil([&] { return hashOf(a2) != before[a2] && hashOf(a3) != before[a3]; }))
        << "Resume did not write Harbour's photos";
    EXPECT_EQ(hashOf(b1), before[b1]) << "Harbour's Resume wrote Market's DSCF0001.JPG";
    EXPECT_EQ(hashOf(b5), before[b5]) << "Harbour's Resume wrote Market's DSCF0005.JPG";
    EXPECT_TRUE(waitUntil([&] {
        const auto read = SidecarFile::read(harbour);
        return read.status == SidecarFile::ReadResult::Status::absent ||
               (read.status == SidecarFile::ReadResult::Status::loaded && !read.metadata.batchInProgress);
    })) << "Harbour's sidecar still records the run";
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// Drags the handle of the slider named `name` from the middle of its track
// by `fraction` of the track's width.
bool nudge(Zarid& zarid, const QString& name, double fraction) {
    // Every slider is announced as "Slider"; the reset action it offers
    // tells which row it is.
    const auto find = [&](int ms) {
        return zarid.findIf(
            [&](const Found& f) {
                return f.role == unsigned(Role::slider) && desktop->atspi().actions(f.node).contains("Reset " + name);
            },
            ms);
    };
    auto slider = find(3000);
    if (!slider && zarid.click("Light")) slider = find(20000);
    if (!slider) return false;
    const QRect track = slider->extents;
    desktop->drag(track.center(), track.center() + QPoint(int(track.width() * fraction), 0));
    return true;
}

// A photo's context menu, then its entry `name`.
bool choose(Zarid& zarid, const fs::path& photo, const QString& name) {
    const auto c = cell(zarid, photo);
    if (!c) return false;
    desktop->clickWith(c->centre(), 3);
    return zarid.click(name, Role::menuItem, 5000);
}

// Quay and Mill, side by side, each with a DSCF0001.JPG of its own. In Quay,
// DSCF0001.JPG is brightened in the editor; DSCF0002.JPG's edit (darker) is
// copied and pasted onto it in the library; reopened, DSCF0001.JPG is edited
// from the pasted edit: a nudge of Contrast keeps the pasted exposure. Then
// DSCF0001.JPG, rated, rejected and edited, is deleted from a shell and
// Mill's DSCF0001.JPG duplicated into Quay: the newcomer has none of the
// entries left under its name. Last, with the preview panel hidden, Rename
// from a photo's menu either shows a field that renames it or leaves nothing
// pending: the arrow, rating and flag keys still reach the photos.
TEST_F(LifetimeJourney, EditsAndEntriesStayWithTheirPhoto) {
    const fs::path root = desktop->home() / "Pictures" / "Docks";
    const fs::path quay = root / "Quay", mill = root / "Mill";
    const fs::path q1 = place(quay, "DSCF0001.JPG", "X-S10-FS-CLASSIC_NEG.JPG");
    const fs::path q2 = place(quay, "DSCF0002.JPG", "X-S10-Clarity-5.JPG");
    const fs::path m1 = place(mill, "DSCF0001.JPG", "X-E2S-FS-MONOCHROME+YELLOW.JPG");
    const fs::path m4 = place(mill, "DSCF0004.JPG", "X-E2S-Automodus.JPG");
    DirectoryMetadata darker;
    darker.version = DirectoryMetadata::kCurrentVersion;
    darker.pendingEdits["DSCF0002.JPG"] = exposed(q2, -1.1);
    writeSidecar(quay, darker);

    Zarid zarid(*desktop);
    zarid.start({str(root)});
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(openFolder(zarid, "Quay", q2)) << "Quay did not open";

    // DSCF0001.JPG brightened in the editor.
    desktop->click(cell(zarid, q1)->centre(), 2);
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    ASSERT_TRUE(zarid.click("Light"));
    ASSERT_TRUE(nudge(zarid, "Exposure", 0.2)) << "no exposure slider";
    ASSERT_TRUE(waitUntil([&] {
        const Recorded r = recorded(q1);
        return r.edit && r.edit->levels.exposure > 0.05;
    })) << "no pending exposure for DSCF0001.JPG";
    const double brightened = recorded(q1).edit->levels.exposure;
    desktop->key("Escape");
    ASSERT_TRUE(cell(zarid, q2));

    // DSCF0002.JPG's edit pasted onto DSCF0001.JPG, then DSCF0001.JPG reopened.
    ASSERT_TRUE(choose(zarid, q2, "Copy Edits")) << "no Copy Edits";
    ASSERT_TRUE(choose(zarid, q1, "Paste Edits")) << "no Paste Edits";
    ASSERT_TRUE(waitUntil([&] {
        const Recorded r = recorded(q1);
        return r.edit && std::abs(r.edit->levels.exposure + 1.1) < 0.005;
    })) << "the pasted exposure is not in the sidecar";
    desktop->click(cell(zarid, q1)->centre(), 2);
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    ASSERT_TRUE(nudge(zarid, "Contrast", 0.1)) << "no contrast slider";
    ASSERT_TRUE(waitUntil([&] {
        const Recorded r = recorded(q1);
        return r.edit && std::abs(r.edit->levels.contrast) > 0.5;
    })) << "the contrast nudge is not in the sidecar";
    EXPECT_NEAR(recorded(q1).edit->levels.exposure, -1.1, 0.005)
        << "the nudge stored the exposure from before the paste (" << brightened << ")";
    desktop->key("Escape");

    // DSCF0001.JPG rated, rejected, deleted from a shell; Mill's duplicated into Quay.
    desktop->click(cell(zarid, q1)->centre());
    desktop->key("5");
    desktop->key("x");
    ASSERT_TRUE(waitUntil([&] {
        const Recorded r = recorded(q1);
        return r.rating == 5 && r.flag == "reject";
    })) << "the rating and the flag of DSCF0001.JPG are not in the sidecar";
    fs::remove(q1);
    ASSERT_TRUE(openFolder(zarid, "Mill", m4)) << "Mill did not open";
    ASSERT_TRUE(choose(zarid, m1, "Duplicate to\u2026")) << "no Duplicate to…";
    ASSERT_TRUE(zarid.click("Quay", Role::menuItem)) << "Quay is not offered";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(q1) && hashOf(q1) == hashOf(m1); })) << "no duplicate in Quay";
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(q1);
        return r.rating == 0 && r.flag.empty() && !r.edit;
    }, 5000)) << "the duplicate took the entries left under its name: rating " << recorded(q1).rating << ", flag "
              << recorded(q1).flag << (recorded(q1).edit ? ", a pending edit" : "");

    // Rename with the preview panel hidden; then the keys on Mill's photos.
    ASSERT_TRUE(zarid.click("Toggle preview panel"));
    desktop->click(cell(zarid, m4)->centre());
    const fs::path renamed = mill / "DSCF0009.JPG";
    if (choose(zarid, m4, "Rename")) {
        if (zarid.find("Photo name", Role::any, 2000)) {
            desktop->type("DSCF0009");
            desktop->key("Return");
            EXPECT_TRUE(waitUntil([&] { return fs::exists(renamed) && !fs::exists(m4); }, 5000))
                << "the rename field did not rename the photo";
        }
    } else {
        desktop->key("Escape");
    }
    desktop->key("Left");
    desktop->key("3");
    desktop->key("p");
    EXPECT_TRUE(waitUntil([&] {
        const Recorded r = recorded(m1);
        return r.rating == 3 && r.flag == "pick";
    }, 5000)) << "after Rename the keys did not reach DSCF0001.JPG: rating " << recorded(m1).rating << ", flag "
              << recorded(m1).flag;
    ASSERT_TRUE(zarid.click("Toggle preview panel"));
    desktop->key("Escape");
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// Pier, where an overwrite apply of four photos was cut short after it wrote
// DSCF0001.JPG (the sidecar's batch record and the progress log say so; the
// photo holds its edit and its pending edit is still there), and Dock. The
// prompt is ignored; DSCF0004.JPG goes to the Trash and DSCF0001.JPG, already
// written, takes its name. Moving a photo out of Pier is refused while the
// apply waits, with an alert that says to resume or discard it. Back in Pier,
// Resume writes the two photos left, each once, and never the renamed one
// again: the result counts three of three and the sidecar keeps no edit.
TEST_F(LifetimeJourney, ResumeWritesEachPhotoOnceWhateverItsName) {
    const fs::path root = desktop->home() / "Pictures" / "Wharf";
    const fs::path pier = root / "Pier", dock = root / "Dock";
    const fs::path p1 = place(pier, "DSCF0001.JPG", "X-T50-DR-400.JPG");
    const fs::path p2 = place(pier, "DSCF0002.JPG", "X-T50-DR-Auto.JPG");
    const fs::path p3 = place(pier, "DSCF0003.JPG", "X-T50-Sharpness-4.JPG");
    const fs::path p4 = place(pier, "DSCF0004.JPG", "X-T50-Saturation-4.JPG");
    const fs::path d1 = place(dock, "DSCF0010.JPG", "X-T50-CC-off-weak.JPG");
    DirectoryMetadata cut;
    cut.version = DirectoryMetadata::kCurrentVersion;
    for (const fs::path& p : {p1, p2, p3, p4}) cut.pendingEdits[p.filename().string()] = exposed(p, 1.2);
    cut.batchInProgress = BatchState{Date::now(), ApplyMode::overwrite(), 4, pier};
    writeSidecar(pier, cut);
    // DSCF0001.JPG as the run left it: its render renamed over it (a file of
    // the same size in pixels), its success logged with both files and the
    // edit's time as the sidecar keeps it.
    const auto original = fileStamp(p1);
    const fs::path staged = place(pier, ".DSCF0001.JPG.staged", "X-T50-NoiseReduction+4.JPG");
    fs::rename(staged, p1);
    const auto written = fileStamp(p1);
    const auto edit = recorded(p1).edit;
    ASSERT_TRUE(original && written && edit);
    BatchProgressLog(pier).append(
        {"DSCF0001.JPG", true, Date::now(), std::nullopt, original, written, edit->lastModified});
    const std::int64_t writtenHash = hashOf(p1);
    std::map<fs::path, std::int64_t> before;
    for (const fs::path& p : {p2, p3}) before[p] = hashOf(p);

    Zarid zarid(*desktop);
    zarid.start({str(root)});
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    ASSERT_TRUE(openLibrary(zarid));

    // Pier: the prompt counts the photo written; Ignore.
    ASSERT_TRUE(openFolder(zarid, "Pier", p3)) << "Pier did not open";
    ASSERT_TRUE(zarid.find("Previous Apply was interrupted", Role::any, 10000)) << "no prompt over Pier";
    EXPECT_TRUE(zarid.findIf([](const Found& f) { return f.name.startsWith("1 of 4 images were applied."); }, 1000))
        << "the prompt does not count Pier's run";
    ASSERT_TRUE(zarid.click("Ignore", Role::pushButton));
    ASSERT_TRUE(zarid.gone("Previous Apply was interrupted"));

    // DSCF0004.JPG to the Trash; DSCF0001.JPG renamed DSCF0004.
    desktop->click(cell(zarid, p4)->centre());
    ASSERT_TRUE(choose(zarid, p4, "Move to Trash")) << "no Move to Trash";
    // The confirmation's button, below its title (the preview panel has one of that name too).
    const auto asked = zarid.find("Delete Images", Role::any, 10000);
    ASSERT_TRUE(asked) << "no confirmation of the Trash";
    const auto confirm = zarid.findIf([&](const Found& f) {
        return f.name == "Move to Trash" && f.role == unsigned(Role::pushButton) &&
               f.extents.top() > asked->extents.bottom();
    });
    ASSERT_TRUE(confirm) << "no Move to Trash in the confirmation";
    desktop->click(confirm->centre());
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(p4) && !cell(zarid, p4, 0); })) << "DSCF0004.JPG is still in Pier";
    desktop->click(cell(zarid, p1)->centre());
    ASSERT_TRUE(choose(zarid, p1, "Rename")) << "no Rename";
    ASSERT_TRUE(zarid.find("Photo name", Role::any, 5000)) << "no rename field";
    desktop->type("DSCF0004");
    desktop->key("Return");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(p4) && !fs::exists(p1) && recorded(p4).edit; }))
        << "DSCF0001.JPG was not renamed DSCF0004.JPG with its edit";
    ASSERT_EQ(hashOf(p4), writtenHash);

    // DSCF0002.JPG moved to Dock: refused while Pier's apply waits.
    desktop->click(cell(zarid, p2)->centre());
    ASSERT_TRUE(choose(zarid, p2, "Move to\u2026")) << "no Move to…";
    ASSERT_TRUE(zarid.click("Dock", Role::menuItem)) << "Dock is not offered";
    const bool refused = zarid.find("Finish the Apply First", Role::any, 5000).has_value();
    EXPECT_TRUE(refused) << "moving a photo out of Pier was not refused while its apply waits";
    if (refused) {
        EXPECT_TRUE(zarid.findIf([](const Found& f) { return f.name.contains("Resume or Discard"); }, 1000))
            << "the alert does not say to resume or discard the apply";
        // Inside Pier the alert brings the waiting prompt back.
        ASSERT_TRUE(zarid.click("Resume or Discard\u2026", Role::pushButton));
        EXPECT_TRUE(zarid.gone("Finish the Apply First"));
        ASSERT_TRUE(zarid.find("Previous Apply was interrupted", Role::any, 5000)) << "the alert did not bring the prompt";
        ASSERT_TRUE(zarid.click("Ignore", Role::pushButton));
        ASSERT_TRUE(zarid.gone("Previous Apply was interrupted"));
    }
    EXPECT_TRUE(fs::exists(p2) && hashOf(p2) == before[p2]) << "DSCF0002.JPG left Pier or changed";
    EXPECT_FALSE(fs::exists(dock / "DSCF0002.JPG")) << "DSCF0002.JPG arrived in Dock";

    // Dock, then Pier again: offered again; Resume.
    ASSERT_TRUE(openFolder(zarid, "Dock", d1)) << "Dock did not open";
    ASSERT_TRUE(openFolder(zarid, "Pier", p3)) << "Pier did not open again";
    ASSERT_TRUE(zarid.find("Previous Apply was interrupted", Role::any, 10000)) << "no prompt over Pier again";
    ASSERT_TRUE(zarid.click("Resume", Role::pushButton));
    const auto said = zarid.findIf([](const Found& f) { return f.name.startsWith("Applied "); }, 60000);
    EXPECT_TRUE(said && said->name == "Applied 3 of 3 images.")
        << "the result says " << (said ? said->name.toStdString() : "nothing");
    ASSERT_TRUE(acknowledgeApply(zarid)) << "the resumed apply did not finish";
    EXPECT_EQ(hashOf(p4), writtenHash) << "DSCF0004.JPG (DSCF0001.JPG, written before) was written again";
    EXPECT_TRUE(fs::exists(p2) && hashOf(p2) != before[p2]) << "Resume did not write DSCF0002.JPG";
    EXPECT_NE(hashOf(p3), before[p3]) << "Resume did not write DSCF0003.JPG";
    EXPECT_TRUE(waitUntil([&] {
        const auto read = SidecarFile::read(pier);
        return read.status == SidecarFile::ReadResult::Status::absent ||
               (read.status == SidecarFile::ReadResult::Status::loaded && !read.metadata.batchInProgress &&
                read.metadata.pendingEdits.empty());
    })) << "Pier's sidecar still records the run or keeps a pending edit";
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// A folder split by date while one of its date subfolders, which already
// holds a photo, is open: the photos of that date move into it with their
// ratings and flags, and a rating given afterwards in the open subfolder
// keeps them.
TEST_F(LifetimeJourney, SplitKeepsTheEntriesCarriedIntoTheOpenSubfolder) {
    const fs::path folder = desktop->home() / "Pictures" / "Split";
    const fs::path dated = folder / "2024-09-07";
    place(folder, "DSCF0101.JPG", "X-T50-DR-400.JPG");        // 2024-09-07
    place(folder, "DSCF0102.JPG", "X-T50-DR-Auto.JPG");       // 2024-09-07
    place(folder, "DSCF0103.JPG", "X-E2S-FS-Velvia.JPG");     // 2021-03-24
    const fs::path there = place(dated, "DSCF0100.JPG", "X-T50-DRP-Strong.JPG");
    DirectoryMetadata entries;
    entries.version = DirectoryMetadata::kCurrentVersion;
    entries.images["DSCF0101.JPG"].rating = 4;
    entries.images["DSCF0102.JPG"].flag = ImageFlag::pick;
    entries.images["DSCF0103.JPG"].rating = 2;
    writeSidecar(folder, entries);

    Zarid zarid(*desktop);
    zarid.start({str(folder)});
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(openFolder(zarid, "2024-09-07", there)) << "the date subfolder did not open";

    const auto row = zarid.find("Split", Role::pushButton);
    ASSERT_TRUE(row) << "no row of the folder in the sidebar";
    desktop->clickWith(row->centre(), 3);
    ASSERT_TRUE(zarid.click("Split into Subfolders by Date\u2026", Role::menuItem)) << "no split in the folder's menu";
    const auto start = zarid.findIf([](const Found& f) {
        return f.name == "Start" && f.role == unsigned(Role::pushButton) && f.has(State::enabled);
    }, 30000);
    ASSERT_TRUE(start) << "the split cannot start";
    desktop->click(start->centre());
    ASSERT_TRUE(zarid.click("OK", Role::pushButton, 30000)) << "the split did not finish";
    ASSERT_TRUE(fs::exists(dated / "DSCF0101.JPG") && fs::exists(dated / "DSCF0102.JPG") &&
                fs::exists(folder / "2021-03-24" / "DSCF0103.JPG"))
        << "the photos were not moved";
    ASSERT_EQ(recorded(dated / "DSCF0101.JPG").rating, 4) << "the split did not carry the rating";

    // A rating in the open subfolder.
    desktop->click(cell(zarid, there)->centre());
    desktop->key("1");
    ASSERT_TRUE(waitUntil([&] { return recorded(there).rating == 1; })) << "the rating is not in the sidecar";
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
    EXPECT_EQ(recorded(dated / "DSCF0101.JPG").rating, 4) << "the carried rating is lost";
    EXPECT_EQ(recorded(dated / "DSCF0102.JPG").flag, "pick") << "the carried flag is lost";
    EXPECT_EQ(recorded(there).rating, 1);
}

// Dock and Pier, side by side. Dock's DSCF0001.JPG is open in the editor
// when the desktop hands Pier's DSCF0003.JPG to zarid (a second start with
// the photo): the window opens Pier with that photo selected, and the editor,
// still on screen, shows it (its pixels under the crop panel's frame), not
// "Loading…" for good.
TEST_F(LifetimeJourney, APhotoHandedOverWhileTheEditorShowsOpensInTheEditor) {
    const fs::path root = desktop->home() / "Pictures" / "HandOver";
    const fs::path dock = root / "Dock", pier = root / "Pier";
    const fs::path open = place(dock, "DSCF0001.JPG", "X-T50-FS-ACROS+RED.JPG");
    place(dock, "DSCF0002.JPG", "X-T50-DR-400.JPG");
    const char* const pierSamples[] = {"X-T50-DR-Auto.JPG",   "X-T50-DRP-Strong.JPG", "X-E2S-FS-Velvia.JPG",
                                       "X-T50-Clarity+5.JPG", "X-S10-Clarity-5.JPG",  "X-T50-FS-REALA_ACE.JPG"};
    for (int i = 0; i < 6; ++i) place(pier, "DSCF000" + std::to_string(i + 1) + ".JPG", pierSamples[i]);
    const fs::path handed = pier / "DSCF0003.JPG";
    const QImage dockPhoto = shownPicture(open), pierPhoto = shownPicture(handed);

    Zarid zarid(*desktop);
    zarid.start({str(dock)});
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(cell(zarid, open)) << "Dock did not open";
    desktop->click(cell(zarid, open)->centre());
    desktop->key("Return");
    ASSERT_TRUE(zarid.find("Light", Role::any, 30000)) << "no editor";
    // The crop panel frames the whole photo: its crop area is the photo as drawn.
    ASSERT_TRUE(zarid.click("Crop"));
    std::string said;
    const auto showing = [&](const QImage& now, const QImage& was) {
        const auto area = zarid.find("Crop area", Role::any, 500);
        said = area ? "" : "no crop area (no photo on the canvas)";
        return area && shows(area->extents, now, was, false, &said);
    };
    ASSERT_TRUE(waitUntil([&] { return showing(dockPhoto, pierPhoto); }, 30000))
        << "the editor does not show Dock's DSCF0001.JPG: " << said;

    QString output;
    ASSERT_EQ(zarid.startAgain({str(handed)}, &output), 0) << output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return showing(pierPhoto, dockPhoto); }, 30000))
        << "the editor does not show the handed-over photo: " << said;
    // The filmstrip under it is Pier's, with the photo selected.
    EXPECT_TRUE(zarid.findIf([&](const Found& f) {
        return f.name == str(handed.filename()) && f.role == unsigned(Role::listItem) && f.has(State::selected);
    }, 5000)) << "the handed-over photo is not selected";
    EXPECT_TRUE(waitUntil([&] { return listedPhotos(zarid).size() == 6; }, 5000))
        << "the filmstrip lists " << listedPhotos(zarid).join(", ").toStdString();
    EXPECT_TRUE(zarid.findIf([](const Found& f) {
        return f.name == "Editor" && f.role == unsigned(Role::pageTab) && f.has(State::selected);
    }, 1000)) << "the editor did not stay on screen";
    zarid.focusWindow();
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

// The mean grey level (0 … 255) of a picture file.
double meanLevel(const fs::path& file) {
    const QImage image = QImage(str(file)).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) sum += row[x];
    }
    return sum / (double(image.width()) * image.height());
}

// An overwrite apply of three photos whose renders the program holds at its
// render gate: while DSCF0003.JPG still waits in the queue behind the two
// renders under way, DSCF0001.JPG's +0.5 EV is pasted over its -1 EV. Once
// the renders go on, and after an Apply of whatever stayed pending, the file
// is the original with +0.5 EV, applied once: neither the old edit written
// nor the new one stacked on it.
TEST_F(LifetimeJourney, AnEditPastedOntoAPhotoStillQueuedIsTheOneWritten) {
    const fs::path root = desktop->home() / "Pictures" / "Queue";
    const fs::path batch = root / "Batch";
    const fs::path b1 = place(batch, "DSCF0001.JPG", "X-T50-FS-REALA_ACE.JPG");
    const fs::path b2 = place(batch, "DSCF0002.JPG", "X-T50-Clarity+5.JPG");
    const fs::path b3 = place(batch, "DSCF0003.JPG", "X-T50-FS-NOSTALGIC_NEG.JPG");
    const fs::path original = desktop->root() / "queued-original.JPG";
    fs::copy_file(b3, original, fs::copy_options::overwrite_existing);
    DirectoryMetadata waiting;
    waiting.version = DirectoryMetadata::kCurrentVersion;
    waiting.pendingEdits["DSCF0001.JPG"] = exposed(b1, 0.5);
    waiting.pendingEdits["DSCF0002.JPG"] = exposed(b2, 0.5);
    waiting.pendingEdits["DSCF0003.JPG"] = exposed(b3, -1.0);
    writeSidecar(batch, waiting);
    const fs::path gate = desktop->root() / "render-gate";
    fs::remove_all(gate);
    fs::create_directories(gate);
    const auto rendering = [&](const fs::path& photo) {
        return fs::exists(gate / (photo.filename().string() + ".rendering"));
    };

    qputenv("ZARID_APPLY_RENDER_GATE", QByteArray::fromStdString(gate.string()));
    Zarid zarid(*desktop);
    zarid.start({str(root)});
    qunsetenv("ZARID_APPLY_RENDER_GATE");
    ASSERT_TRUE(signedIn(zarid)) << "not signed in";
    ASSERT_TRUE(openLibrary(zarid));
    ASSERT_TRUE(openFolder(zarid, "Batch", b3)) << "Batch did not open";

    ASSERT_TRUE(zarid.click("Apply pending edits"));
    ASSERT_TRUE(zarid.click("Overwrite originals"));
    ASSERT_TRUE(zarid.click("Apply", Role::pushButton));
    ASSERT_TRUE(waitUntil([&] { return rendering(b1) && rendering(b2); }, 30000)) << "the first renders did not start";
    ASSERT_FALSE(rendering(b3)) << "DSCF0003.JPG is not waiting in the queue";

    ASSERT_TRUE(choose(zarid, b1, "Copy Edits")) << "no Copy Edits";
    ASSERT_TRUE(choose(zarid, b3, "Paste Edits")) << "no Paste Edits";
    ASSERT_TRUE(waitUntil([&] {
        const Recorded r = recorded(b3);
        return r.edit && std::abs(r.edit->levels.exposure - 0.5) < 0.005;
    })) << "the pasted exposure is not in the sidecar";
    ASSERT_FALSE(rendering(b3)) << "DSCF0003.JPG left the queue before the paste";
    const PendingEdit newest = *recorded(b3).edit;
    std::ofstream(gate / "open").put('\n');
    ASSERT_TRUE(acknowledgeApply(zarid)) << "the apply did not finish";

    // Whatever stayed pending is applied now.
    if (recorded(b3).edit) {
        ASSERT_TRUE(zarid.click("Apply pending edits"));
        ASSERT_TRUE(zarid.click("Overwrite originals"));
        ASSERT_TRUE(zarid.click("Apply", Role::pushButton));
        ASSERT_TRUE(acknowledgeApply(zarid)) << "the second apply did not finish";
    }
    EXPECT_TRUE(waitUntil([&] { return !recorded(b3).edit; }, 10000)) << "DSCF0003.JPG keeps a pending edit";

    const fs::path reference = desktop->root() / "queued-reference.JPG";
    ASSERT_TRUE(EditedFileWriter::renderToOutput(original, reference, newest));
    PendingEdit old = newest;
    old.levels.exposure = -1.0;
    const fs::path oldOnly = desktop->root() / "queued-old.JPG";
    ASSERT_TRUE(EditedFileWriter::renderToOutput(original, oldOnly, old));
    const double level = meanLevel(b3), wanted = meanLevel(reference);
    EXPECT_NEAR(level, wanted, 0.5) << "DSCF0003.JPG's mean level " << level << ", original with +0.5 EV " << wanted
                                    << ", original with -1 EV " << meanLevel(oldOnly) << ", original "
                                    << meanLevel(original);
    desktop->key("ctrl+q");
    EXPECT_EQ(zarid.waitForExit(30000), 0);
}

} // namespace
} // namespace zarid::e2e::lifetime
