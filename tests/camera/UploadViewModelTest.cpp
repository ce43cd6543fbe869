// The upload button's and the upload dialog's decisions, without QML; the
// dialog's probe and upload run on the camera's worker against the simulated body.
#include "camera/CameraQtTestSupport.hpp"
#include "camera/views/UploadToCameraButtonController.hpp"
#include "camera/views/UploadToCameraDialogViewModel.hpp"
#include "support/QmlTestSupport.hpp"

#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;
using State = CameraConnectionStore::State;
using Kind = CameraConnectionStore::StateKind;
using Availability = UploadToCameraButtonController::Availability;
using AK = Availability::Kind;
using SK = UploadToCameraDialogViewModel::StatusKind;

namespace {

// The name is fixed, so rows that expect it in the text change only brand and level. An empty
// level stands for a body whose generation is not known.
CameraConnectionStore::ConnectedCamera camera(std::optional<CameraBrand> brand, std::optional<std::int64_t> level) {
    return {std::nullopt, "FUJIFILM X-T3", brand, level};
}

// Takes real time out of the dialog: its sleeper returns at once and the closing delay is zero.
// Work on the camera's worker still finishes later, so tests must wait for a state and not read it
// straight after the call.
UploadToCameraDialogViewModel::Options instant() {
    UploadToCameraDialogViewModel::Options o;
    o.sleeper = [](std::chrono::milliseconds) {};
    o.autoCloseDelay = std::chrono::milliseconds(0);
    return o;
}

Availability av(AK kind, const char* text = "") { return Availability{kind, std::string(text)}; }

} // namespace

TEST(UploadToCameraButton, AvailabilityAndTexts) {
    struct Case {
        State state;
        std::int64_t minCompat;
        Availability expected;
        std::string reason;
    };
    // The level rows fix the comparison. Level 3 against 4 is refused and names the generation,
    // while 3 against 7 has no name to show and falls back to "newer body". Level 3 against 3 is
    // enough, and an unknown level passes even a minimum of 9. An unknown brand counts as not
    // Fujifilm.
    const std::vector<Case> cases = {
        {State::connecting("X"), 1, av(AK::connecting), "Camera connecting\u2026"},
        {State::disconnected(), 1, av(AK::noCamera), "No camera connected"},
        {{Kind::wrongMode, "PC mode", std::nullopt}, 1, av(AK::wrongMode, "PC mode"), "Camera needs setup"},
        {{Kind::error, "broken", std::nullopt}, 1, av(AK::error, "broken"), "Camera connection error"},
        {State::ready(camera(CameraBrand::ricoh, 5)), 1, av(AK::notFujifilm), "Not a Fujifilm camera"},
        {State::ready(camera(std::nullopt, 5)), 1, av(AK::notFujifilm), "Not a Fujifilm camera"},
        {State::ready(camera(CameraBrand::fujifilm, 3)), 4, av(AK::needsNewerBody, "X-Trans IV"), "Camera needs X-Trans IV"},
        {State::ready(camera(CameraBrand::fujifilm, 3)), 7, av(AK::needsNewerBody, "newer body"), "Camera needs newer body"},
        {State::ready(camera(CameraBrand::fujifilm, 3)), 3, av(AK::available, "FUJIFILM X-T3"), ""},
        {State::ready(camera(CameraBrand::fujifilm, std::nullopt)), 9, av(AK::available, "FUJIFILM X-T3"), ""},
    };
    for (const Case& c : cases) {
        const auto a = UploadToCameraButtonController::availability(c.state, c.minCompat);
        EXPECT_EQ(a, c.expected) << c.reason;
        // The reason is built from the availability alone, so an available camera must give an
        // empty text.
        EXPECT_EQ(UploadToCameraButtonController::reasonText(a), c.reason);
    }
    EXPECT_EQ(UploadToCameraButtonController::accessibilityText("Portra", av(AK::available, "FUJIFILM X-T5")),
              "Upload Portra to FUJIFILM X-T5");
    EXPECT_EQ(UploadToCameraButtonController::accessibilityText("Portra", av(AK::noCamera)),
              "Upload Portra to camera (unavailable)");
}

