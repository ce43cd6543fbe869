/*
 * Keeps a batch's progress as a text file of one JSON object per line, opened by appending and
 * read back whole. Entries go through encode into a single buffer that appendAll writes and
 * flushes under a lock belonging to the path; reading splits the bytes at line feeds and decodes
 * each piece. Plan lines and outcome lines share the file: readEntries returns outcomes only and
 * is strict about damage, while readDecodable returns both kinds separately and counts what it had
 * to skip. Appending, resetting and removing take the same lock, reading does not.
 */
#include "apply/BatchProgressLog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "core/FileOps.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kBatchProgressLogLog = "BatchProgressLog";

std::system_error systemError(int err, const char* what) {
    return std::system_error(err, std::generic_category(), what);
}

// One lock per log path for the whole process, so appends from several
// threads reach the file one whole record at a time.
std::mutex& lockFor(const std::filesystem::path& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::lock_guard guard(registryMutex);
    // Normalizing makes spellings such as a/./log and a/log share one mutex; it works on the text
    // alone, so links are not resolved. Slots are never erased, which keeps the returned reference
    // valid after the registry lock is released.
    auto& slot = registry[path.lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The file's bytes; nothing when there is no entry at the path.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only absence is an ordinary answer; a permission or I/O error throws, so that it cannot
        // pass for an empty log.
        if (errno == ENOENT) return std::nullopt;
        throw systemError(errno, "read failed");
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw systemError(err, "read failed");
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The non-empty pieces between line feeds.
std::vector<std::string_view> lines(std::string_view content) {
    // The pieces are views into `content`, which must outlive them. "a\n\nb" gives "a" and "b",
    // and a last piece without a line feed is included.
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        if (end > pos) out.push_back(content.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// A member holding a whole number of 0 or more (device and inode numbers use
// all 64 bits); missing gives nothing, anything else throws.
std::optional<std::uint64_t> unsignedMember(const json::Json& object, std::string_view key) {
    const json::Json* value = json::optionalMember(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    throw json::DecodeError(std::string(key) + " is not a whole number of 0 or more");
}

} // namespace

BatchProgressLog::BatchProgressLog(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::string BatchProgressLog::formatTimestamp(Date date) {
    // Floors to whole seconds, since parseTimestamp refuses a fraction: 12.7 becomes 12, and -0.5
    // becomes -1.
    return formatIso8601(Date::fromUnix(std::floor(date.unixTime())), 0);
}

// Nineteen characters of date and time plus at least one for the zone, such as Z, make 20 the
// shortest text accepted. The length is tested first so that positions 10 and 19 exist.
std::optional<Date> BatchProgressLog::parseTimestamp(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" then straight to the zone: no fraction, no space for the T.
    if (text.size() < 20 || text[10] != 'T' || text[19] == '.') return std::nullopt;
    return parseIso8601(text);
}

std::string BatchProgressLog::encode(const Entry& entry) {
    json::Json object = json::Json::object();
    object["filename"] = entry.filename;
    object["success"] = entry.success;
    object["timestamp"] = formatTimestamp(entry.timestamp);
    if (entry.errorDescription) object["errorDescription"] = *entry.errorDescription;
    if (entry.photo) {
        object["device"] = entry.photo->device;
        object["inode"] = entry.photo->inode;
        object["size"] = entry.photo->size;
        object["modified"] = entry.photo->modifiedNs;
    }
    // The result's device is not written: decode takes it from the photo, so a result survives a
    // round trip only together with a photo.
    if (entry.result) {
        object["resultInode"] = entry.result->inode;
        object["resultModified"] = entry.result->modifiedNs;
        object["resultSize"] = entry.result->size;
    }
    if (entry.editModified) object["editModified"] = json::encodeDate(*entry.editModified);
    if (entry.fingerprint) object["fingerprint"] = *entry.fingerprint;
    if (entry.resultFingerprint) object["resultFingerprint"] = *entry.resultFingerprint;
    if (entry.planned) object["planned"] = true;
    json::WriteOptions options;
    options.sortedKeys = false;
    return json::write(object, options);
}

BatchProgressLog::Entry BatchProgressLog::decode(std::string_view line) {
    const json::Json value = json::parse(line);
    if (!value.is_object()) throw json::DecodeError("progress record is not an object");
    Entry entry;
    entry.filename = json::requireString(value, "filename");
    entry.success = json::requireBool(value, "success");
    const std::string stamp = json::requireString(value, "timestamp");
    const auto date = parseTimestamp(stamp);
    if (!date) throw json::DecodeError("timestamp is not a date with whole seconds: " + stamp);
    entry.timestamp = *date;
    entry.errorDescription = json::optionalString(value, "errorDescription");
    const auto device = unsignedMember(value, "device");
    const auto inode = unsignedMember(value, "inode");
    const auto size = json::optionalInt(value, "size");
    const auto modified = json::optionalInt(value, "modified");
    // A stamp needs all four members; if one is missing the line still decodes, just without a
    // photo. The result is read only inside this branch because it borrows the photo's device.
    if (device && inode && size && modified) {
        entry.photo = FileStamp{*device, *inode, *size, *modified};
        const auto resultInode = unsignedMember(value, "resultInode");
        const auto resultModified = json::optionalInt(value, "resultModified");
        const auto resultSize = json::optionalInt(value, "resultSize");
        if (resultInode && resultModified && resultSize)
            entry.result = FileStamp{*device, *resultInode, *resultSize, *resultModified};
    }
    if (const json::Json* modified = json::optionalMember(value, "editModified"))
        entry.editModified = json::decodeDate(*modified);
    entry.fingerprint = json::optionalString(value, "fingerprint");
    entry.resultFingerprint = json::optionalString(value, "resultFingerprint");
    if (const json::Json* planned = json::optionalMember(value, "planned")) {
        if (!planned->is_boolean()) throw json::DecodeError("planned is not a boolean");
        entry.planned = planned->get<bool>();
    }
    // A plan line is about one known photo.
    if (entry.planned && !entry.photo) throw json::DecodeError("a plan line without its photo");
    return entry;
}

void BatchProgressLog::append(const Entry& entry) const { appendAll(std::vector<Entry>{entry}); }

void BatchProgressLog::appendAll(const std::vector<Entry>& entries) const {
    // Nothing to record means the file is not even created.
    if (entries.empty()) return;
    // All entries form one buffer, so they share one flush, and a failure takes back the whole
    // group.
    std::string record;
    for (const auto& entry : entries) {
        record += encode(entry);
        record.push_back('\n');
    }

    const auto file = path();
    // Held until the function ends: the size read below is also the point a failed append is cut
    // back to, and another thread's record written in between would be cut off with it.
    std::lock_guard guard(lockFor(file));
    // Read access only to look at the last byte; every write lands at the end.
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw systemError(errno, "open(O_APPEND) failed");

    struct stat st {};
    // -1 stands for an unknown size or something other than a regular file, and turns off both the
    // last-byte check and the cutting back.
    const off_t before = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    // A record cut short by a crash has no line feed: start ours on a line
    // of its own, so that only the cut record is lost.
    if (before > 0) {
        // With a file of 3 bytes, "abc", this reads offset 2, finds "c" and puts a line feed
        // before the record.
        char last = '\n';
        if (::pread(fd, &last, 1, before - 1) == 1 && last != '\n') record.insert(record.begin(), '\n');
    }

    // Takes the error code as an argument because ftruncate and close may change errno. It always
    // throws, so nothing after a call to it runs.
    const auto fail = [&](int err, const char* what) {
        // Take back whatever part of the record reached the file.
        if (before >= 0 && ::ftruncate(fd, before) != 0) {
            log::error(kBatchProgressLogLog, "could not cut back a failed append");
        }
        ::close(fd);
        throw systemError(err, what);
    };
    // Cleared so that a failed write that sets no errno is reported as EIO and not as some earlier
    // error.
    errno = 0;
    if (!fileops::writeAll(fd, record)) fail(errno ? errno : EIO, "write failed");
    // The append counts as done only once the data is flushed; a failed flush is cut back like a
    // failed write.
    if (::fdatasync(fd) != 0) fail(errno, "write failed");
    ::close(fd);
}

std::vector<BatchProgressLog::Entry> BatchProgressLog::readEntries() const {
    const auto content = readWhole(path());
    // A missing log and an empty one both give no entries.
    if (!content || content->empty()) return {};
    const auto pieces = lines(*content);
    std::vector<Entry> entries;
    entries.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        try {
            Entry entry = decode(pieces[i]);
            if (!entry.planned) entries.push_back(std::move(entry));
        } catch (const json::DecodeError&) {
            // Only the last piece may be undecodable, as an interrupted append leaves it; the same
            // damage on an earlier line is passed on to the caller.
            if (i + 1 < pieces.size()) throw;
            log::error(kBatchProgressLogLog, "BatchProgressLog: dropping partial trailing line on parse");
        }
    }
    return entries;
}

// Names with a success or a failure alike, each once; plan lines do not count, and a damaged
// earlier line throws as in readEntries.
std::set<std::string> BatchProgressLog::loggedFilenames() const {
    std::set<std::string> names;
    for (const auto& entry : readEntries()) names.insert(entry.filename);
    return names;
}

// One bad line costs only itself here, wherever it stands, and shows in skippedLines. A file that
// exists but cannot be read still throws.
BatchProgressLog::TolerantRead BatchProgressLog::readDecodable() const {
    TolerantRead result;
    const auto content = readWhole(path());
    if (!content) return result;
    const auto pieces = lines(*content);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        try {
            Entry entry = decode(pieces[i]);
            (entry.planned ? result.plan : result.entries).push_back(std::move(entry));
        } catch (const json::DecodeError& e) {
            ++result.skippedLines;
            // The number counts non-empty lines from 1, so blank lines in the file shift it.
            log::error(kBatchProgressLogLog, "BatchProgressLog: skipping undecodable line " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    return result;
}

bool BatchProgressLog::exists() const { return entryExists(path()); }

void BatchProgressLog::reset() const {
    const auto file = path();
    std::lock_guard guard(lockFor(file));
    if (entryExists(file)) std::filesystem::remove(file); // throws filesystem_error
    // O_EXCL creates the file only where nothing is. A failure here is not reported; appendAll
    // opens with O_CREAT and so can create the log itself.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

void BatchProgressLog::remove() const {
    const auto file = path();
    std::lock_guard guard(lockFor(file));
    // Removing a log that is not there does nothing, so the call can be repeated.
    if (entryExists(file)) std::filesystem::remove(file);
}

} // namespace zarid
