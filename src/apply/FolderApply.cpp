#include "apply/FolderApply.hpp"

#include <set>
#include <string>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchPlan.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "core/Log.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/SidecarEntries.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

namespace {
constexpr const char* kFolderApplyLog = "MainView";
} // namespace

FolderApply::FolderApply(PhotoLibrary& library, BatchApplyRunner& runner) : library_(library), runner_(runner) {}

std::int64_t FolderApply::pendingCount() const {
    const RatingStore* store = library_.openFolderStore();
    return store ? static_cast<std::int64_t>(store->pendingEdits().size()) : 0;
}

bool FolderApply::start(const ApplyMode& mode) {
    RatingStore* store = library_.openFolderStore();
    if (!store) return false;
    const Path folder = *library_.currentFolderURL();
    // An interrupted run goes on only in its own mode. Another mode starts
    // afresh once the interrupted run is settled: over the originals, the
    // photos it wrote hold their edits and lose them, so no later apply
    // writes them a second time.
    if (const auto& record = store->batchInProgress(); record && !(record->mode == mode)) discardInterrupted(folder);
    if (store->pendingEdits().empty()) return false;
    runner_.run(folder, mode, store->pendingEdits(), *store);
    return true;
}

bool FolderApply::runnerBusyOn(const Path& folder) const { return runner_.activeSourceFolder() == folder; }

bool FolderApply::isOpen(const Path& folder) const {
    const RatingStore* store = library_.openFolderStore();
    return store && store->holdsFolder(folder);
}

std::optional<FolderApply::Hold> FolderApply::hold(const Path& folder, HoldSide side) const {
    static constexpr const char* kTitle = "Finish the Apply First";
    const std::string name = "\u201C" + folder.filename().string() + "\u201D";
    const std::string what = side == HoldSide::from ? "Photos in " + name + " can\u2019t be moved or split"
                                                    : "Photos can\u2019t be moved or copied into " + name;
    if (const auto active = runner_.activeSourceFolder(); active && BatchPlan::samePath(*active, folder))
        return Hold{kTitle, what + " while its edits are being applied. Wait for the apply to finish or stop it."};
    bool recorded = false;
    const bool open = isOpen(folder);
    if (open) {
        recorded = library_.ratingStore()->batchInProgress().has_value();
    } else {
        const auto read = SidecarFile::read(folder);
        recorded = read.status == SidecarFile::ReadResult::Status::loaded && read.metadata.batchInProgress;
    }
    if (!recorded) return std::nullopt;
    // Inside the folder its prompt is one step away; elsewhere the folder is
    // opened first.
    return Hold{kTitle,
                what + " while its interrupted apply waits. " +
                    (open ? std::string("Choose Resume or Discard first.")
                          : "Open " + name + " and choose Resume or Discard first.")};
}

void FolderApply::clearProvenEdits(const Path& folder) {
    const BatchProgressLog log(folder);
    if (runnerBusyOn(folder) || !log.exists()) return;
    const bool open = isOpen(folder);
    RatingStore* store = open ? library_.ratingStore() : nullptr;
    PendingEditMap edits;
    if (store) {
        if (store->batchInProgress()) return;
        edits = store->pendingEdits();
    } else {
        const auto read = SidecarFile::read(folder);
        if (read.status != SidecarFile::ReadResult::Status::loaded || read.metadata.batchInProgress) return;
        edits = read.metadata.pendingEdits;
    }
    if (edits.empty()) return;
    std::vector<std::string> proven;
    try {
        proven = BatchPlan::editsToClear(folder, edits, BatchPlan::provenWrites(folder, edits, log.readDecodable().entries),
                                         edits);
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not read the progress log: ") + e.what());
        return;
    }
    if (proven.empty()) return;
    log::info(kFolderApplyLog, std::to_string(proven.size()) + " pending edits their photos hold already are cleared");
    if (store) {
        for (const auto& name : proven) edits.erase(name);
        store->setPendingEdits(std::move(edits));
        store->flush();
        return;
    }
    if (!SidecarEntries::rewrite(folder, [&](DirectoryMetadata& metadata) {
            // Only the very edits the log proves.
            for (const auto& name : proven) {
                const auto it = metadata.pendingEdits.find(name);
                if (it != metadata.pendingEdits.end() && it->second.lastModified == edits.at(name).lastModified)
                    metadata.pendingEdits.erase(it);
            }
        }))
        log::error(kFolderApplyLog, "could not clear the edits the progress log proves written");
}

