// Reading the slot names and uploading a recipe, against the simulated body.
#include "camera/CameraTestSupport.hpp"
#include "camera/FujifilmSlotReader.hpp"
#include "camera/UploadWorkflow.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;
using FujifilmRecipeWriter::Warning;

namespace {

// The simulated bodies here are built from this catalogue entry and the property codes are looked
// up in it too, so a refusal set for a code concerns the same property the upload writes.
const FujifilmPTPSpec& uploadSpec() { return SpecData::fujifilmPTP(); }
const auto& codes() { return uploadSpec().propertyCodes; }

// Replaces real waiting: the sleeper notes the requested time and returns at once, so the tests
// run fast and can still assert on the pauses. The lambda keeps a pointer to this object, so a
// Pauses must stay in place for as long as its sleeper is used.
struct Pauses {
    std::vector<std::chrono::milliseconds> taken;
    Sleeper sleeper() {
        return [this](std::chrono::milliseconds d) { taken.push_back(d); };
    }
};

// Gathers what one upload produced. The warnings hold those of the plan first, then those reported
// while writing, so their number is the one a user would be told at the end.
struct UploadRun {
    UploadWorkflow::Outcome outcome;
    std::vector<std::string> writing;
    std::vector<Warning> warnings;
    std::vector<std::string> transcript;
};

// Takes the same route as a real upload: plan first, then run the plan on a new session. A plan
// that refuses the recipe is passed to run as well, which turns it into a Failed outcome without
// opening the session. Whatever the outcome, run must have closed the session, so that is checked
// here once for the tests that use this helper.
UploadRun upload(SimulatedFujifilmCamera& camera, const RecipeSettings& settings, int slot,
                 const std::string& name = "my recipe", FujifilmRecipeWriter::Body body = {}) {
    UploadRun run;
    const auto plan = UploadWorkflow::plan(settings, body, slot, name);
    run.warnings = plan.warnings;
    auto session = sessionOn(camera);
    // Both callbacks append to the local run by reference. That works because run is still alive
    // while the workflow calls them.
    UploadWorkflow::Observer observer{[&](const std::string& l) { run.writing.push_back(l); },
                                      [&](const Warning& w) { run.warnings.push_back(w); }};
    Pauses pauses;
    run.outcome = UploadWorkflow::run(*session, plan, slot, observer, pauses.sleeper());
    EXPECT_FALSE(session->isOpen());
    // Copied while the session object still exists, so a close found in the transcript was sent by
    // the workflow and not by the session's destructor.
    run.transcript = camera.transcript();
    return run;
}

// For another outcome it gives a placeholder instead of throwing, so a failed comparison prints
// something readable.
std::string failedReason(const UploadWorkflow::Outcome& o) {
    const auto* f = std::get_if<UploadWorkflow::Failed>(&o);
    return f ? f->reason : "<not failed>";
}

// A recipe every body of `level` takes, all thirteen settings set.
RecipeSettings recipeFor(std::int64_t level) {
    RecipeSettings s = fullRecipe();
    // Clarity is not taken below level 5, but the neutral "0" is, so the field can stay set
    // without causing a refusal.
    if (level < 5) s.clarity = "0";
    // The blocks add up: level 2 passes through this one and the next, and the later assignment
    // wins. Half tone steps need level 4, hence +2 in place of -1.5, and grain loses its size
    // part. Acros+R is monochrome, so a level 3 recipe has no Color step.
    if (level < 4) {
        s.filmSimulation = "Acros+R";
        s.grainEffect = "Strong";
        s.colorChromeEffect = "Off";
        s.colorChromeFXBlue = "Off";
        s.highlight = "+2";
    }
    if (level < 3) {
        s.filmSimulation = "Provia";
        s.grainEffect = "Off";
    }
    return s;
}

// Searching backwards from position 0 can match at the start of the line and nowhere else, so this
// is a prefix test.
std::vector<std::string> only(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

} // namespace

TEST(SlotReader, ReadsSevenNamesAndRestoresTheSlot) {
    LogCapture log;
    SimulatedFujifilmCamera camera(uploadSpec());
    // Reading ends with slot 7 selected, so a starting slot of 4 shows that the selection was
    // really put back.
    camera.setCurrentSlot(4);
    // An empty name and one with outer spaces must both come back unchanged: the reader neither
    // trims names nor fills in a default.
    camera.setSlotName(2, "");
    camera.setSlotName(3, "  My Recipe ");
    auto session = sessionOn(camera);
    Pauses pauses;
    const auto slots = FujifilmSlotReader::readSlots(*session, pauses.sleeper());
    ASSERT_EQ(slots.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(slots[static_cast<std::size_t>(i)].slot, i + 1);
    EXPECT_EQ(slots[1].name, "");
    EXPECT_EQ(slots[2].name, "  My Recipe ");
    EXPECT_EQ(camera.currentSlot(), 4);
    EXPECT_TRUE(session->isOpen()); // the caller closes it
    // One pause of 100 ms follows the selection of each of the seven slots. Writing the starting
    // slot back adds no eighth pause.
    EXPECT_EQ(pauses.taken, std::vector<std::chrono::milliseconds>(7, std::chrono::milliseconds(100)));
    EXPECT_TRUE(log.contains("FujifilmSlotReader: Probed 7 slots successfully."));
    // The selector read, then select and read seven times, then select back: 16 commands.
    EXPECT_EQ(camera.commandCount(), 1 + 16);
    // Closed after the count above, which is made up of the open command and the sixteen of the
    // reading itself.
    session->close();
}

// Slots 1 and 2 can still be read before slot 3 is refused, yet the caller gets the exception and
// no partial list. The starting slot is restored before the error leaves the reader.
TEST(SlotReader, ARefusalRestoresTheStartingSlotAndLosesEveryName) {
    SimulatedFujifilmCamera camera(uploadSpec());
    camera.setCurrentSlot(4);
    camera.switches().refuseSlotValue = {{3, 0x200A}};
    auto session = sessionOn(camera);
    try {
        // A null sleeper is accepted and means no pause.
        FujifilmSlotReader::readSlots(*session, nullptr);
        FAIL() << "no failure";
    } catch (const PTPSessionError& e) {
        EXPECT_EQ(e.kind(), PTPSessionError::Kind::responseCode);
        EXPECT_EQ(e.code(), 0x200A);
    }
    EXPECT_EQ(camera.currentSlot(), 4);
    // The last selector write must carry the starting slot: 4 as a 16-bit value with the low byte
    // first is 0400.
    EXPECT_EQ(only(camera.transcript(), "set D18C").back(), "set D18C 7 0400");
}

TEST(SlotReader, AFailedFirstReadOrRestoreFailsTheRead) {
    {
        SimulatedFujifilmCamera camera(uploadSpec());
        // If the selector can't be read, the slot to return to is unknown, so the reader must stop
        // before its first write.
        camera.switches().refuseGet[codes().slotSelector] = 0x2019;
        auto session = sessionOn(camera);
        EXPECT_THROW(FujifilmSlotReader::readSlots(*session, nullptr), PTPSessionError);
        EXPECT_TRUE(only(camera.transcript(), "set").empty());
    }
    {
        SimulatedFujifilmCamera camera(uploadSpec());
        camera.setCurrentSlot(6);
        auto session = sessionOn(camera);
        // The reader also works on a session that is already open; in the other tests it opens the
        // session itself.
        session->open();
        // Slot 6 is refused only when it is written back at the end.
        camera.switches().refuseSlotValue = {{6, 0x2019}};
        camera.setCurrentSlot(6);
        try {
            FujifilmSlotReader::readSlots(*session, nullptr);
            FAIL() << "no failure";
        } catch (const PTPSessionError& e) {
            EXPECT_EQ(e.code(), 0x2019);
        }
    }
}

TEST(Upload, FullRecipeWritesAndVerifiesEveryStepAndLeavesOtherSlotsAlone) {
    SimulatedFujifilmCamera camera(uploadSpec());
    // The selected slot differs from the target slot 3, so the upload has to move the selector
    // before it writes.
    camera.setCurrentSlot(2);
    const auto before = camera.slotContents();
    const UploadRun run = upload(camera, fullRecipe(), 3);
    EXPECT_TRUE(std::holds_alternative<UploadWorkflow::Succeeded>(run.outcome));
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.writing.size(), 17u);
    EXPECT_EQ(run.writing.front(), "Slot");
    EXPECT_EQ(run.writing.back(), "Clarity");
    const auto after = camera.slotContents();
    // Slot numbers start at 1 and the array at 0, so index 2 is slot 3, the one slot allowed to
    // change.
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 2) {
            EXPECT_EQ(after[i], before[i]) << "slot " << i + 1;
        }
    }
    EXPECT_EQ(after[2].name, "MY RECIPE");
    // Tones are stored as ten times the value in 16-bit two's complement: -1.5 becomes -15, and
    // 65536 - 15 = 65521 = 0xFFF1.
    EXPECT_EQ(after[2].values.at(codes().highlightTone), 0xFFF1);
    // Open, then Set and Get alternating for each property, then close.
    const auto& t = run.transcript;
    // Shortens each line to its verb and property code: the search for a space starts at position
    // 4, behind "set ", so "set D18C 7 0400" becomes "set D18C". Transcript lines of other kinds
    // are dropped.
    const auto ops = [&] {
        std::vector<std::string> out;
        for (const auto& l : t)
            if (l.rfind("set", 0) == 0 || l.rfind("get", 0) == 0 || l.rfind("open", 0) == 0 || l.rfind("close", 0) == 0)
                out.push_back(l.substr(0, l.find(' ', 4)));
        return out;
    }();
    // One open, seventeen pairs of write and read-back, and one close: 1 + 34 + 1 = 36. It is an
    // ASSERT because the code below indexes into the list.
    ASSERT_EQ(ops.size(), 36u);
    EXPECT_EQ(ops.front(), "open");
    EXPECT_FALSE(camera.sessionOpen());
    EXPECT_EQ(ops.back().substr(0, 5), "close");
    // Index 0 is the open, so pairs start at 1, 3, 5 and so on up to 33 and 34. The bound keeps
    // the close at index 35 out of the pairing.
    for (std::size_t i = 1; i + 1 < ops.size(); i += 2) {
        EXPECT_EQ(ops[i].substr(0, 3), "set");
        EXPECT_EQ(ops[i + 1].substr(0, 3), "get");
        EXPECT_EQ(ops[i].substr(4), ops[i + 1].substr(4));
    }
    EXPECT_TRUE(camera.violations().empty());
}