TEST(UploadToCameraButton, FollowsTheStoreAndHidesForRicoh) {
    ensureGuiApplication();
    StoreFixture f;
    UploadToCameraButtonController button;
    // Connection and recipe are set once, before any camera exists. The later changes must reach
    // the button through the store, as nothing is set again when the body is added.
    button.setConnection(f.store.get());
    button.setRecipe(fujifilmRecipe("Portra", 5));
    EXPECT_TRUE(button.shown());
    EXPECT_FALSE(button.available());
    EXPECT_EQ(button.imageName(), "zicon-no-camera");
    // Opening while unavailable must be a no-op: no dialog object may appear without a camera to
    // upload to.
    button.openDialog();
    EXPECT_EQ(button.dialog(), nullptr);
    f.browser->add(xt5());
    EXPECT_TRUE(button.available());
    EXPECT_EQ(button.imageName(), "zicon-cloud");
    button.openDialog();
    ASSERT_NE(button.dialog(), nullptr);
    // Dismissing must clear the button's dialog before the call returns, since the next line reads
    // it without running the event loop.
    button.dialog()->dismiss();
    EXPECT_EQ(button.dialog(), nullptr);

    Recipe ricoh = fujifilmRecipe();
    // Ricoh settings in the recipe hide the button, although the connected body is still the
    // Fujifilm one that made it available.
    ricoh.ricoh = RicohRecipeSettings{};
    button.setRecipe(ricoh);
    EXPECT_FALSE(button.shown());
}

TEST(UploadToCameraDialog, SlotLabels) {
    // A name that was read wins over the probing flag, so slot 3 is "(empty)" with the flag off.
    // Slot 4 has no entry at all: only there does the flag choose between "(loading…)" and
    // "(unknown)". Names are trimmed first, which makes the three spaces of slot 2 empty.
    const std::map<int, std::string> names = {{1, "  My Recipe "}, {2, "   "}, {3, ""}};
    EXPECT_EQ(UploadToCameraDialogViewModel::slotLabel(1, names, true), "My Recipe");
    EXPECT_EQ(UploadToCameraDialogViewModel::slotLabel(2, names, true), "(empty)");
    EXPECT_EQ(UploadToCameraDialogViewModel::slotLabel(3, names, false), "(empty)");
    EXPECT_EQ(UploadToCameraDialogViewModel::slotLabel(4, names, true), "(loading\u2026)");
    EXPECT_EQ(UploadToCameraDialogViewModel::slotLabel(4, names, false), "(unknown)");
}

TEST(UploadToCameraDialog, SubtitlesNameFieldAndEnabling) {
    ensureGuiApplication();
    StoreFixture f;
    // The spaces around the recipe name are deliberate: the slot name drops them, while the
    // subtitle further down shows the recipe name as it is.
    UploadToCameraDialogViewModel dialog(*f.store, fujifilmRecipe("  kodak portra  "), instant());
    EXPECT_EQ(dialog.slotName(), "KODAK PORTRA");
    EXPECT_EQ(dialog.subtitle(), "No camera connected");
    EXPECT_EQ(dialog.slotNameCaption(), "SLOT NAME (25 CHARS)");
    // An empty slot name is replaced by a fallback, so the upload has a name to write.
    dialog.setSlotName("");
    EXPECT_EQ(dialog.slotName(), "RECIPE");
    // Upper-casing can lengthen a text: the sharp s turns into two letters, and 13 characters
    // become 14.
    dialog.setSlotName("straße nights");
    EXPECT_EQ(dialog.slotName(), "STRASSE NIGHTS");
    // 40 letters are cut to the 25 that the caption announces.
    dialog.setSlotName(QString(40, 'a'));
    EXPECT_EQ(dialog.slotName(), QString(25, 'A'));
    // No probe has run and none is running, so each of the seven slots is unknown and not loading.
    EXPECT_EQ(dialog.slotLabels(), QStringList(7, "(unknown)"));

    EXPECT_FALSE(dialog.canUpload());
    EXPECT_FALSE(dialog.canRetry());
    // This body leaves the store connecting. Adding the X-T5 next must move the subtitle on to the
    // ready camera.
    f.browser->add(usbDevice("1-1", 0x04A9, 1, "Canon EOS R6"));
    EXPECT_EQ(dialog.subtitle(), "Connecting to Canon EOS R6\u2026");
    f.browser->add(xt5());
    EXPECT_EQ(dialog.subtitle(), "  kodak portra   \u2192 FUJIFILM X-T5");
    EXPECT_FALSE(dialog.canUpload()); // no slot yet
    EXPECT_FALSE(dialog.canRetry());
    // With a ready camera the slot is the last condition missing, for Upload and for Retry alike.
    dialog.setSelectedSlot(3);
    EXPECT_TRUE(dialog.canUpload());
    EXPECT_TRUE(dialog.canRetry());
    EXPECT_EQ(dialog.closeTitle(), "Cancel");
    EXPECT_TRUE(dialog.closeEnabled());
    EXPECT_TRUE(dialog.scrimDismissible());
    // Slot 3 is still selected here, so it is the lost camera alone that turns both off.
    f.browser->remove(xt5());
    EXPECT_FALSE(dialog.canUpload());
    EXPECT_FALSE(dialog.canRetry());
}

