#include "apply/FolderApply.hpp"

#include <set>
#include <string>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "core/Log.hpp"
#include "library/services/PhotoLibrary.hpp"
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

    std::set<std::string> names;
    try {
        for (const auto& entry : BatchProgressLog(folder).readDecodable().entries) names.insert(entry.filename);
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not read the progress log: ") + e.what());
        names.clear();
    }
    return Interrupted{record->totalImages, static_cast<std::int64_t>(names.size()), record->startedAt, record->mode};
}

void FolderApply::discardInterrupted(const Path& folder) {
    if (!isOpen(folder) || runnerBusyOn(folder)) return;
    RatingStore* store = library_.ratingStore();
    const BatchProgressLog log(folder);
    const auto record = store->batchInProgress();
    const bool overwrite = record && record->mode.isOverwrite();

    // Over the originals, a success in the log is a photo that holds its
    // edit (or a staged file that does: it is installed now). Left pending,
    // the edit would be applied a second time by the next apply.
    std::set<std::string> written;
    if (overwrite) {
        std::set<std::string> successes;
        try {
            for (const auto& entry : log.readDecodable().entries)
                if (entry.success) successes.insert(entry.filename);
        } catch (const std::exception& e) {
            log::error(kFolderApplyLog, std::string("could not read the progress log: ") + e.what());
        }
        const auto recovery = BatchStaging::recover(folder, successes);
        const std::set<std::string> notInstalled(recovery.failed.begin(), recovery.failed.end());
        for (const auto& name : successes)
            if (!notInstalled.count(name)) written.insert(name);
    }

    try {
        log.remove();
    } catch (const std::exception& e) {
        log::error(kFolderApplyLog, std::string("could not delete the progress log: ") + e.what());
    }
    {
        RatingStore::ChangeBatch batch(*store);
        store->setBatchInProgress(std::nullopt);
        if (!written.empty()) {
            PendingEditMap edits = store->pendingEdits();
            for (const auto& name : written) edits.erase(name);
            store->setPendingEdits(std::move(edits));
        }
    }
    // The change callback has run; the sidecar is written now, replacing a
    // pending delayed save.
    store->flush();
}

} // namespace zarid