TEST(Upload, TheCameraStoringValuesDifferentlyGivesWarnings) {
    SimulatedFujifilmCamera camera(uploadSpec());
    // This body takes +1.5 without an error but stores +1, which can be noticed only by reading
    // the value back.
    camera.profile().wholeStepsOnly.insert(codes().highlightTone);
    camera.profile().slotNameMaxUnits = 6;
    RecipeSettings s = fullRecipe();
    s.highlight = "+1.5";
    const UploadRun run = upload(camera, s, 1);
    EXPECT_TRUE(std::holds_alternative<UploadWorkflow::Succeeded>(run.outcome));
    // The warnings come in write order, with the name before the tone. The name is cut to its
    // first six characters, "MY REC", the space included.
    EXPECT_EQ(run.warnings,
              (std::vector<Warning>{
                  {"Name", "Requested \"MY RECIPE\"; camera stored \"MY REC\". Value may be outside this body's supported range."},
                  {"Highlight", "Requested +1.5; camera stored +1. Value may be outside this body's supported range."}}));
    // Differing values leave the outcome at Succeeded. The status gets its warning count from the
    // caller, here two.
    EXPECT_EQ(UploadWorkflow::finalStatus(run.outcome, 2), UploadStatus::done(2));
}

TEST(Upload, EdgeCases) {
    struct Case {
        std::string what;
        std::function<void(SimulatedFujifilmCamera&)> arrange;
        std::function<RecipeSettings()> recipe;
        UploadStatus status; // with the warning count this run ends with
        // Counts the labels announced, including the step that failed, because a label is reported
        // before its write. A refusal at Grain Effect therefore gives 5: Slot, Name, Film
        // Simulation, Dynamic Range, Grain Effect.
        std::size_t stepsWritten;
    };
    const std::string busy = PTPSessionError::responseCode(0x2019).description();
    const std::string rejected = PTPSessionError::responseCode(0x2006).description();
    // The hint about a partly written slot appears from the step after Name on; a failure at Slot
    // or Name goes without it. The command numbers count the open and each write and read-back: 1
    // open, 2-3 Slot, 4-5 Name, so silence at 6 hits the Film Simulation write. After nine
    // commands Dynamic Range is done, and unplugging shows at Grain Effect.
    const Case cases[] = {
        {"session refused", [](auto& c) { c.switches().noPtpInterface = true; }, fullRecipe,
         UploadStatus::needsSetup("Session"), 0},
        {"access", [](auto& c) { c.switches().accessDenied = true; }, fullRecipe,
         UploadStatus::failed(PTPLinkText::access), 0},
        {"busy", [](auto& c) { c.switches().busy = true; }, fullRecipe, UploadStatus::failed(PTPLinkText::busy), 0},
        {"film simulation 0x200A", [](auto& c) { c.switches().refuseSet[0xD192] = 0x200A; }, fullRecipe,
         UploadStatus::needsSetup("Film Simulation", "C3 now holds part of this recipe; upload again to finish."), 3},
        {"name 0x200F", [](auto& c) { c.switches().refuseSet[0xD18D] = 0x200F; }, fullRecipe,
         UploadStatus::needsSetup("Name"), 2},
        {"grain busy", [](auto& c) { c.switches().refuseSet[0xD195] = 0x2019; }, fullRecipe,
         UploadStatus::failed("Failed at Grain Effect: " + busy +
                              " C3 now holds part of this recipe; upload again to finish."),
         5},
        {"unknown code", [](auto& c) { c.profile().unknownCodes.insert(0xD1A2); }, fullRecipe,
         UploadStatus::needsSetup("Clarity", "C3 now holds part of this recipe; upload again to finish."), 17},
        {"outside value", [](auto& c) { c.profile().ranges[0xD1A2] = {-10, 10}; }, fullRecipe,
         UploadStatus::failed("Failed at Clarity: " + rejected +
                              " C3 now holds part of this recipe; upload again to finish."),
         17},
        {"slot refused", [](auto& c) { c.switches().refuseSlotValue = {{3, 0x2019}}; }, fullRecipe,
         UploadStatus::failed("Failed at Slot: " + busy), 1},
        {"wrong slot reported", [](auto& c) { c.switches().reportedSlot = 5; }, fullRecipe,
         UploadStatus::failed("Failed at Slot: the camera did not confirm slot C3; nothing was written."), 1},
        {"slot read-back fails", [](auto& c) { c.switches().refuseGet[0xD18C] = 0x2002; }, fullRecipe,
         UploadStatus::failed("Failed at Slot: the camera did not confirm slot C3; nothing was written."), 1},
        {"timed out", [](auto& c) { c.switches().silentAtCommand = 6; }, fullRecipe,
         UploadStatus::failed(std::string("Failed at Film Simulation: ") + PTPLinkText::timedOut +
                              " C3 now holds part of this recipe; upload again to finish."),
         3},
        {"unplugged", [](auto& c) { c.switches().unplugAfterCommands = 9; }, fullRecipe,
         UploadStatus::failed(std::string("Failed at Grain Effect: ") + PTPLinkText::disconnected +
                              " C3 now holds part of this recipe; upload again to finish."),
         5},
        {"no film simulation", [](auto&) {}, [] { RecipeSettings s = fullRecipe(); s.filmSimulation = ""; return s; },
         UploadStatus::done(1), 2},
        {"every read-back fails but the slot's",
         [](auto& c) {
             // Starts just behind the slot selector 0xD18C. An unconfirmed slot ends the upload,
             // as a case above shows, while the other sixteen read-backs give one warning each.
             for (std::uint16_t code = 0xD18D; code <= 0xD1A5; ++code) c.switches().refuseGet[code] = 0x2002;
         },
         fullRecipe, UploadStatus::done(16), 17},
    };
    for (const Case& c : cases) {
        LogCapture log;
        SimulatedFujifilmCamera camera(uploadSpec());
        c.arrange(camera);
        const UploadRun run = upload(camera, c.recipe(), 3);
        EXPECT_EQ(UploadWorkflow::finalStatus(run.outcome, static_cast<int>(run.warnings.size())), c.status)
            << c.what << ": " << failedReason(run.outcome);
        // An unplugged body can't receive the close command, so its own view of the session is not
        // checked. The session object must be closed even then, which upload() checks.
        if (c.what != "unplugged") {
            EXPECT_FALSE(camera.sessionOpen()) << c.what;
        }
        EXPECT_EQ(run.writing.size(), c.stepsWritten) << c.what;
        EXPECT_TRUE(camera.violations().empty()) << c.what;
    }
}

