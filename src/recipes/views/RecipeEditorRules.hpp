#pragma once
// The recipe editor's decisions as functions of its state: when Save is
// allowed, the name check's states, moving and dropping photos, the photo
// section's texts, the stepper chip, the remembered picker folders and the
// brand a new recipe starts with.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"
#include "recipes/views/RecipeEditorFields.hpp"

namespace zarid {

struct Profile;

// The answer of the name check.
struct NameAvailability {
    enum class State { idle, checking, available, taken };
    State state = State::idle;
    std::string author; // taken: the conflicting recipe's author, may be empty

    static NameAvailability idle() { return {}; }
    static NameAvailability checking() { return {State::checking, {}}; }
    static NameAvailability available() { return {State::available, {}}; }
    static NameAvailability taken(std::string author) { return {State::taken, std::move(author)}; }
    bool operator==(const NameAvailability&) const = default;
};

namespace RecipeEditor {

inline constexpr int kPhotoLimit = 10;

// What the Save rule reads.
struct SaveState {
    NameAvailability nameAvailability;
    std::string name;
    bool isBootstrapping = true;
    bool isSaving = false;
    bool draftSetupFailed = false;
    bool hasBrand = false;
    bool isReachable = true;
};
// Why Save is disabled, the first rule that applies; nothing when enabled.
// Photo uploads, deletions and order writes do not block it: they act on the
// backend at once and outlive the sheet, and Save writes none of their rows.
enum class SaveBlock { nameCheck, emptyName, bootstrapping, saving, draftFailed, noBrand, offline };
std::optional<SaveBlock> saveBlock(const SaveState& state);
inline bool isSaveDisabled(const SaveState& state) { return saveBlock(state).has_value(); }

// ---- Name check ----
// The state right after the name changed: idle for a blank name (no
// request), else checking with the trimmed name to ask about.
struct NameCheckStart {
    NameAvailability availability;
    std::optional<std::string> request; // the trimmed name to check after the pause
};
NameCheckStart nameChanged(std::string_view newName);
// An answer for `asked`, applied only while the current name still trims to it.
std::optional<NameAvailability> nameAnswer(std::string_view asked, std::string_view currentName, bool available,
                                           const std::optional<std::string>& conflictAuthor);

// ---- Photo order ----
// The list with `file` moved to `requested` (clamped); nothing when the file
// is not there or the place does not change.
std::optional<std::vector<std::string>> movePhoto(const std::vector<std::string>& files, std::string_view file,
                                                  int requested);
// The list after dropping `dragged` on `target`; nothing when the drop is
// not handled (no drag, onto itself, a name no longer in the list).
std::optional<std::vector<std::string>> dropPhoto(const std::vector<std::string>& files,
                                                  const std::optional<std::string>& dragged, std::string_view target);

// ---- Photo section texts ----
std::string photosHeading(std::size_t count);                         // "Photos (3/10)"
std::string photoTileLabel(std::size_t index, std::size_t count);     // "Cover photo, 1 of 3", "Photo 2 of 3"
std::string removePhotoLabel(std::size_t index, std::size_t count);   // "Remove cover photo, 1 of 3"
std::string addPhotosConfirmLabel(int picked);                        // "Add", "Add 1 photo", "Add 2 photos"
int pickerMaxSelection(std::size_t attached);                         // 10 minus the attached photos
// "Couldn't upload 2 photos: a.jpg: reason; b.jpg: reason".
struct UploadFailureText {
    std::string fileName;
    std::string error;
};
std::string uploadFailureMessage(const std::vector<UploadFailureText>& failures);

// ---- Stepper chip ----
// The default value text: 0 and −0 → "+0", 2 → "+2", −3 → "-3", 0.5 → "+0.5".
std::string stepperText(double value);
bool stepperCanStep(double value, double lower, double upper, int direction);
// value + step × direction, clamped into the range.
double stepperStepped(double value, double lower, double upper, double step, int direction);

// ---- Remembered picker folders ----
// The folder remembered for the recipe in the JSON text, or nothing (no such
// key, text that is not a JSON object of texts).
std::optional<std::string> rememberedPickerFolder(std::string_view json, const Uuid& recipe);
// The JSON text with the recipe's folder set (or removed for nothing);
// an unreadable text starts from an empty object.
std::string rememberPickerFolder(std::string_view json, const Uuid& recipe, const std::optional<std::string>& folder);

// ---- Brand ----
// The single brand of the profile's known camera bodies, or nothing.
std::optional<CameraBrand> defaultBrand(const Profile* profile);
// The brand a plain new recipe starts with.
CameraBrand startingBrand(const Profile* profile, std::string_view lastBrandRaw);
// "Fujifilm", "Ricoh".
std::string brandTitle(CameraBrand brand);
std::string brandSwitchTitle(CameraBrand brand); // "Switch to Ricoh?"

// ---- Preview ----
std::string previewAuthorName(const std::optional<std::string>& editedAuthor, const Profile* profile);

} // namespace RecipeEditor
} // namespace zarid