TEST(UploadToCameraDialog, CleanUploadClosesItselfOnlyWhenNothingDiffers) {
    ensureGuiApplication();
    // The simulated body is declared before the fixture that gets its address, so it is destroyed
    // after it.
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    StoreFixture f(&cam);
    f.browser->add(xt5());
    UploadToCameraDialogViewModel dialog(*f.store, fujifilmRecipe(), instant());
    int dismissed = 0;
    QObject::connect(&dialog, &UploadToCameraDialogViewModel::dismissed, [&] { ++dismissed; });

    dialog.probeSlots();
    // The probing flag must be up as soon as the call returns, before the worker has answered.
    // Otherwise the upload could start beside the probe.
    EXPECT_TRUE(dialog.isProbingSlots());
    dialog.setSelectedSlot(2);
    EXPECT_FALSE(dialog.canUpload()); // never while the probe holds the camera
    ASSERT_TRUE(waitUntil([&] { return !dialog.isProbingSlots(); }));
    EXPECT_EQ(dialog.slotLabels()[0], "CUSTOM 1");
    ASSERT_TRUE(dialog.canUpload());

    std::vector<QString> seen;
    // The signal may fire more than once for the same step, so a text equal to the last one is
    // skipped. What is counted below is the number of distinct writing steps in a row, 17 for this
    // recipe.
    QObject::connect(&dialog, &UploadToCameraDialogViewModel::changed, [&] {
        if (dialog.statusKind() == SK::writing && (seen.empty() || seen.back() != dialog.statusText()))
            seen.push_back(dialog.statusText());
    });
    dialog.upload();
    // The counter is shared by both dialogs of this test. It must reach 1 here and stay there
    // during the second upload.
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(dialog.status(), UploadStatus::done(0));
    EXPECT_EQ(seen.size(), 17u);
    // The array counts from 0 and slots from 1, so index 1 is slot 2.
    EXPECT_EQ(cam.slotContents()[1].name, "KODAK PORTRA");
    EXPECT_FALSE(dialog.closeEnabled()); // "Cancel", disabled while it closes itself

    // The camera storing a value differently keeps the dialog open with "Done".
    cam.profile().wholeStepsOnly.insert(SpecData::fujifilmPTP().propertyCodes.highlightTone);
    // The tone +1.5 goes out as 15 and this body keeps 10. The value read back then differs from
    // the recipe in one field, which gives the single warning below.
    Recipe r = fujifilmRecipe();
    r.settings.highlight = "+1.5";
    UploadToCameraDialogViewModel second(*f.store, r, instant());
    QObject::connect(&second, &UploadToCameraDialogViewModel::dismissed, [&] { ++dismissed; });
    second.setSelectedSlot(4);
    second.upload();
    ASSERT_TRUE(waitUntil([&] { return second.statusKind() == SK::done; }));
    // The closing delay is zero, so 20 ms with the event loop running is time enough for an
    // unwanted close to show in the counter.
    QTest::qWait(20);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(second.warningCount(), 1);
    EXPECT_EQ(second.warningCountLine(), "1 field differ from the recipe:");
    EXPECT_EQ(second.closeTitle(), "Done");
    EXPECT_TRUE(second.closeEnabled());
    EXPECT_FALSE(second.canUpload());
}

