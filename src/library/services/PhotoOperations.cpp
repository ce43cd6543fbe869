/*
 * Moves, copies, duplicates and renames photo files on disk and keeps their ratings and pending
 * edits in step. Entries of the open folder live in the library's RatingStore, those of other
 * folders go through SidecarEntries, and isInOpenFolder decides between the two. A transfer first
 * asks whether the folders are held, then handles the files one by one, then settles the entries
 * of those that succeeded, and last refreshes listing and counts. A move carries the entries
 * along, while a copy starts without any. A rename patches the listing and the selection itself
 * instead of rescanning.
 */
#include "library/services/PhotoOperations.hpp"

#include <map>

#include "core/Log.hpp"
#include "library/FolderCovering.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/SidecarEntries.hpp"
#include "library/services/LibrarySources.hpp"

namespace zarid {

namespace {

constexpr const char* kPhotoOperationsLog = "PhotoLibrary";

// Progress text for the log: 2 done of 3 asked gives "2/3".
std::string counted(std::size_t done, std::size_t asked) { return std::to_string(done) + "/" + std::to_string(asked); }

// Appends the folder unless it is already there, keeping first-seen order. Paths are compared as
// text, so two spellings of one folder count as two.
void addFolder(std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
    for (const auto& f : folders)
        if (f.native() == folder.native()) return;
    folders.push_back(folder);
}

// Reads what the store keeps under a name. A missing or empty rating leaves entry.rating unset, so
// it is treated like no rating at all.
SidecarEntry storeEntry(const RatingStore& store, const std::string& name) {
    SidecarEntry entry;
    if (auto it = store.ratings().find(name); it != store.ratings().end() && !it->second.isEmpty()) entry.rating = it->second;
    if (auto it = store.pendingEdits().find(name); it != store.pendingEdits().end()) entry.edit = it->second;
    return entry;
}

} // namespace

// Returns true when the caller must stop before touching any file. An empty destination means the
// files stay in their own folders, and leaving says that they depart from there. From A to B, a
// move checks A as left and B as entered, a copy only B as entered, and a duplicate in place only
// A as entered.
bool PhotoOperations::refusedWhileHeld(const std::vector<Path>& files, const Path& destination, bool leaving) {
    std::vector<Path> folders;
    for (const auto& file : files) addFolder(folders, file.parent_path());
    const std::vector<Path> into{destination.empty() ? folders : std::vector<Path>{destination}};
    if (sources_.refuseWhenHeld(leaving ? folders : std::vector<Path>{}, into)) return true;
    // The destination joins the list only after the check, so that carryInterruptedSplits covers
    // both ends of the transfer before any entry is read or written.
    if (!destination.empty()) addFolder(folders, destination);
    sources_.carryInterruptedSplits(folders);
    return false;
}

// Decides between the store and a closed folder's sidecar. The comparison is textual and is false
// when no folder is open.
bool PhotoOperations::isInOpenFolder(const Path& file) const {
    const auto& current = sources_.library().currentFolderURL();
    return current && file.parent_path().native() == current->native();
}

// Returns the new paths of the files that moved. A failing file is logged and skipped while the
// others go on, so the result can be shorter than the request; it is empty when the transfer is
// refused.
std::vector<PhotoOperations::Path> PhotoOperations::movePhotos(const std::vector<Path>& files, const Path& given) {
    const Path destination = canonicalFolder(given);
    if (refusedWhileHeld(files, destination, true)) return {};
    PhotoLibrary& library = sources_.library();
    RatingStore& store = *library.ratingStore();
    std::vector<std::pair<Path, Path>> moved;
    for (const auto& file : files) {
        // The name is asked for anew after the earlier files have arrived, so that two files named
        // alike from different folders can be told apart.
        const Path target = LibraryFileOps::availableName(file, destination, LibraryFileOps::NamingMode::numbered);
        try {
            LibraryFileOps::moveItem(file, target);
            // Reached only when moveItem did not throw; everything below works from this list, so
            // a photo that stayed behind keeps its entries.
            moved.emplace_back(file, target);
        } catch (const std::exception& e) {
            log::error(kPhotoOperationsLog, "movePhotos: " + log::priv(file.filename().string()) + " \xE2\x86\x92 " +
                                 log::priv(destination.string()) + ": " + e.what());
        }
    }

    // Gather each moved photo's entries from where they were kept: the open
    // folder's store, or the sidecar of a closed folder (taken out of it).
    struct Arrival {
        Path from, to;
        SidecarEntry entry;
    };
    // Grouping by folder lets each closed sidecar be taken from once, however many of its photos
    // moved.
    std::map<std::string, std::map<std::string, Path>> fromClosed; // folder → old name → old URL
    std::map<std::string, Path> newPlace;                          // old URL → new URL
    std::vector<Arrival> arriving;
    std::vector<Path> oldURLs;
    for (const auto& [from, to] : moved) {
        oldURLs.push_back(from);
        newPlace[from.native()] = to;
        if (isInOpenFolder(from)) {
            arriving.push_back({from, to, storeEntry(store, from.filename().string())});
        } else {
            fromClosed[from.parent_path().native()][from.filename().string()] = from;
        }
    }
    // A photo without entries arrives with none: what the destination still
    // kept under its name (a file deleted behind Zarid's back) goes.
    for (const auto& [folder, names] : fromClosed) {
        std::vector<std::string> list;
        for (const auto& entry : names) list.push_back(entry.first);
        auto taken = SidecarEntries::take(Path(folder), list);
        for (const auto& [name, from] : names) {
            auto it = taken.find(name);
            // The loop runs over the names asked for, not over those taken, so a photo without
            // entries still gets an empty arrival. The lookup in newPlace cannot fail, since the
            // loop above filled it for each moved file.
            arriving.push_back({from, newPlace.at(from.native()), it == taken.end() ? SidecarEntry{} : it->second});
        }
    }
    // Must come after the gathering, because storeEntry reads the very entries that are dropped
    // here.
    library.dropSidecarEntries(oldURLs);

    // Store them at the new places. Entries that a closed folder's sidecar
    // refuses (it cannot be read or written) go back under the old names
    // rather than being lost.
    bool storeTouched = false;
    // Holds pointers into arriving, which must not grow from here on.
    std::map<std::string, std::vector<const Arrival*>> toClosed; // folder → arrivals
    for (const auto& a : arriving) {
        if (isInOpenFolder(a.to)) {
            // Unset values are passed on too, and clear whatever the store had under this name.
            store.setEntries(a.to.filename().string(), a.entry.rating, a.entry.edit);
            storeTouched = true;
        } else {
            toClosed[a.to.parent_path().native()].push_back(&a);
        }
    }
    for (const auto& [folder, list] : toClosed) {
        std::map<std::string, SidecarEntry> entries;
        for (const auto* a : list) entries[a->to.filename().string()] = a->entry;
        if (SidecarEntries::put(Path(folder), entries)) continue;
        for (const auto* a : list) {
            // Only entries go back; the file itself stays at its new place. An empty entry has
            // nothing to lose.
            if (a->entry.isEmpty()) continue;
            if (isInOpenFolder(a->from)) {
                store.setEntries(a->from.filename().string(), a->entry.rating, a->entry.edit);
                storeTouched = true;
            } else {
                SidecarEntries::put(a->from.parent_path(), {{a->from.filename().string(), a->entry}});
            }
        }
    }
    // One write covers both the arrivals and the entries put back.
    if (storeTouched) store.flush();

    std::vector<Path> folders;
    std::vector<Path> result;
    for (const auto& [from, to] : moved) {
        addFolder(folders, from.parent_path());
        result.push_back(to);
    }
    addFolder(folders, destination);
    refreshAfterTransfer(folders);
    log::info(kPhotoOperationsLog, "movePhotos: " + counted(moved.size(), files.size()) + " \xE2\x86\x92 " + log::priv(destination.string()));
    return result;
}

// Shared body of copyPhotos and duplicatePhotos; the label only tells them apart in the log.
std::vector<PhotoOperations::Path> PhotoOperations::copyAll(const std::vector<Path>& files, const Path& given,
                                                            const char* label) {
    const Path destination = canonicalFolder(given);
    // A copy leaves its photo and the photo's entries where they are.
    if (refusedWhileHeld(files, destination, false)) return {};
    std::vector<Path> copies;
    for (const auto& file : files) {
        const Path target = LibraryFileOps::availableName(file, destination, LibraryFileOps::NamingMode::numbered);
        try {
            LibraryFileOps::copyItem(file, target);
            copies.push_back(target);
        } catch (const std::exception& e) {
            log::error(kPhotoOperationsLog, std::string(label) + ": " + log::priv(file.filename().string()) + " \xE2\x86\x92 " +
                                 log::priv(destination.string()) + ": " + e.what());
        }
    }
    // A copy may take a name under which entries of a vanished file remain; without this it would
    // show them as its own.
    clearArrivedEntries(copies);
    refreshAfterTransfer({destination});
    log::info(kPhotoOperationsLog, std::string(label) + ": " + counted(copies.size(), files.size()) + " \xE2\x86\x92 " +
                        log::priv(destination.string()));
    return copies;
}

std::vector<PhotoOperations::Path> PhotoOperations::copyPhotos(const std::vector<Path>& files, const Path& destination) {
    return copyAll(files, destination, "copyPhotos");
}

std::vector<PhotoOperations::Path> PhotoOperations::duplicatePhotos(const std::vector<Path>& files,
                                                                    const Path& destination) {
    return copyAll(files, destination, "duplicatePhotos");
}

// Works like copyAll, but each file's target folder is its own, so several folders may be affected
// and names follow the copy scheme.
std::vector<PhotoOperations::Path> PhotoOperations::duplicateInPlace(const std::vector<Path>& files) {
    // The duplicates arrive beside their photos.
    if (refusedWhileHeld(files, {}, false)) return {};
    std::vector<Path> duplicates;
    std::vector<Path> folders;
    for (const auto& file : files) {
        const Path folder = file.parent_path();
        addFolder(folders, folder);
        const Path target = LibraryFileOps::availableName(file, folder, LibraryFileOps::NamingMode::copy);
        try {
            LibraryFileOps::copyItem(file, target);
            duplicates.push_back(target);
        } catch (const std::exception& e) {
            log::error(kPhotoOperationsLog, "duplicatePhotos: " + log::priv(file.filename().string()) + ": " + e.what());
        }
    }
    clearArrivedEntries(duplicates);
    refreshAfterTransfer(folders);
    log::info(kPhotoOperationsLog, "duplicatePhotos: " + counted(duplicates.size(), files.size()));
    return duplicates;
}

// Returns the photo's path after renaming, or the given one when it did not change. An exception
// from the rename on disk reaches the caller before any entry has been altered.
PhotoOperations::Path PhotoOperations::renamePhoto(const Path& photo, std::string_view newBaseName) {
    sources_.carryInterruptedSplits({photo.parent_path()});
    PhotoLibrary& library = sources_.library();
    RatingStore& store = *library.ratingStore();
    const bool open = isInOpenFolder(photo);
    const std::string oldName = photo.filename().string();
    const SidecarEntry entry = open ? storeEntry(store, oldName) : SidecarEntry{};

    const Path renamed = LibraryFileOps::renamePhoto(photo, newBaseName);
    if (renamed.native() == photo.native()) return photo;
    const std::string newName = renamed.filename().string();

    if (open) {
        {
            // The inner block ends the batch before the flush. The new name is written first and
            // the old one cleared second, which relies on the early return above: with equal names
            // the second call would erase the first.
            RatingStore::ChangeBatch batch(store);
            store.setEntries(newName, entry.rating, entry.edit);
            store.setEntries(oldName, std::nullopt, std::nullopt);
        }
        store.flush();
        std::vector<Path> urls = library.imageURLs();
        for (auto& url : urls) {
            if (url.native() == photo.native()) {
                url = renamed;
                break;
            }
        }
        // The store already knows the new name here, so the filtered listing is rebuilt with the
        // photo's rating in place. Swapping the path within the list keeps the photo's position.
        library.setImageURLs(std::move(urls));
        // The selection holds paths, so the old one must be exchanged or the photo would drop out
        // of it.
        if (library.selectedURLs().contains(photo)) {
            PathSet selected = library.selectedURLs();
            selected.erase(photo);
            selected.insert(renamed);
            library.setSelectedURLs(std::move(selected));
        }
    } else {
        // Outside the open folder the entries move within that folder's sidecar.
        auto taken = SidecarEntries::take(photo.parent_path(), {oldName});
        if (auto it = taken.find(oldName); it != taken.end()) SidecarEntries::put(photo.parent_path(), {{newName, it->second}});
    }
    log::info(kPhotoOperationsLog, "renamePhoto: " + log::priv(oldName) + " \xE2\x86\x92 " + log::priv(newName));
    return renamed;
}

// Removes leftover entries under the names of newly arrived files, in the store for the open
// folder and in the sidecar for others.
void PhotoOperations::clearArrivedEntries(const std::vector<Path>& arrived) {
    RatingStore& store = *sources_.library().ratingStore();
    std::map<std::string, std::vector<std::string>> closed; // folder → names
    bool storeTouched = false;
    {
        RatingStore::ChangeBatch batch(store);
        for (const auto& file : arrived) {
            const std::string name = file.filename().string();
            if (!isInOpenFolder(file)) {
                closed[file.parent_path().native()].push_back(name);
                continue;
            }
            // Names without entries leave the store untouched, so a copy that displaces nothing
            // causes no write.
            if (store.ratings().count(name) || store.pendingEdits().count(name)) {
                store.setEntries(name, std::nullopt, std::nullopt);
                storeTouched = true;
            }
        }
    }
    if (storeTouched) store.flush();
    // The entries returned by take are discarded on purpose; removing them is the aim.
    for (const auto& [folder, names] : closed) SidecarEntries::take(Path(folder), names);
}

void PhotoOperations::refreshAfterTransfer(const std::vector<Path>& folders) {
    PhotoLibrary& library = sources_.library();
    // Takes a copy of the path, so it stays valid even if the scan changes the library's current
    // folder.
    if (const auto current = library.currentFolderURL()) {
        for (const auto& folder : folders) {
            if (folder.native() == current->native()) {
                sources_.scanFolder(*current);
                break;
            }
        }
    }
    // Counts are renewed for each affected folder, open or not, while the rescan above concerns
    // the open one alone.
    library.refreshMediaCounts(folders);
}

} // namespace zarid