// The write itself succeeded, so a refused read-back means the value is unverified and not that it
// is missing. The upload carries on and still succeeds.
TEST(Upload, AFailedReadBackIsAWarningAndALogLine) {
    LogCapture log;
    SimulatedFujifilmCamera camera(uploadSpec());
    camera.switches().refuseGet[codes().grainEffect] = 0x2002;
    const UploadRun run = upload(camera, fullRecipe(), 2);
    EXPECT_TRUE(std::holds_alternative<UploadWorkflow::Succeeded>(run.outcome));
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].label, "Grain Effect");
    EXPECT_EQ(run.warnings[0].reason,
              "Couldn't verify: " + PTPSessionError::responseCode(0x2002).description());
    // LogCapture joins category and message with a colon. The text searched for stops before the
    // error's own description, so that part is left open.
    EXPECT_TRUE(log.contains("UploadToCameraDialog: Verification read-back failed for Grain Effect: "));
}

TEST(Upload, ThePauseFollowsTheSlotSelectionOnly) {
    SimulatedFujifilmCamera camera(uploadSpec());
    const auto parsed = FujifilmRecipeWriter::parseRecipe(fullRecipe());
    auto session = sessionOn(camera);
    Pauses pauses;
    // The steps are handed over directly, without a plan, and the observer has no callbacks set;
    // run must cope with both.
    UploadWorkflow::run(*session, FujifilmRecipeWriter::makeWriteSteps(parsed, 1, "x"), 1, {}, pauses.sleeper());
    // A single entry, although the recipe has seventeen steps: only the selector write is followed
    // by a pause.
    EXPECT_EQ(pauses.taken, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});
}

