#pragma once
// The write phase of one upload: opens the session, writes every step with
// SetDevicePropValue, reads it back with GetDevicePropValue and reports the
// differences. Runs synchronously on the camera's worker thread; what the
// dialog shows while it runs reaches it through the observer.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "camera/FujifilmRecipeWriter.hpp"
#include "camera/PTPSession.hpp"
#include "camera/Sleeper.hpp"

namespace zarid {

// Where one upload stands, as the upload dialog shows it.
struct UploadStatus {
    enum class Kind { idle, writing, done, failed, needsSetup };
    Kind kind = Kind::idle;
    std::string text;      // writing: the step's label; failed: the reason; needsSetup: the refused field
    int warningCount = 0;  // done
    std::string setupNote; // needsSetup after part of the recipe was written: what the slot holds now

    static UploadStatus idle() { return {}; }
    static UploadStatus writing(std::string field) { return {Kind::writing, std::move(field), 0, {}}; }
    static UploadStatus done(int warningCount) { return {Kind::done, {}, warningCount, {}}; }
    static UploadStatus failed(std::string reason) { return {Kind::failed, std::move(reason), 0, {}}; }
    static UploadStatus needsSetup(std::string field, std::string note = {}) {
        return {Kind::needsSetup, std::move(field), 0, std::move(note)};
    }
    bool operator==(const UploadStatus&) const = default;
};

namespace UploadWorkflow {

// The failed-field text of a refused slot probe.
inline constexpr const char* kProbeField = "Probe";
// The failed-field text of a refused session open.
inline constexpr const char* kSessionField = "Session";
inline constexpr const char* kNoCameraReason = "No camera connected.";
inline constexpr std::chrono::milliseconds kSlotSettle{100};
// How long a clean upload's "Done" stays before the dialog closes itself.
inline constexpr std::chrono::milliseconds kAutoCloseDelay{1200};

struct Succeeded {
    bool operator==(const Succeeded&) const = default;
};
struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
};
struct NeedsSetup {
    std::string field;
    std::string note; // empty unless part of the recipe was written
    bool operator==(const NeedsSetup&) const = default;
};
using Outcome = std::variant<Succeeded, Failed, NeedsSetup>;

struct Observer {
    std::function<void(const std::string& label)> writing;               // before each step
    std::function<void(const FujifilmRecipeWriter::Warning&)> warning;   // each difference, in step order
};

// One upload before it touches the camera: the parse's warnings and the
// steps to write, or, when the body does not take some value of the recipe,
// the failure that ends the upload before anything is written (no steps then).
struct Plan {
    std::vector<FujifilmRecipeWriter::Warning> warnings;
    std::vector<FujifilmRecipeWriter::WriteStep> steps;
    std::optional<Failed> refused;
};

Plan plan(const RecipeSettings& settings, const FujifilmRecipeWriter::Body& body, int slot, std::string_view slotName);

// "C<n> now holds part of this recipe; upload again to finish."
std::string partialNote(int slot);

// Opens the session, writes and verifies every step, and stops at the first
// refused write. The session is left for the caller to close.
Outcome performWrites(PTPSession& session, const std::vector<FujifilmRecipeWriter::WriteStep>& steps, int slot,
                      const Observer& observer, const Sleeper& sleep, const FujifilmPTPSpec& spec);
Outcome performWrites(PTPSession& session, const std::vector<FujifilmRecipeWriter::WriteStep>& steps, int slot,
                      const Observer& observer, const Sleeper& sleep);

// performWrites, then the session's close on every path.
Outcome run(PTPSession& session, const std::vector<FujifilmRecipeWriter::WriteStep>& steps, int slot,
            const Observer& observer, const Sleeper& sleep);
// A refused plan ends here without opening the session; any other runs as above.
Outcome run(PTPSession& session, const Plan& plan, int slot, const Observer& observer, const Sleeper& sleep);

// The dialog's status after an upload with `warningCount` warnings in all.
UploadStatus finalStatus(const Outcome& outcome, int warningCount);

} // namespace UploadWorkflow

} // namespace zarid
