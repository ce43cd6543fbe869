/*
 * Turns a recipe into property writes and sums up how they went. plan works without a session and
 * yields either steps or a refusal; run hands the steps to performWrites, closes the session and
 * returns the outcome, which finalStatus translates for the dialog. Session errors travel as
 * exceptions up to performWrites, which turns them into outcomes or warnings. The slot selection
 * has to come before the recipe's values, because they land in whichever slot is selected.
 */
#include "camera/UploadWorkflow.hpp"

#include "core/Log.hpp"
#include "metadata/SpecData.hpp"

namespace zarid::UploadWorkflow {

namespace {

constexpr const char* kUploadWorkflowCategory = "UploadToCameraDialog";

using FujifilmRecipeWriter::WriteStep;

std::string slotCode(int slot) { return "C" + std::to_string(slot); }

std::string slotNotConfirmed(int slot) {
    return "Failed at Slot: the camera did not confirm slot " + slotCode(slot) + "; nothing was written.";
}

// PTPSessionError has its own wording in description(); other exceptions supply what().
std::string describe(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PTPSessionError*>(&e)) return p->description();
    return e.what();
}

// Any other exception type gives false, so it ends as Failed and not as NeedsSetup.
bool isSetup(const std::exception& e) {
    const auto* p = dynamic_cast<const PTPSessionError*>(&e);
    return p && p->isSetupError();
}

// The property code travels as the command's parameter and the value as its data phase. The caller
// learns of a refusal only through an exception, from the sending or from checkResponse.
void write(PTPSession& session, const WriteStep& step) {
    if (!session.isOpen()) session.open();
    const std::uint32_t params[] = {step.propertyCode};
    const CommandResult r = session.sendCommand(PTPContainer::makeCommand(PTPOperation::setDevicePropValue, params),
                                                ByteView(step.payload));
    PTPSession::checkResponse(r.responseHeader);
}

Bytes readBack(PTPSession& session, const WriteStep& step) {
    if (!session.isOpen()) session.open();
    const std::uint32_t params[] = {step.propertyCode};
    CommandResult r = session.sendCommand(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, params));
    // Checked before the data is used: a refused read can come back with empty data, which would
    // pass for the stored value.
    PTPSession::checkResponse(r.responseHeader);
    return std::move(r.responseData);
}

} // namespace

Plan plan(const RecipeSettings& settings, const FujifilmRecipeWriter::Body& body, int slot, std::string_view slotName) {
    Plan out;
    const auto parsed = FujifilmRecipeWriter::parseRecipe(settings, body);
    out.warnings = parsed.warnings;
    // A single refusal drops all steps, so the recipe is not written with some values left out.
    // The warnings are kept either way.
    if (!parsed.refusals.empty()) out.refused = Failed{FujifilmRecipeWriter::refusalReason(parsed.refusals)};
    else out.steps = FujifilmRecipeWriter::makeWriteSteps(parsed, slot, slotName);
    return out;
}

std::string partialNote(int slot) { return slotCode(slot) + " now holds part of this recipe; upload again to finish."; }

Outcome performWrites(PTPSession& session, const std::vector<WriteStep>& steps, int slot, const Observer& observer,
                      const Sleeper& sleep, const FujifilmPTPSpec& spec) {
    try {
        // Nothing has been written at this point, so a failure here carries no note about a partly
        // filled slot.
        session.open();
    } catch (const std::exception& e) {
        if (isSetup(e)) return NeedsSetup{kSessionField, {}};
        return Failed{describe(e)};
    }
    // Whether a write after the slot selection was accepted: from then on the
    // slot holds part of this recipe.
    bool slotTouched = false;
    for (const WriteStep& step : steps) {
        // The selector is recognised by its property code, so neither its label nor its position
        // matters to this test.
        const bool isSlotStep = step.propertyCode == spec.propertyCodes.slotSelector;
        if (observer.writing) observer.writing(step.label);
        try {
            write(session, step);
        } catch (const std::exception& e) {
            // The note depends on earlier steps, not on the one that failed. If the first value
            // after the slot selection is refused, the note stays empty; if the second is, it says
            // that the slot, such as C3, holds part of the recipe.
            const std::string note = slotTouched ? partialNote(slot) : std::string();
            if (isSetup(e)) return NeedsSetup{step.label, note};
            return Failed{"Failed at " + step.label + ": " + describe(e) + (note.empty() ? "" : " " + note)};
        }
        if (isSlotStep) {
            // The pause comes before the read-back, so that the selection has settled when it is
            // checked. An empty sleeper is skipped, since calling it would throw.
            if (sleep) sleep(kSlotSettle);
        } else {
            // Set before the read-back, because the camera has accepted the value whatever the
            // check finds.
            slotTouched = true;
        }
        Bytes stored;
        try {
            stored = readBack(session, step);
        } catch (const std::exception& e) {
            log::error(kUploadWorkflowCategory, "Verification read-back failed for " + step.label + ": " + describe(e));
            // Writing on without knowing which slot is selected could overwrite another one.
            if (isSlotStep) return Failed{slotNotConfirmed(slot)};
            // The write itself was accepted, so a value that cannot be read back costs a warning
            // and the upload goes on.
            if (observer.warning) observer.warning({step.label, "Couldn't verify: " + describe(e)});
            continue;
        }
        // A difference in a value is a warning, but a difference in the slot ends the upload
        // before the next step could reach another slot.
        if (auto warning = FujifilmRecipeWriter::verifyReadBack(step, stored, spec)) {
            if (isSlotStep) return Failed{slotNotConfirmed(slot)};
            if (observer.warning) observer.warning(*warning);
        }
    }
    // Also reached with warnings; their number comes to finalStatus separately.
    return Succeeded{};
}

Outcome performWrites(PTPSession& session, const std::vector<WriteStep>& steps, int slot, const Observer& observer,
                      const Sleeper& sleep) {
    return performWrites(session, steps, slot, observer, sleep, SpecData::fujifilmPTP());
}

Outcome run(PTPSession& session, const std::vector<WriteStep>& steps, int slot, const Observer& observer,
            const Sleeper& sleep) {
    Outcome outcome = Failed{PTPLinkText::failed};
    try {
        outcome = performWrites(session, steps, slot, observer, sleep);
    } catch (const std::exception& e) {
        outcome = Failed{describe(e)};
    }
    session.close();
    return outcome;
}

Outcome run(PTPSession& session, const Plan& plan, int slot, const Observer& observer, const Sleeper& sleep) {
    if (plan.refused) return *plan.refused;
    return run(session, plan.steps, slot, observer, sleep);
}

UploadStatus finalStatus(const Outcome& outcome, int warningCount) {
    if (const auto* s = std::get_if<NeedsSetup>(&outcome)) return UploadStatus::needsSetup(s->field, s->note);
    if (const auto* f = std::get_if<Failed>(&outcome)) return UploadStatus::failed(f->reason);
    return UploadStatus::done(warningCount);
}

} // namespace zarid::UploadWorkflow
