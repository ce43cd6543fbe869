#pragma once
// What a batch apply decides before it writes anything: which names may be
// used as paths, the order of the work, the space it needs, where an export
// may go, and which pending edits a finished run may clear.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply/BatchProgressLog.hpp"
#include "core/FileStamp.hpp"
#include "library/DirectoryMetadata.hpp"

namespace zarid {

// A pending-edit name the batch turns into a path: one plain, non-hidden
// component (no "/", NUL, "." or "..", no leading dot). Other names fail
// without being touched.
bool isBatchFileName(std::string_view name);

namespace BatchPlan {

namespace fs = std::filesystem;

// The names in code-point order (every upper-case ASCII letter before every
// lower-case one): A.jpg, a.jpg, b.jpg.
std::vector<std::string> sortedNames(const PendingEditMap& edits);

// A photo a run is to write: its name and file when the run planned it (no
// file when nothing was at the name), and its edit.
struct PlannedPhoto {
    std::string name;
    std::optional<FileStamp> file;
    PendingEdit edit;
};

// The photos of `names` (sorted) in `folder` as they are now.
std::vector<PlannedPhoto> plan(const fs::path& folder, const std::vector<std::string>& names,
                               const PendingEditMap& edits);

// The fingerprints of files, each state of a file read at most once per
// value. Only read where identity alone does not decide: most files are never
// read.
class Fingerprints {
public:
    std::optional<std::string> of(const fs::path& file, const FileStamp& stamp);

    // Whether `test` holds for some line of `lines`, asked with the
    // fingerprints: a line that matches a file by identity is looked for
    // first, so a file is read only when no line knows it as it is.
    template <class Line, class Test>
    bool any(const std::vector<Line>& lines, Test test) {
        Fingerprints unread;
        unread.reads_ = false;
        const auto with = [&](Fingerprints& prints) {
            return std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return test(line, prints); });
        };
        return with(unread) || with(*this);
    }

private:
    using Key = std::tuple<std::string, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;
    std::map<Key, std::optional<std::string>> known_;
    bool reads_ = true; // false: every file is unknown by its bytes
};

// Whether the file `now` at `path` is the file the success `entry` wrote: the
// same file in the same state as the run left it (the fast path), or, where
// its device, inode or time changed (a remount, a move to another file system
// and back, a touch, a copy back), the same size and the same bytes.
bool isResultOf(const BatchProgressLog::Entry& entry, const fs::path& path, const FileStamp& now,
                Fingerprints& prints);

// Whether the file `now` at `path` is the photo the plan line `line` records,
// as it was planned: the same file in the same state, or the same bytes.
bool isPlannedPhoto(const BatchProgressLog::Entry& line, const fs::path& path, const FileStamp& now,
                    Fingerprints& prints);

// Whether the success `entry` says that the file `now` at `name` in `folder`
// (nothing when the name is free) holds the edit the entry wrote (isResultOf),
// whatever its name; a line of an earlier version, or a photo no longer at
// any name, is matched by its name.
bool holdsWrite(const BatchProgressLog::Entry& entry, const fs::path& folder, const std::string& name,
                const std::optional<FileStamp>& now, Fingerprints& prints);

// What a resumed apply still has to do: `planned` without the photos the
// log says this apply wrote already (a photo is written once per apply,
// under whatever name it has now) or failed to write (they count as failed
// again, with the logged reason). Lines of an earlier version know photos by
// their names only.
struct Resumption {
    std::vector<PlannedPhoto> work;
    std::vector<std::pair<std::string, std::string>> failedBefore; // name, reason
};
Resumption workList(const fs::path& folder, const std::vector<PlannedPhoto>& planned,
                      const std::vector<BatchProgressLog::Entry>& logged);

// The same from the plan the apply recorded before it wrote anything (`plan`,
// its lines), for the pending edits `edits` of `names` now: a file that holds
// what this apply wrote is done; a file that is a planned photo as planned is
// written (unless its last outcome was a failure); a file under a planned name
// that is neither fails with `changedReason`; a photo the plan does not know
// under a name it does not know is planned now.
Resumption workListFromPlan(const fs::path& folder, const std::vector<std::string>& names,
                            const PendingEditMap& edits, const std::vector<BatchProgressLog::Entry>& plan,
                            const std::vector<BatchProgressLog::Entry>& logged, const std::string& changedReason);