TEST(UploadToCameraDialog, RefusedProbeShowsSetupAndRetryProbesAgain) {
    ensureGuiApplication();
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    cam.switches().accessDenied = false;
    // Refusing the read of the slot selector stops the probe at the camera's answer. This code
    // leads to the setup card, while the 0x2019 of the next test is only logged.
    cam.switches().refuseGet[SpecData::fujifilmPTP().propertyCodes.slotSelector] = 0x200F;
    StoreFixture f(&cam);
    f.browser->add(xt5());
    UploadToCameraDialogViewModel dialog(*f.store, fujifilmRecipe(), instant());
    dialog.probeSlots();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isProbingSlots(); }));
    EXPECT_EQ(dialog.status(), UploadStatus::needsSetup("Probe"));
    EXPECT_TRUE(dialog.canRetry()); // no slot needed to probe again
    EXPECT_FALSE(dialog.canUpload());
    EXPECT_FALSE(dialog.closeEnabled());

    cam.switches().refuseGet.clear();
    // No slot is selected and the refused step was the probe, so retrying runs the probe again and
    // not an upload.
    dialog.retry();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isProbingSlots(); }));
    EXPECT_EQ(dialog.status(), UploadStatus::idle());
    // Index 6 is slot 7, the last one: the second probe went through all the slots.
    EXPECT_EQ(dialog.slotLabels()[6], "CUSTOM 7");
}

TEST(UploadToCameraDialog, OtherProbeFailuresAreLoggedAndRefusedUploadsRetryTheUpload) {
    ensureGuiApplication();
    LogCapture log;
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    cam.switches().refuseGet[SpecData::fujifilmPTP().propertyCodes.slotSelector] = 0x2019;
    StoreFixture f(&cam);
    f.browser->add(xt5());
    UploadToCameraDialogViewModel dialog(*f.store, fujifilmRecipe(), instant());
    dialog.probeSlots();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isProbingSlots(); }));
    // A failure that setup cannot cure leaves the dialog idle. The labels end as unknown because
    // the probe is over and no name was read.
    EXPECT_EQ(dialog.status(), UploadStatus::idle());
    EXPECT_EQ(dialog.slotLabels(), QStringList(7, "(unknown)"));
    EXPECT_TRUE(log.contains("UploadToCameraDialog: Slot probe failed: The camera is busy (PTP 0x2019"));

    // A refused film simulation: the setup card, then "Try Again" uploads again.
    cam.switches().refuseGet.clear();
    // The film simulation is refused when the slot has already been partly written. That is why
    // the status carries the note that C5 holds part of the recipe.
    cam.switches().refuseSet[SpecData::fujifilmPTP().propertyCodes.filmSimulation] = 0x200A;
    dialog.setSelectedSlot(5);
    dialog.upload();
    ASSERT_TRUE(waitUntil([&] { return dialog.statusKind() == SK::needsSetup; }));
    EXPECT_EQ(dialog.status(),
              UploadStatus::needsSetup("Film Simulation", "C5 now holds part of this recipe; upload again to finish."));
    EXPECT_TRUE(dialog.canRetry());
    cam.switches().refuseSet.clear();
    // After a refused upload the same call uploads again, to the slot still selected. Compare the
    // refused probe, where it probes.
    dialog.retry();
    ASSERT_TRUE(waitUntil([&] { return dialog.statusKind() == SK::done; }));
    EXPECT_EQ(dialog.status(), UploadStatus::done(0));
}

