#pragma once
// The content of a folder's sidecar ".zarid-metadata.json": ratings and
// flags, pending edits and the record of a batch apply, keyed by file name.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Json.hpp"
#include "edit/BatchState.hpp"
#include "edit/PendingEdit.hpp"
#include "library/FilteredListing.hpp"
#include "library/ImageRating.hpp"

namespace zarid {

using PendingEditMap = std::unordered_map<std::string, PendingEdit>;

struct DirectoryMetadata {
    static constexpr std::int64_t kCurrentVersion = 2;

    std::int64_t version = 1; // read and written, never acted on
    RatingMap images;
    PendingEditMap pendingEdits;
    std::optional<BatchState> batchInProgress;
};

// The entries with a flag or a rating other than 0.
RatingMap pruneEmptyRatings(const RatingMap& ratings);

// A key the reader keeps: a plain file name. Keys come from outside, so one
// holding "/" or NUL, or "." or "..", or the empty text, is dropped.
bool isAcceptableFileNameKey(std::string_view key);

// False when the edit holds a non-finite number, which no file can store.
bool isStorable(const PendingEdit& edit);
bool isStorable(const BatchState& batch);

// Compact JSON with "/" written as "\/"; "batchInProgress" only when set.
// Throws json::EncodeError on a non-finite number.
std::string encodeDirectoryMetadata(const DirectoryMetadata& metadata);

// One pending edit's value as the sidecar holds it under its file name.
std::string encodePendingEdit(const PendingEdit& edit);

// An edit's encoded value (encodePendingEdit), looked up by file name; a
// caller may keep the texts between writes and encode only what changed.
using PendingEditText = std::function<const std::string&(const std::string& fileName, const PendingEdit& edit)>;

// The bytes of encodeDirectoryMetadata from the parts, copying none of them,
// written over `out` (whose capacity a caller may keep between writes: a
// large text in fresh memory costs a page fault every 4 KiB). With
// `skipEmptyRatings`, the ratings pruneEmptyRatings drops are left out.
void encodeDirectoryMetadata(std::string& out, std::int64_t version, const RatingMap& images, bool skipEmptyRatings,
                             const PendingEditMap& pendingEdits, const std::optional<BatchState>& batch,
                             const PendingEditText& editText);

// Throws json::DecodeError when the file is unreadable: not JSON, not an
// object, a required member missing, a value of the wrong type anywhere, a
// flag other than "pick" and "reject". Unknown members are ignored; entries
// under unacceptable keys are dropped.
DirectoryMetadata decodeDirectoryMetadata(std::string_view bytes);

} // namespace zarid