TEST(Upload, AValueTheBodyDoesNotTakeIsRefusedBeforeAnyWrite) {
    struct Case {
        // A pointer to member lets one loop put its text into a different setting for each row.
        std::string RecipeSettings::*field;
        std::string text;
        std::int64_t level;
        std::string label;
        std::string quoted = {}; // when the reason quotes less than the whole text
    };
    const Case cases[] = {
        {&RecipeSettings::highlight, "+1.3", 5, "Highlight"},
        {&RecipeSettings::highlight, "-1.5", 3, "Highlight"},
        {&RecipeSettings::shadow, "+0.25", 4, "Shadow"},
        {&RecipeSettings::color, "+1.5", 5, "Color"},
        {&RecipeSettings::sharpness, "0.5", 5, "Sharpness"},
        {&RecipeSettings::clarity, "-1.5", 5, "Clarity"},
        {&RecipeSettings::clarity, "-2", 4, "Clarity"},
        {&RecipeSettings::whiteBalance, "5205K", 5, "White Balance"},
        {&RecipeSettings::whiteBalanceShift, "R+2.5 B-4", 5, "WB Shift Red", "R+2.5"},
        {&RecipeSettings::whiteBalanceShift, "R+2 B-4.5", 3, "WB Shift Blue", "B-4.5"},
        {&RecipeSettings::grainEffect, "Weak/Large", 3, "Grain Effect"},
        {&RecipeSettings::grainEffect, "Weak", 1, "Grain Effect"},
        {&RecipeSettings::colorChromeEffect, "Strong", 3, "Color Chrome"},
        {&RecipeSettings::colorChromeFXBlue, "Weak", 3, "CC FX Blue"},
        {&RecipeSettings::filmSimulation, "Reala ACE", 4, "Film Simulation"},
    };
    for (const Case& c : cases) {
        SimulatedFujifilmCamera camera(uploadSpec());
        const auto before = camera.slotContents();
        // The rest of the recipe suits this level, so the changed setting is the sole reason for a
        // refusal.
        RecipeSettings s = recipeFor(c.level);
        s.*(c.field) = c.text;
        const UploadRun run = upload(camera, s, 3, "my recipe", {c.level});
        const std::string reason = failedReason(run.outcome);
        const std::string quoted = c.quoted.empty() ? c.text : c.quoted;
        EXPECT_EQ(reason.rfind(c.label + " \"" + quoted + "\" ", 0), 0u) << reason;
        EXPECT_TRUE(reason.ends_with(". Nothing was written to the camera.")) << reason;
        // Two quotation marks mean one quoted value, so no second setting is blamed.
        EXPECT_EQ(std::count(reason.begin(), reason.end(), '"'), 2) << "only " << c.label << " is named: " << reason;
        // Not even the session was opened, and every slot is as it was.
        EXPECT_TRUE(run.transcript.empty()) << c.text;
        EXPECT_TRUE(run.writing.empty()) << c.text;
        EXPECT_EQ(camera.slotContents(), before) << c.text;
    }

    // Written anyway, the body refuses the value midway and the slot is left half written.
    SimulatedFujifilmCamera camera(uploadSpec());
    // This goes around the plan: makeWriteSteps builds the Highlight step even though the parser
    // would list +1.3 as refused. It shows why the plan has to check first, since by the time the
    // body says no the name is already stored.
    RecipeSettings s = fullRecipe();
    s.highlight = "+1.3";
    auto session = sessionOn(camera);
    const auto outcome = UploadWorkflow::run(
        *session, FujifilmRecipeWriter::makeWriteSteps(FujifilmRecipeWriter::parseRecipe(s), 3, "my recipe"), 3, {},
        nullptr);
    EXPECT_EQ(failedReason(outcome).rfind("Failed at Highlight: ", 0), 0u);
    EXPECT_EQ(camera.slotContents()[2].name, "MY RECIPE");
}