// Of a log the sidecar does not record (another program put back the
// sidecar from before the apply, or a finished run stopped before deleting
// its log), the successes that still prove a write: the file under a
// pending name now holds what the line wrote, and the edit pending there is
// the one it wrote. Those photos hold their edits; every other line is void.
// An export's line proves nothing here: its file is the original, and the
// edit went into the export folder.
std::vector<BatchProgressLog::Entry> provenWrites(const fs::path& folder, const PendingEditMap& edits,
                                                  const std::vector<BatchProgressLog::Entry>& logged);

// The sizes of the named files in `folder` plus a fifth, truncated to whole
// bytes; a file that cannot be read or a name that is no batch name counts 0.
std::int64_t requiredBytes(const fs::path& folder, const std::vector<std::string>& names);

// Whether `target` may receive an export of `source`: a folder named by one
// plain component directly inside `source`, and, when something is there
// already, a real folder (no link).
bool isExportTargetAllowed(const fs::path& source, const fs::path& target);

// The same folder, whatever trailing separators or "." components say.
bool samePath(const fs::path& a, const fs::path& b);

// The names in `current` (the folder's pending edits now) whose file holds
// exactly that edit by the log's successes: the file one of them wrote, and
// the edit it wrote (same lastModified). An edit changed after its photo was
// written stays pending. Lines of earlier versions say neither: their name's
// last record must be a success, the edit the one in `rendered`, and the
// edit no newer than the line.
std::vector<std::string> editsToClear(const fs::path& folder, const PendingEditMap& current,
                                      const std::vector<BatchProgressLog::Entry>& logged,
                                      const PendingEditMap& rendered);

// The pending edits `current` as an apply leaves them. An edit that its file
// holds by the log's successes goes (editsToClear). An edit still as the plan
// `plan` made it for a photo that another program then moved under another
// name follows that photo: it goes when the photo holds it wherever it is now
// (written there), and moves to the photo's name when the photo was not
// written and that name keeps no edit of its own. Left under its old name, it
// would be written onto whatever file took the name, on top of an edit there.
// An edit changed since the plan stays where the user made it.
PendingEditMap settledEdits(const fs::path& folder, const PendingEditMap& current,
                            const std::vector<BatchProgressLog::Entry>& plan,
                            const std::vector<BatchProgressLog::Entry>& logged, const PendingEditMap& rendered);

// Whether `line` records that the render of the success `entry` was dropped
// for good without taking its photo's place: a failure of the same name,
// photo and render.
bool isDropOf(const BatchProgressLog::Entry& line, const BatchProgressLog::Entry& entry);

// The lines that record such drops, `reason` theirs, for the successes of
// `logged` named in `notInstalled` (a recovery could not install them) whose
// render no file in `folder` holds now, each once. Kept in the log, they
// keep those successes from clearing edits later, once the staged file is
// gone.
std::vector<BatchProgressLog::Entry> droppedRenders(const fs::path& folder,
                                                    const std::vector<BatchProgressLog::Entry>& logged,
                                                    const std::vector<std::string>& notInstalled,
                                                    const std::string& reason);

// The lines of `logged` that prove what they say. A success whose render
// never took its photo's place proves no write: one the log records as
// dropped, and one whose name is in `notInstalled` (its install failed in the
// run or at a recovery, and `written`, the names of the files that hold what
// the log wrote, does not have it) once no file has its name. It clears no
// edit, not even one left under that name.
std::vector<BatchProgressLog::Entry> proofs(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged,
                                            const std::set<std::string>& notInstalled,
                                            const std::set<std::string>& written);

// Where in `folder` the file the success `entry` wrote is now (`hint`
// first): by identity, else by its size and bytes.
std::optional<fs::path> findResult(const fs::path& folder, const BatchProgressLog::Entry& entry, const fs::path& hint,
                                   Fingerprints& prints);

// The names in `folder` now of the files the log's successes wrote, sorted
// and each once.
std::vector<std::string> writtenNames(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged);

} // namespace BatchPlan

} // namespace zarid
