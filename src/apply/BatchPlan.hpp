#pragma once
// What a batch apply decides before it writes anything: which names may be
// used as paths, the order of the work, the space it needs, where an export
// may go, and which pending edits a finished run may clear.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// `sorted` without the names the progress log already holds.
std::vector<std::string> workList(const std::vector<std::string>& sorted, const std::set<std::string>& logged);

// The sizes of the named files in `folder` plus a fifth, truncated to whole
// bytes; a file that cannot be read or a name that is no batch name counts 0.
std::int64_t requiredBytes(const fs::path& folder, const std::vector<std::string>& names);

// Whether `target` may receive an export of `source`: a folder named by one
// plain component directly inside `source`, and, when something is there
// already, a real folder (no link).
bool isExportTargetAllowed(const fs::path& source, const fs::path& target);

// The same folder, whatever trailing separators or "." components say.
bool samePath(const fs::path& a, const fs::path& b);

// Of the successes, those whose pending edit in `current` is still the one
// the run rendered (same lastModified): only those lose their edit. An edit
// changed during the run stays pending.
std::vector<std::string> editsToClear(const std::vector<std::string>& successes, const PendingEditMap& current,
                                      const PendingEditMap& rendered);

} // namespace BatchPlan

} // namespace zarid