std::optional<FolderApply::Interrupted> FolderApply::interrupted(const Path& folder) const {
    // A live run records itself too; it is not interrupted.
    if (runnerBusyOn(folder)) return std::nullopt;
    std::optional<BatchState> record;
    if (isOpen(folder)) {
        record = library_.ratingStore()->batchInProgress();
    } else {
        auto read = SidecarFile::read(folder);
        if (read.status == SidecarFile::ReadResult::Status::loaded) record = std::move(read.metadata.batchInProgress);
    }
    if (!record) return std::nullopt;

    // The photos the run tried, written or failed, as the apply bar counts
    // them once the run resumes: each once, known by its file (lines of
    // earlier versions by their name).
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    std::set<std::string> names;
    try {
        for (const auto& entry : BatchProgressLog(folder).readDecodable().entries) {
            if (entry.photo) files.insert({entry.photo->device, entry.photo->inode});
            else names.insert(entry.filename);
        }
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not read the progress log: ") + e.what());
        files.clear();
        names.clear();
    }
    return Interrupted{record->totalImages, static_cast<std::int64_t>(files.size() + names.size()), record->startedAt,
                       record->mode};
}

void FolderApply::discardInterrupted(const Path& folder) {
    if (!isOpen(folder) || runnerBusyOn(folder)) return;
    RatingStore* store = library_.ratingStore();
    const BatchProgressLog log(folder);
    const auto record = store->batchInProgress();
    const bool overwrite = record && record->mode.isOverwrite();

    // Over the originals, a success in the log is a photo that holds its
    // edit (or a staged file that does: it is installed now). Left pending,
    // that edit would be applied a second time by the next apply; an edit
    // changed after its photo was written stays.
    std::vector<BatchProgressLog::Entry> entries;
    std::vector<BatchProgressLog::Entry> plan;
    try {
        auto read = log.readDecodable();
        entries = std::move(read.entries);
        plan = std::move(read.plan);
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not read the progress log: ") + e.what());
    }
    // An export's folder comes from the sidecar: only one inside this folder.
    if (record && (overwrite || BatchPlan::isExportTargetAllowed(folder, record->mode.targetFolder))) {
        // What a write killed before its rename left of the run's files.
        std::vector<std::string> names;
        for (const auto& [name, edit] : store->pendingEdits()) names.push_back(name);
        for (const auto& entry : entries) names.push_back(entry.filename);
        BatchStaging::removeStaleTemporaries(folder, overwrite ? folder : record->mode.targetFolder, overwrite, names);
        if (!overwrite) BatchStaging::removeAll(record->mode.targetFolder);
    }
    std::optional<PendingEditMap> settled;
    if (overwrite) {
        const auto recovery = BatchStaging::recover(folder, entries, store->pendingEdits());
        // A success whose render could not take its photo's place now either
        // (the photo went before its install), or whose render the log
        // records as dropped, proves no write, as at the finish: the photo
        // never held that edit.
        const std::set<std::string> notInstalled(recovery.failed.begin(), recovery.failed.end());
        const auto writtenNow = BatchPlan::writtenNames(folder, entries);
        const auto proofs =
            BatchPlan::proofs(folder, entries, notInstalled, std::set<std::string>(writtenNow.begin(), writtenNow.end()));
        // Lines of earlier versions do not say which edit they wrote: the
        // edit pending now counts as the one written, as it did then. An
        // edit follows its photo where another program moved it.
        settled = BatchPlan::settledEdits(folder, store->pendingEdits(), plan, proofs, store->pendingEdits());
    }

    try {
        log.remove();
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not delete the progress log: ") + e.what());
    }
    {
        RatingStore::ChangeBatch batch(*store);
        store->setBatchInProgress(std::nullopt);
        if (settled) store->setPendingEdits(std::move(*settled));
    }
    // The change callback has run; the sidecar is written now, replacing a
    // pending delayed save.
    store->flush();
}

} // namespace zarid
