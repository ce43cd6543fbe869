#include "library/services/EditClipboard.hpp"

#include "core/Date.hpp"
#include "core/Log.hpp"
#include "library/ImageDimensions.hpp"
#include "library/MediaKind.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

EditClipboard::EditClipboard(QObject* parent) : QObject(parent) {}

void EditClipboard::setPayload(std::optional<EditPayload> payload) {
    if (payload == payload_) return;
    payload_ = std::move(payload);
    emit payloadChanged();
}

void EditClipboard::copy(const std::filesystem::path& file, const RatingStore& store) {
    const auto& edits = store.pendingEdits();
    auto it = edits.find(file.filename().string());
    if (it == edits.end()) return;
    if (auto payload = EditPayload::from(it->second)) setPayload(std::move(payload));
}

EditClipboard::PasteResult EditClipboard::paste(const std::vector<std::filesystem::path>& files, RatingStore& store) {
    return paste(files, store, [](const std::filesystem::path& f) { return displayPixelSize(f); });
}

EditClipboard::PasteResult EditClipboard::paste(const std::vector<std::filesystem::path>& files, RatingStore& store,
                                                const SizeReader& sizeOf) {
    PasteResult result;
    if (!payload_ || files.empty()) return result;
    // Every photo gets an edit of its own time, a microsecond after the one
    // before: an apply knows which edit a photo was written with by that time
    // alone, and must not take one photo's edit for another's (say after
    // another program traded their names).
    constexpr double kApart = 1e-6;
    const Date now = Date::now();
    {
        RatingStore::ChangeBatch batch(store);
        for (const auto& file : files) {
            if (!isEditable(mediaKindOf(file))) {
                ++result.skipped;
                continue;
            }
            const std::string name = file.filename().string();
            std::optional<PendingEdit> existing;
            if (auto it = store.pendingEdits().find(name); it != store.pendingEdits().end()) existing = it->second;
            Size size;
            if (!existing) {
                // A new edit needs the photo's frame; without it the crop
                // could not be the untouched full frame.
                auto read = sizeOf(file);
                if (!read) {
                    ++result.skipped;
                    continue;
                }
                size = *read;
            }
            const Date at = now + kApart * (result.pasted + result.skipped);
            if (store.setPendingEdit(payload_->pastedOnto(existing, size, at), name, false)) {
                ++result.pasted;
            } else {
                ++result.skipped;
            }
        }
    }
    if (result.skipped > 0)
        log::info("PhotoLibrary", "Paste edits: " + std::to_string(result.pasted) + " pasted, " +
                                      std::to_string(result.skipped) + " skipped");
    store.flush();
    return result;
}

} // namespace zarid
