/*
 * Decides what a batch still has to render, what it already wrote and which pending edits are
 * done, by matching plan and log lines against the files now in the folder. A file is recognised
 * by its stamp first, and by a fingerprint of its bytes only when the stamp differs but the size
 * agrees, so a photo that was renamed or copied back is still found. Lines without a photo stamp
 * are matched by name instead. A success whose render was lost is cancelled by a drop line, which
 * isDropOf pairs with it. The results are lists and maps for the caller to act on.
 */
#include "apply/BatchPlan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

namespace zarid {

// A leading dot is refused even where the key check accepts the name, so ".a.jpg" gets no stamp in
// plan and its edit is not cleared by editsToClear.
bool isBatchFileName(std::string_view name) { return isAcceptableFileNameKey(name) && name.front() != '.'; }

namespace BatchPlan {

std::vector<std::string> sortedNames(const PendingEditMap& edits) {
    std::vector<std::string> names;
    names.reserve(edits.size());
    for (const auto& [name, edit] : edits) names.push_back(name);
    // Byte order of UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the order of `names` and drops those without an edit. An unusable name, or one whose file
// gives no stamp, stays in the list with an empty stamp, so callers must test `file` before
// reading it.
std::vector<PlannedPhoto> plan(const fs::path& folder, const std::vector<std::string>& names,
                               const PendingEditMap& edits) {
    std::vector<PlannedPhoto> planned;
    planned.reserve(names.size());
    for (const auto& name : names) {
        const auto edit = edits.find(name);
        if (edit == edits.end()) continue;
        std::optional<FileStamp> file;
        if (isBatchFileName(name)) file = fileStamp(folder / name);
        planned.push_back({name, file, edit->second});
    }
    return planned;
}

// The cache key holds the path and the whole stamp, so a file that changes gets a new key and is
// read afresh. With reads switched off the answer is empty, and the comparisons below then rest on
// stamps alone.
std::optional<std::string> Fingerprints::of(const fs::path& file, const FileStamp& stamp) {
    if (!reads_) return std::nullopt;
    const Key key{file.string(), stamp.device, stamp.inode, stamp.size, stamp.modifiedNs};
    const auto it = known_.find(key);
    if (it != known_.end()) return it->second;
    auto print = fileFingerprint(file);
    // A file that changed while it was read is not the state asked about.
    if (fileStamp(file) != stamp) print.reset();
    // An empty print is stored too, so a file that could not be read, or changed during the read,
    // is not read again for the same key.
    known_.emplace(key, print);
    return print;
}

// Tests run from cheap to costly: an equal stamp settles it, a different size rules it out, and
// only then are the bytes read. A result copied away and back has a new inode but the same size
// and bytes, so it still counts.
bool isResultOf(const BatchProgressLog::Entry& entry, const fs::path& path, const FileStamp& now,
                Fingerprints& prints) {
    if (!entry.success || !entry.result) return false;
    if (now == *entry.result) return true;
    if (!entry.resultFingerprint || now.size != entry.result->size) return false;
    const auto print = prints.of(path, now);
    return print && *print == *entry.resultFingerprint;
}

// The counterpart of isResultOf for the state before the write: it compares with the photo stamp
// and its fingerprint, not with the result.
bool isPlannedPhoto(const BatchProgressLog::Entry& line, const fs::path& path, const FileStamp& now,
                    Fingerprints& prints) {
    if (!line.photo) return false;
    if (now == *line.photo) return true;
    if (!line.fingerprint || now.size != line.photo->size) return false;
    const auto print = prints.of(path, now);
    return print && *print == *line.fingerprint;
}

// Where the line has no result stamp, or the file is gone, there is nothing to compare and the
// logged name decides. A photo deleted after its write therefore still counts as written under
// that name.
bool holdsWrite(const BatchProgressLog::Entry& entry, const fs::path& folder, const std::string& name,
                const std::optional<FileStamp>& now, Fingerprints& prints) {
    if (!entry.success) return false;
    if (!entry.result || !now) return entry.filename == name;
    return isResultOf(entry, folder / name, *now, prints);
}

namespace {

// Whether `line` records the drop of the render of one of `logged`'s successes.
bool isDropLine(const BatchProgressLog::Entry& line, const std::vector<BatchProgressLog::Entry>& logged) {
    // A plain render failure carries no result stamp and so is not taken for a drop. The whole log
    // is searched, so the order of the two lines does not matter.
    return !line.success && line.result &&
           std::any_of(logged.begin(), logged.end(), [&](const auto& entry) { return isDropOf(line, entry); });
}

} // namespace

// For each planned photo the last log line about it decides. No line means work, a failure goes to
// `failedBefore` with its text, and a success puts the photo in neither list.
Resumption workList(const fs::path& folder, const std::vector<PlannedPhoto>& planned,
                    const std::vector<BatchProgressLog::Entry>& logged) {
    Fingerprints prints;
    Resumption result;
    result.work.reserve(planned.size());
    for (const auto& photo : planned) {
        const BatchProgressLog::Entry* last = nullptr; // the photo's last line
        for (const auto& entry : logged) {
            // A dropped render is no outcome: the photo is tried again.
            if (isDropLine(entry, logged)) continue;
            // A line with a photo stamp is matched by file, whatever the name. A success is
            // compared with the state after the write, a failure with the photo's own stamp. The
            // test of `photo.file` comes first because both branches need a stamp.
            const bool about = entry.photo ? photo.file && (entry.success
                                                                ? holdsWrite(entry, folder, photo.name, photo.file, prints)
                                                                : *entry.photo == *photo.file)
                                           : entry.filename == photo.name;
            if (about) last = &entry;
        }
        if (!last) {
            result.work.push_back(photo);
        } else if (!last->success) {
            result.failedBefore.emplace_back(photo.name, last->errorDescription.value_or(std::string()));
        }
    }
    return result;
}

namespace {

// A name's last line of an earlier version decides its outcome (a success
// whose install failed may be followed by a failure).
std::map<std::string, bool> lastOldOutcomes(const std::vector<BatchProgressLog::Entry>& logged) {
    // Later lines overwrite earlier ones, so a success followed by a failure for a.jpg leaves
    // false. Lines with a photo stamp are left out, since they are matched by file elsewhere.
    std::map<std::string, bool> last;
    for (const auto& entry : logged)
        if (!entry.photo) last[entry.filename] = entry.success;
    return last;
}

} // namespace

// Like workList, but checks each name against the recorded plan as well. For each edit it asks in
// turn whether the file exists, whether it already holds a write, which plan line it belongs to,
// and whether that photo failed before. The first answer that settles the matter ends the search,
// so the order of the tests matters.
Resumption workListFromPlan(const fs::path& folder, const std::vector<std::string>& names,
                            const PendingEditMap& edits, const std::vector<BatchProgressLog::Entry>& plan,
                            const std::vector<BatchProgressLog::Entry>& logged, const std::string& changedReason) {
    Fingerprints prints;
    const auto oldOutcomes = lastOldOutcomes(logged);
    const auto writtenByName = [&](const std::string& name) {
        const auto it = oldOutcomes.find(name);
        return it != oldOutcomes.end() && it->second;
    };
    // Separates a planned name whose file is now something else, which is reported as changed,
    // from a name the plan does not mention, which is simply work.
    std::set<std::string> plannedNames;
    for (const auto& line : plan) plannedNames.insert(line.filename);
    Resumption result;
    for (const auto& name : names) {
        const auto edit = edits.find(name);
        if (edit == edits.end()) continue;
        if (!isBatchFileName(name)) {
            result.work.push_back({name, std::nullopt, edit->second});
            continue;
        }
        const fs::path path = folder / name;
        const auto now = fileStamp(path);
        if (!now) {
            // A missing photo still becomes work with an empty stamp, unless the last line that
            // goes by name says it was written.
            if (!writtenByName(name)) result.work.push_back({name, std::nullopt, edit->second});
            continue;
        }
        // One success whose result is this file is enough, wherever it stands in the log and
        // whatever name it was logged under. Without this test a photo renamed after its write
        // would be edited twice.
        const bool written = prints.any(logged, [&](const BatchProgressLog::Entry& entry, Fingerprints& reading) {
            return entry.photo && isResultOf(entry, path, *now, reading);
        });
        if (written || writtenByName(name)) continue;
        // The photo it is by identity, else by its bytes.
        const BatchProgressLog::Entry* line = nullptr;
        // The whole plan is searched by stamp before bytes are compared. If a.jpg and b.jpg hold
        // the same bytes, a search by bytes would stop at the line of a.jpg even when asked about
        // b.jpg.
        for (const auto& candidate : plan)
            if (candidate.photo && *candidate.photo == *now) line = &candidate;
        if (!line)
            for (const auto& candidate : plan)
                if (isPlannedPhoto(candidate, path, *now, prints)) {
                    line = &candidate;
                    break;
                }
        // Say a.jpg and b.jpg swapped names after planning. The photo under b.jpg has the line of
        // a.jpg, but the edit under b.jpg has another time, so it is refused. Had the edit moved
        // along with its photo, the times would agree and the photo would go on.
        if (line && line->filename != name && line->editModified && *line->editModified != edit->second.lastModified) {
            // A planned photo under a name that holds the edit made for
            // another file (another program moved it there): written with
            // either edit, one photo would take an edit not made on it.
            result.failedBefore.emplace_back(name, changedReason);
        } else if (line) {
            // Both stamps are tried because a photo recognised by its bytes may have a new stamp,
            // and its failure may be logged under either one.
            const BatchProgressLog::Entry* last = nullptr;
            for (const auto& entry : logged)
                if (entry.photo && (*entry.photo == *line->photo || *entry.photo == *now) && !isDropLine(entry, logged))
                    last = &entry;
            // A success found here does not stop the work: the file was already shown not to hold
            // that result, so it is rendered again.
            if (last && !last->success) {
                result.failedBefore.emplace_back(name, last->errorDescription.value_or(std::string()));
            } else {
                // Takes the stamp just read, not the one in the plan, which may be out of date for
                // a photo recognised by its bytes.
                result.work.push_back({name, now, edit->second});
            }
        } else if (plannedNames.count(name)) {
            // The name was planned, but its file is neither the planned photo nor a known result,
            // so the edit may not belong to it.
            result.failedBefore.emplace_back(name, changedReason);
        } else {
            result.work.push_back({name, now, edit->second});
        }
    }
    return result;
}

// Keeps the successes whose result is in the folder now under a name that still holds the very
// edit they were written with. That name may differ from the logged one.
std::vector<BatchProgressLog::Entry> provenWrites(const fs::path& folder, const PendingEditMap& edits,
                                                  const std::vector<BatchProgressLog::Entry>& logged) {
    Fingerprints prints;
    std::vector<BatchProgressLog::Entry> proven;
    for (const auto& entry : logged) {
        if (!entry.success || !entry.photo || !entry.result || !entry.editModified) continue;
        // An export names the photo itself as the file that holds its edit.
        if (entry.result->inode == entry.photo->inode) continue;
        // The edit's time ties the line to one state of the edit. If the edit was changed after
        // the write, the times differ and the line proves nothing about it.
        const bool holds = std::any_of(edits.begin(), edits.end(), [&](const auto& item) {
            if (!isBatchFileName(item.first) || item.second.lastModified != *entry.editModified) return false;
            const auto now = fileStamp(folder / item.first);
            return now && isResultOf(entry, folder / item.first, *now, prints);
        });
        if (holds) proven.push_back(entry);
    }
    return proven;
}

// Sums the present sizes and adds a fifth: files of 10 MB and 20 MB ask for 36 MB. Files that
// cannot be read by stat count as zero.
std::int64_t requiredBytes(const fs::path& folder, const std::vector<std::string>& names) {
    std::int64_t sum = 0;
    for (const auto& name : names) {
        if (!isBatchFileName(name)) continue;
        struct stat st {};
        if (::stat((folder / name).c_str(), &st) == 0 && st.st_size > 0) sum += static_cast<std::int64_t>(st.st_size);
    }
    return static_cast<std::int64_t>(static_cast<double>(sum) * 1.2);
}

namespace {

// Works on the text alone and resolves no symbolic links. The root is left as it is, since it has
// no last component to strip.
fs::path normalised(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // "/a/b/" normalises to "/a/b/" with an empty last component.
    if (!n.empty() && n.filename().empty() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

} // namespace

// Two spellings of one folder that differ by a symbolic link count as different paths.
bool samePath(const fs::path& a, const fs::path& b) { return normalised(a) == normalised(b); }

// Accepts only a direct child of the source. For "/p", the target "/p/out" passes, while "/p"
// itself and "/p/out/x" fail the parent test.
bool isExportTargetAllowed(const fs::path& source, const fs::path& target) {
    if (source.empty() || target.empty()) return false;
    const fs::path t = normalised(target);
    const std::string name = t.filename().string();
    if (!isBatchFileName(name)) return false;
    // The raw text must not climb out and back in ("edited/../edited").
    for (const auto& part : target.relative_path())
        if (part == "..") return false;
    if (!samePath(t.parent_path(), source)) return false;
    struct stat st {};
    // lstat does not follow links, so a link to a folder elsewhere is refused even though it leads
    // to a directory. A target that does not exist yet passes.
    if (::lstat(t.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    return true;
}

// Names the edits that the files already hold. Both kinds of log line must match the edit's time,
// so an edit changed while the batch ran stays pending.
std::vector<std::string> editsToClear(const fs::path& folder, const PendingEditMap& current,
                                      const std::vector<BatchProgressLog::Entry>& logged,
                                      const PendingEditMap& rendered) {
    const auto oldOutcomes = lastOldOutcomes(logged);
    Fingerprints prints;
    std::vector<std::string> names;
    for (const auto& item : current) {
        const std::string& name = item.first;
        const PendingEdit& edit = item.second;
        if (!isBatchFileName(name)) continue;
        const auto now = fileStamp(folder / name);
        const bool holds = prints.any(logged, [&](const BatchProgressLog::Entry& entry, Fingerprints& reading) {
            if (!entry.success) return false;
            if (entry.photo) {
                return entry.editModified && *entry.editModified == edit.lastModified &&
                       holdsWrite(entry, folder, name, now, reading);
            }
            // Without a photo stamp the evidence is weaker, so more must agree: the name, its last
            // outcome, the edit that was rendered, and the time. For a line logged in second 100,
            // an edit from second 100 passes and one from second 101 does not.
            if (entry.filename != name) return false;
            const auto outcome = oldOutcomes.find(name);
            const auto then = rendered.find(name);
            // The line's time has whole seconds: an edit made in a later
            // second was made after the write.
            return outcome != oldOutcomes.end() && outcome->second && then != rendered.end() &&
                   then->second.lastModified == edit.lastModified &&
                   edit.lastModified.secondsSince2001 < entry.timestamp.secondsSince2001 + 1;
        });
        if (holds) names.push_back(name);
    }
    return names;
}

namespace {

// Where `line`'s photo is in `folder` now, as planned: by identity (`hint`
// first), else a file of its size with its bytes.
std::optional<fs::path> findPlannedPhoto(const fs::path& folder, const BatchProgressLog::Entry& line,
                                         const fs::path& hint, Fingerprints& prints) {
    if (!line.photo) return std::nullopt;
    if (auto found = findFile(folder, *line.photo, hint)) return found;
    if (!line.fingerprint) return std::nullopt;
    std::error_code ec;
    // The size test keeps fingerprints from being read for files that cannot match. An error while
    // listing ends the search with nothing found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path();
        if (!isBatchFileName(candidate.filename().string())) continue;
        const auto now = fileStamp(candidate);
        if (now && now->size == line.photo->size && isPlannedPhoto(line, candidate, *now, prints)) return candidate;
    }
    return std::nullopt;
}

} // namespace

// Returns `current` without the edits that are done, and with the edits of renamed photos moved to
// the new names. Moves are first collected, then checked against each other, and only then carried
// out, because one move may depend on another.
PendingEditMap settledEdits(const fs::path& folder, const PendingEditMap& current,
                            const std::vector<BatchProgressLog::Entry>& plan,
                            const std::vector<BatchProgressLog::Entry>& logged, const PendingEditMap& rendered) {
    PendingEditMap settled = current;
    for (const auto& name : editsToClear(folder, current, logged, rendered)) settled.erase(name);

    Fingerprints prints;
    std::map<std::string, std::string> moves; // the name an edit leaves, the name it goes to
    std::set<std::string> handled;
    for (const auto& line : plan) {
        const std::string& name = line.filename;
        // A name is marked as handled only once a plan line matches its present edit, so a line
        // for another state of that edit does not use it up.
        if (!line.photo || !line.editModified || !isBatchFileName(name) || handled.count(name)) continue;
        const auto edit = settled.find(name);
        if (edit == settled.end() || edit->second.lastModified != *line.editModified) continue;
        handled.insert(name);
        // The photo's last write by this apply, if any.
        const BatchProgressLog::Entry* write = nullptr;
        // Later lines overwrite earlier ones, so this ends on the last success logged for the
        // planned photo.
        for (const auto& entry : logged)
            if (entry.success && entry.result && entry.photo && *entry.photo == *line.photo) write = &entry;
        // Once the result is found the edit is not moved, even where it is not erased. If the file
        // kept its name or was written with a different edit, the edit stays where it is.
        if (const auto at = write ? findResult(folder, *write, folder / write->filename, prints) : std::nullopt) {
            // Written with this very edit, under another name now: done.
            if (at->filename() != name && write->editModified == line.editModified) settled.erase(edit);
            continue;
        }
        // Not written, or what it wrote is nowhere (its install never
        // happened): the photo as planned.
        // A photo with two names now (another program linked it) is no
        // one name's: its edit stays.
        const auto at = findPlannedPhoto(folder, line, folder / name, prints);
        struct stat st {};
        // A photo planned as a.jpg and found as b.jpg records the move from a.jpg to b.jpg. A
        // photo still under its own name needs none.
        if (at && at->filename() != name && ::lstat(at->c_str(), &st) == 0 && st.st_nlink == 1)
            moves[name] = at->filename().string();
    }
    // A move goes through only where its name is free once the other edits
    // have left; one that cannot keeps its edit in place, which may hold
    // back a move into that name in turn.
    for (bool changed = true; changed;) {
        // Take a to b and b to c, where c keeps its own edit. The first pass holds back b to c,
        // which leaves b occupied, so the second pass holds back a to b. A plain swap of a and b
        // goes through, as both names are being left. Each further pass follows the removal of at
        // least one move, so the loop ends.
        std::map<std::string, int> arriving;
        for (const auto& [from, to] : moves) ++arriving[to];
        std::vector<std::string> held;
        for (const auto& [from, to] : moves)
            if (arriving[to] > 1 || (settled.count(to) && !moves.count(to))) held.push_back(from);
        for (const auto& from : held) moves.erase(from);
        changed = !held.empty();
    }
    // All edits leave their old names before the first one arrives. Moving them one by one would
    // overwrite an edit when two photos have swapped names.
    PendingEditMap moved;
    for (const auto& [from, to] : moves) {
        moved.emplace(to, settled.at(from));
        settled.erase(from);
    }
    for (auto& [name, edit] : moved) settled.insert_or_assign(name, std::move(edit));
    return settled;
}

// Filters out successes that prove no write. Failures are kept, drop lines among them.
std::vector<BatchProgressLog::Entry> proofs(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged,
                                            const std::set<std::string>& notInstalled,
                                            const std::set<std::string>& written) {
    std::vector<BatchProgressLog::Entry> proving;
    for (const auto& entry : logged) {
        // All conditions must hold, the last being that no file has the logged name now. While a
        // file is there, the line is kept.
        const bool neverInstalled = entry.success && !written.count(entry.filename) &&
                                    notInstalled.count(entry.filename) && isBatchFileName(entry.filename) &&
                                    !fileStamp(folder / entry.filename);
        const bool dropped = entry.success && std::any_of(logged.begin(), logged.end(), [&](const auto& line) {
                                 return isDropOf(line, entry);
                             });
        if (!neverInstalled && !dropped) proving.push_back(entry);
    }
    return proving;
}

// A drop line repeats the name, photo stamp and result stamp of the success it cancels. Because
// the result stamp must agree, dropping one render does not cancel a later render of the same
// photo that has a different result.
bool isDropOf(const BatchProgressLog::Entry& line, const BatchProgressLog::Entry& entry) {
    return entry.success && !line.success && entry.photo && entry.result && line.filename == entry.filename &&
           line.photo == entry.photo && line.result == entry.result;
}

// Builds the lines that cancel logged successes whose render can no longer be found. It only
// returns them; until they are in the log the successes still count.
std::vector<BatchProgressLog::Entry> droppedRenders(const fs::path& folder,
                                                    const std::vector<BatchProgressLog::Entry>& logged,
                                                    const std::vector<std::string>& notInstalled,
                                                    const std::string& reason) {
    const std::set<std::string> names(notInstalled.begin(), notInstalled.end());
    Fingerprints prints;
    std::vector<BatchProgressLog::Entry> drops;
    for (const auto& entry : logged) {
        if (!entry.success || !entry.photo || !entry.result || !names.count(entry.filename) ||
            !isBatchFileName(entry.filename))
            continue;
        const auto recorded = [&](const BatchProgressLog::Entry& line) { return isDropOf(line, entry); };
        // Looks in the log and in the lines just built, so a success logged twice gets one drop
        // line and one already cancelled gets none.
        if (std::any_of(logged.begin(), logged.end(), recorded) || std::any_of(drops.begin(), drops.end(), recorded))
            continue;
        // Its staged file (found by its inode wherever it is), or a file
        // that holds what it wrote.
        if (findFile(folder, *entry.result) || findResult(folder, entry, folder / entry.filename, prints)) continue;
        // The stamps are copied unchanged from the success, since isDropOf pairs the two lines by
        // them.
        drops.push_back({entry.filename, false, Date::now(), reason, entry.photo, entry.result, entry.editModified});
    }
    return drops;
}

// Searches by stamp first, then compares the bytes of `hint`, then those of the other files in the
// folder. The hint comes before the listing because it is the likeliest place and saves reading
// others.
std::optional<fs::path> findResult(const fs::path& folder, const BatchProgressLog::Entry& entry, const fs::path& hint,
                                   Fingerprints& prints) {
    if (!entry.success || !entry.result) return std::nullopt;
    if (auto found = findFile(folder, *entry.result, hint)) return found;
    // Without a fingerprint only the stamp can identify the result, so a file touched since the
    // write is not found.
    if (!entry.resultFingerprint) return std::nullopt;
    // Moved to another inode or device, or touched: a file of its size with its bytes.
    if (!hint.empty())
        if (const auto now = fileStamp(hint); now && isResultOf(entry, hint, *now, prints)) return hint;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path();
        if (candidate == hint || !isBatchFileName(candidate.filename().string())) continue;
        const auto now = fileStamp(candidate);
        if (now && now->size == entry.result->size && isResultOf(entry, candidate, *now, prints)) return candidate;
    }
    return std::nullopt;
}

// Gives the names the written photos have now, so one logged as a.jpg and since renamed b.jpg is
// listed as b.jpg. The set sorts the names and removes repeats.
std::vector<std::string> writtenNames(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged) {
    const auto oldOutcomes = lastOldOutcomes(logged);
    Fingerprints prints;
    std::set<std::string> names;
    for (const auto& entry : logged) {
        if (!entry.success) continue;
        if (!entry.photo) {
            // `at` cannot throw here, because lastOldOutcomes has an entry for each line without a
            // photo stamp.
            if (oldOutcomes.at(entry.filename) && isBatchFileName(entry.filename) && fileStamp(folder / entry.filename))
                names.insert(entry.filename);
            continue;
        }
        if (!entry.result) continue;
        // An unusable name gives an empty hint and is not joined to the folder path; the photo can
        // still be found by its stamp or bytes.
        const fs::path hint = isBatchFileName(entry.filename) ? folder / entry.filename : fs::path();
        if (const auto found = findResult(folder, entry, hint, prints)) names.insert(found->filename().string());
    }
    return {names.begin(), names.end()};
}

} // namespace BatchPlan

} // namespace zarid