TEST(Upload, RecipesOnTheBodysStepsAreWrittenInOrder) {
    const std::vector<std::string> all = {"Slot",          "Name",         "Film Simulation", "Dynamic Range",
                                          "Grain Effect",  "Color Chrome", "CC FX Blue",      "White Balance",
                                          "WB Kelvin",     "WB Shift Red", "WB Shift Blue",   "Highlight",
                                          "Shadow",        "Color",        "Sharpness",       "Noise Reduction",
                                          "Clarity"};
    // Taken from the full list so that the two can't drift apart: the same order, one step less.
    std::vector<std::string> monochrome = all;
    std::erase(monochrome, "Color");
    // Values at the ends of their ranges must pass, the bounds included. "B+9.0" has a fraction of
    // zero and so counts as a whole step.
    RecipeSettings extremes = fullRecipe();
    extremes.highlight = "+4";
    extremes.shadow = "-2";
    extremes.color = "-4";
    extremes.clarity = "5";
    extremes.whiteBalance = "10000K";
    extremes.whiteBalanceShift = "R-9 B+9.0";
    struct Case {
        std::string what;
        RecipeSettings settings;
        std::optional<std::int64_t> level;
        std::vector<std::string> steps;
        // The wire value expected in the slot, ten times the tone: -1.5 gives 0xFFF1, +2 gives 20
        // and +4 gives 40.
        std::uint16_t highlight;
    };
    const Case cases[] = {
        {"X-Trans V", recipeFor(5), 5, all, 0xFFF1},
        {"X-Trans IV", recipeFor(4), 4, all, 0xFFF1},
        {"the X-H1", recipeFor(3), 3, monochrome, 20},
        {"a body the catalogue lacks", extremes, std::nullopt, all, 40},
    };
    for (const Case& c : cases) {
        SimulatedFujifilmCamera camera(uploadSpec());
        // With no level the body is held to the half-step tone rule and no feature is refused.
        // Slot 6 is index 5 below.
        const UploadRun run = upload(camera, c.settings, 6, "my recipe", {c.level});
        EXPECT_TRUE(std::holds_alternative<UploadWorkflow::Succeeded>(run.outcome))
            << c.what << ": " << failedReason(run.outcome);
        EXPECT_EQ(run.writing, c.steps) << c.what;
        EXPECT_TRUE(run.warnings.empty()) << c.what;
        EXPECT_EQ(camera.slotContents()[5].values.at(codes().highlightTone), c.highlight) << c.what;
        EXPECT_TRUE(camera.violations().empty()) << c.what;
    }
}
