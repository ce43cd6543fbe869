/*
 * Edits the sidecar of a folder as one read, change and store cycle on the whole decoded content.
 * The three public functions differ in how they change the metadata and in what they do when the
 * file cannot be read, but share one store step that prunes, deletes or encodes and writes. To
 * carry entries between folders, the result of a take has the form that put accepts.
 */
#include "library/SidecarEntries.hpp"

#include "core/Log.hpp"
#include "library/DirectoryMetadata.hpp"
#include "library/SidecarFile.hpp"

namespace zarid::SidecarEntries {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSidecarEntriesLog = "RatingStore";

bool store(const fs::path& folder, DirectoryMetadata metadata) {
    // Pruning comes before the emptiness test, so a sidecar holding nothing but empty ratings is
    // removed rather than written.
    metadata.images = pruneEmptyRatings(metadata.images);
    if (metadata.images.empty() && metadata.pendingEdits.empty() && !metadata.batchInProgress) {
        SidecarFile::remove(folder);
        return true;
    }
    metadata.version = DirectoryMetadata::kCurrentVersion;
    std::string bytes;
    // Encoding finishes before the file is touched, so an exception here leaves the old sidecar in
    // place.
    try {
        bytes = encodeDirectoryMetadata(metadata);
    } catch (const std::exception& e) {
        log::error(kSidecarEntriesLog, std::string("Failed to save metadata: ") + e.what());
        return false;
    }
    if (auto ec = SidecarFile::write(folder, bytes)) {
        log::error(kSidecarEntriesLog, "Failed to save metadata: " + ec.message());
        return false;
    }
    return true;
}

} // namespace

std::map<std::string, SidecarEntry> take(const fs::path& folder, const std::vector<std::string>& names) {
    std::map<std::string, SidecarEntry> taken;
    auto read = SidecarFile::read(folder);
    // An absent and an unreadable sidecar both give an empty result.
    if (read.status != SidecarFile::ReadResult::Status::loaded) return taken;
    bool changed = false;
    for (const auto& name : names) {
        SidecarEntry entry;
        if (auto it = read.metadata.images.find(name); it != read.metadata.images.end()) {
            entry.rating = it->second;
            read.metadata.images.erase(it);
            // Set even for an empty rating: it is dropped from the file but not returned. A name
            // listed twice finds nothing the second time.
            changed = true;
        }
        if (auto it = read.metadata.pendingEdits.find(name); it != read.metadata.pendingEdits.end()) {
            entry.edit = it->second;
            read.metadata.pendingEdits.erase(it);
            changed = true;
        }
        if (!entry.isEmpty()) taken.emplace(name, std::move(entry));
    }
    // When the store fails the entries are still in the file, so none are returned; otherwise a
    // caller could put them elsewhere and have them twice.
    if (changed && !store(folder, std::move(read.metadata))) return {};
    return taken;
}

bool put(const fs::path& folder, const std::map<std::string, SidecarEntry>& entries) {
    if (entries.empty()) return true;
    auto read = SidecarFile::read(folder);
    if (read.status == SidecarFile::ReadResult::Status::unreadable) {
        log::error(kSidecarEntriesLog, "Kept an unreadable sidecar; entries not carried into " + log::priv(folder.string()));
        return false;
    }
    DirectoryMetadata metadata = std::move(read.metadata);
    for (const auto& [name, entry] : entries) {
        // Both old values go first, so an entry with only a rating also clears an earlier pending
        // edit under that name.
        metadata.images.erase(name);
        metadata.pendingEdits.erase(name);
        if (entry.rating && !entry.rating->isEmpty()) metadata.images.emplace(name, *entry.rating);
        if (entry.edit) metadata.pendingEdits.emplace(name, *entry.edit);
    }
    return store(folder, std::move(metadata));
}

bool rewrite(const fs::path& folder, const std::function<void(DirectoryMetadata&)>& change) {
    auto read = SidecarFile::read(folder);
    if (read.status == SidecarFile::ReadResult::Status::unreadable) {
        log::error(kSidecarEntriesLog, "Kept an unreadable sidecar in " + log::priv(folder.string()) + ": " + read.error);
        return false;
    }
    change(read.metadata);
    return store(folder, std::move(read.metadata));
}

} // namespace zarid::SidecarEntries