TEST(UploadToCameraDialog, UploadWithoutCameraFails) {
    ensureGuiApplication();
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    StoreFixture f(&cam);
    f.browser->add(xt5());
    UploadToCameraDialogViewModel dialog(*f.store, fujifilmRecipe(), instant());
    dialog.setSelectedSlot(1);
    // The body goes away but the browser still lists it. The store therefore stays ready, Upload
    // is still offered, and the failure comes from the session itself.
    cam.unplug();
    dialog.upload();
    ASSERT_TRUE(waitUntil([&] { return dialog.statusKind() == SK::failed; }));
    EXPECT_EQ(dialog.statusText().toStdString(), PTPSessionError::sessionClosed().description());
    EXPECT_TRUE(dialog.canUpload()); // from failed, Upload is offered again
    // Once the browser drops the camera too, the failed state no longer offers Upload.
    f.browser->remove(xt5());
    EXPECT_FALSE(dialog.canUpload());
}

TEST(UploadToCameraDialog, AValueTheCameraDoesNotTakeFailsTheUploadBeforeAnyWrite) {
    ensureGuiApplication();
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    StoreFixture f(&cam);
    f.browser->add(xt5());
    Recipe r = fujifilmRecipe();
    // Highlight moves in steps of 0.5, so +1.3 lies between +1.0 and +1.5. Color moves in steps of
    // 1, so +1.5 lies between +1 and +2. Both must be named in one message, not just the first.
    r.settings.highlight = "+1.3";
    r.settings.color = "+1.5";
    UploadToCameraDialogViewModel dialog(*f.store, r, instant());
    dialog.setSelectedSlot(3);
    const auto before = cam.slotContents();
    dialog.upload();
    // Read with no wait after the call: the values are checked before any work is handed to the
    // worker.
    EXPECT_EQ(dialog.status(), UploadStatus::failed("Highlight \"+1.3\" falls between this camera's steps of 0.5. "
                                                    "Color \"+1.5\" falls between this camera's steps of 1. "
                                                    "Nothing was written to the camera."));
    // Gives a wrongly started job time to reach the body. An empty transcript means that not even
    // a session was opened.
    QTest::qWait(100);
    EXPECT_TRUE(cam.transcript().empty());
    EXPECT_EQ(cam.slotContents(), before);
    EXPECT_TRUE(dialog.canUpload()); // the user may try again; it fails the same way

    // Half tones are a fourth-generation setting: an X-T2 takes +1.5 only as a whole step.
    Recipe half = fujifilmRecipe("Half Tones", 1);
    half.settings = {"Provia", "Off", "Off", "Off", "Daylight", "R+1 B-1", "DR200", "+1.5", "-1", "+2", "0", "0", "0"};
    f.browser->remove(xt5());
    // The simulated body behind the link is the same as before. Only the announced device differs,
    // so the coarser step of 1 comes from the connected model and not from an answer of the
    // camera.
    f.browser->add(usbDevice("1-5", 0x04CB, 0x02CD, "FUJIFILM X-T2"));
    UploadToCameraDialogViewModel older(*f.store, half, instant());
    older.setSelectedSlot(2);
    older.upload();
    EXPECT_EQ(older.status(), UploadStatus::failed("Highlight \"+1.5\" falls between this camera's steps of 1. "
                                                   "Nothing was written to the camera."));
    QTest::qWait(100);
    EXPECT_TRUE(cam.transcript().empty());

    // The same recipe on the X-T5 is written.
    f.browser->remove(usbDevice("1-5", 0x04CB, 0x02CD, "FUJIFILM X-T2"));
    f.browser->add(xt5());
    UploadToCameraDialogViewModel newer(*f.store, half, instant());
    newer.setSelectedSlot(2);
    newer.upload();
    ASSERT_TRUE(waitUntil([&] { return newer.statusKind() == SK::done; }));
    EXPECT_EQ(newer.status(), UploadStatus::done(0));
    // Index 1 is slot 2, and +1.5 is stored in tenths as 15.
    EXPECT_EQ(cam.slotContents()[1].values.at(SpecData::fujifilmPTP().propertyCodes.highlightTone), 15);
}
