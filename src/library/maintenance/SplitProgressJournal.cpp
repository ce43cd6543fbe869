/*
 * Turns the journal of a split into JSON text and back, and keeps it as one file in the split
 * folder. Writing goes from the header and record builders through an indenting step to an
 * assembler that joins finished pieces, so encoded records can be held and reused while new ones
 * are added. Reading parses the whole text and checks it member by member; the first wrong one
 * raises a decode error with its path, which leaves as a corrupted failure. The file is replaced
 * as a whole on each write, and no document is cached between calls.
 */
#include "library/maintenance/SplitProgressJournal.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/FileOps.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "library/DirectoryMetadata.hpp"
#include "library/SidecarFile.hpp"

namespace zarid {

namespace fs = std::filesystem;
using json::Json;
using Journal = SplitProgressJournal;

namespace {

constexpr const char* kSplitProgressJournalLog = "SplitProgressJournal";

std::string failureText(Journal::Failure::Kind kind, const std::string& detail) {
    switch (kind) {
    case Journal::Failure::Kind::corrupted: return "Split progress journal corrupted: " + detail;
    case Journal::Failure::Kind::writeFailed: return "Failed to write split journal: " + detail;
    case Journal::Failure::Kind::missing: return "Split progress journal not found.";
    }
    return {};
}

// Decoding with the path of the member that failed in every message.
[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw json::DecodeError(path + ": " + reason);
}

// A null counts as missing, so a required member needs a real value. The returned reference points
// into `object`, which must outlive it.
const Json& member(const Json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) fail(path + "." + key, "missing");
    return *it;
}

std::string stringAt(const Json& object, const std::string& path, const char* key) {
    const Json& v = member(object, path, key);
    if (!v.is_string()) fail(path + "." + key, "expected a string");
    return v.get<std::string>();
}

// The error asInt raises is replaced by one with the full path, so a bad count reads
// "header.totalFiles: expected an integer".
std::int64_t intAt(const Json& object, const std::string& path, const char* key) {
    const Json& v = member(object, path, key);
    try {
        return json::asInt(v, key);
    } catch (const json::DecodeError&) {
        fail(path + "." + key, "expected an integer");
    }
}

Date dateAt(const Json& object, const std::string& path, const char* key) {
    const std::string text = stringAt(object, path, key);
    const auto date = parseJournalDate(text);
    if (!date) fail(path + "." + key, "expected an ISO 8601 date with whole seconds, found \"" + text + "\"");
    return *date;
}

// A wrong element is named with its index: a number in third place gives
// "header.bucketDirectories[2]: expected a string". An empty array is accepted.
std::vector<std::string> stringsAt(const Json& object, const std::string& path, const char* key) {
    const Json& v = member(object, path, key);
    if (!v.is_array()) fail(path + "." + key, "expected an array");
    std::vector<std::string> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string()) fail(path + "." + key + "[" + std::to_string(i) + "]", "expected a string");
        out.push_back(v[i].get<std::string>());
    }
    return out;
}

Json headerJson(const Journal::Header& h) {
    Json out = Json::object();
    out["bucketDirectories"] = h.bucketDirectories;
    out["granularity"] = splitGranularityText(h.granularity);
    out["startedAt"] = formatJournalDate(h.startedAt);
    out["totalFiles"] = h.totalFiles;
    out["totalGroups"] = h.totalGroups;
    out["version"] = h.version;
    return out;
}

// Optional members are written only when they say something: a group without renames, held entries
// or a finished carry has just its four required members, and decodeRecord reads the absent ones
// as empty or false.
Json recordJson(const Journal::CompletedGroup& g) {
    Json out = Json::object();
    out["basename"] = g.basename;
    out["bucket"] = g.bucket;
    out["files"] = g.files;
    if (!g.sourceNames.empty()) {
        Json names = Json::object();
        for (const auto& [to, from] : g.sourceNames) names[to] = from;
        out["sourceNames"] = std::move(names);
    }
    if (!g.bucketEntries.empty()) {
        Json held = Json::object();
        for (const auto& [name, entry] : g.bucketEntries) {
            Json e = Json::object();
            if (!entry.edit.empty()) e["edit"] = entry.edit;
            if (entry.rating.flag) e["flag"] = imageFlagText(*entry.rating.flag);
            if (entry.rating.rating != 0) e["rating"] = entry.rating.rating;
            // An entry without edit, flag or stars is still written, as an empty object, so its
            // name is not lost.
            held[name] = std::move(e);
        }
        out["bucketEntries"] = std::move(held);
    }
    if (g.carried) out["carried"] = true;
    out["timestamp"] = formatJournalDate(g.timestamp);
    return out;
}

// A value written at `depth` inside the document.
std::string encodeAtDepth(const Json& value, int depth) {
    // Line breaks inside strings are escaped in JSON, so a raw '\n' here comes from the pretty
    // printing and can take an indent without changing a value. At depth 2 four spaces follow it;
    // the first line gets none, because the text around the piece has already placed it.
    const std::string flat = json::write(value, json::WriteOptions{true, true, true});
    std::string out;
    out.reserve(flat.size() + flat.size() / 8);
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (char c : flat) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

Journal::Header decodeHeader(const Json& v) {
    const std::string path = "header";
    if (!v.is_object()) fail(path, "expected an object");
    Journal::Header h;
    h.bucketDirectories = stringsAt(v, path, "bucketDirectories");
    const std::string granularity = stringAt(v, path, "granularity");
    // A granularity text that is not known is refused; falling back to the struct's day default
    // would resume the split with other buckets.
    const auto g = splitGranularityFromText(granularity);
    if (!g) fail(path + ".granularity", "unknown granularity \"" + granularity + "\"");
    h.granularity = *g;
    h.startedAt = dateAt(v, path, "startedAt");
    h.totalFiles = intAt(v, path, "totalFiles");
    h.totalGroups = intAt(v, path, "totalGroups");
    h.version = intAt(v, path, "version");
    return h;
}

// The optional members may be absent or null, and then keep the value the struct starts with, so a
// journal without them still decodes. `path`, such as "completed[3]", starts the messages and
// shows which record failed.
Journal::CompletedGroup decodeRecord(const Json& v, const std::string& path) {
    if (!v.is_object()) fail(path, "expected an object");
    Journal::CompletedGroup g;
    g.basename = stringAt(v, path, "basename");
    g.bucket = stringAt(v, path, "bucket");
    g.files = stringsAt(v, path, "files");
    g.timestamp = dateAt(v, path, "timestamp");
    if (auto it = v.find("sourceNames"); it != v.end() && !it->is_null()) {
        if (!it->is_object()) fail(path + ".sourceNames", "expected an object");
        for (auto e = it->begin(); e != it->end(); ++e) {
            if (!e->is_string()) fail(path + ".sourceNames." + e.key(), "expected a string");
            g.sourceNames.emplace(e.key(), e->get<std::string>());
        }
    }
    if (auto it = v.find("bucketEntries"); it != v.end() && !it->is_null()) {
        if (!it->is_object()) fail(path + ".bucketEntries", "expected an object");
        for (auto e = it->begin(); e != it->end(); ++e) {
            const std::string at = path + ".bucketEntries." + e.key();
            if (!e->is_object()) fail(at, "expected an object");
            Journal::HeldEntry held;
            // The find comes first because stringAt refuses an absent or null member, while here
            // either one just means that there is no edit.
            if (auto edit = e->find("edit"); edit != e->end() && !edit->is_null()) held.edit = stringAt(*e, at, "edit");
            if (auto flag = e->find("flag"); flag != e->end() && !flag->is_null()) {
                const std::string text = stringAt(*e, at, "flag");
                held.rating.flag = imageFlagFromText(text);
                // Refused rather than read as no flag: these entries serve to tell what changed in
                // the bucket later, and a lost flag would look like such a change.
                if (!held.rating.flag) fail(at + ".flag", "unknown flag \"" + text + "\"");
            }
            if (auto rating = e->find("rating"); rating != e->end() && !rating->is_null())
                held.rating.rating = intAt(*e, at, "rating");
            g.bucketEntries.emplace(e.key(), std::move(held));
        }
    }
    if (auto it = v.find("carried"); it != v.end() && !it->is_null()) {
        if (!it->is_boolean()) fail(path + ".carried", "expected a boolean");
        g.carried = it->get<bool>();
    }
    return g;
}


} // namespace

// ---- Digests ----

std::string pendingEditDigest(const PendingEdit& edit) {
    // Sixteen digits and the closing zero. %016llx pads to a fixed width, so a hash of 0x1f gives
    // fourteen zeros and "1f". A change to how edits are encoded changes the digests, and those in
    // journals already written no longer match.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx",
                  static_cast<unsigned long long>(SidecarFile::hashBytes(encodePendingEdit(edit))));
    return out;
}

// ---- Dates ----

std::string formatJournalDate(Date date) {
    // floor rather than truncation, so that moments before 1970 also go down: -0.5 becomes -1,
    // where truncation would give 0.
    return formatIso8601(Date::fromUnix(std::floor(date.unixTime())), 0);
}

// Checks the shape, then the ranges, then the calendar. The length test makes the fixed indexes
// below valid, and the digit tests must pass before num does arithmetic on the characters.
// "2025-03-14T18:02:11+02:00" has 25 characters and gives 16:02:11 UTC.
std::optional<Date> parseJournalDate(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM.
    if (t.size() != 20 && t.size() != 25) return std::nullopt;
    // 'd' takes any digit and the other characters stand for themselves, so a lower-case t or a
    // space between date and time is refused.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
    for (std::size_t i = 0; i < 19; ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return std::nullopt;
    }
    const auto num = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    int offset = 0;
    if (t.size() == 20) {
        if (t[19] != 'Z') return std::nullopt;
    } else {
        if ((t[19] != '+' && t[19] != '-') || t[22] != ':') return std::nullopt;
        // The shape loop ends at index 18, so the digits of the offset need their own test before
        // num reads them.
        for (std::size_t i : {20u, 21u, 23u, 24u})
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
        const int hours = num(20), minutes = num(23);
        if (hours > 23 || minutes > 59) return std::nullopt;
        // The offset is how far the written time is ahead of UTC, and is subtracted below: +02:00
        // gives 7200, -05:30 gives -19800.
        offset = (hours * 60 + minutes) * 60 * (t[19] == '-' ? -1 : 1);
    }
    const int year = num(0) * 100 + num(2), month = num(5), day = num(8);
    const int hour = num(11), minute = num(14), second = num(17);
    // A leap second written as 60 is refused too.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Any two digits get this far, so month 13 or 29 February 2025 must be stopped before sys_days
    // counts days from it.
    if (!ymd.ok()) return std::nullopt;
    const auto days = sys_days(ymd).time_since_epoch().count();
    const double unix = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second - offset;
    return Date::fromUnix(unix);
}

// ---- Codec ----

const std::string& Journal::CompletedGroup::sourceName(const std::string& newName) const {
    // For a file that was not renamed this returns the argument itself, so the reference must not
    // be kept longer than `newName` or the record lives.
    auto it = sourceNames.find(newName);
    return it == sourceNames.end() ? newName : it->second;
}

// text_ is built from the members because the parameter has been moved from by then. This relies
// on detail_ being declared before text_, as members are initialised in declaration order.
Journal::Failure::Failure(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), text_(failureText(kind_, detail_)) {}

std::string encodeSplitJournalHeader(const Journal::Header& header) { return encodeAtDepth(headerJson(header), 1); }

std::string encodeSplitJournalRecord(const Journal::CompletedGroup& group) {
    return encodeAtDepth(recordJson(group), 2);
}

// The parts go in unchecked: the records must be encoded ones joined with
// kSplitJournalRecordSeparator, without a separator at either end. "completed" stands before
// "header" to keep the keys sorted.
std::string assembleSplitJournal(std::string_view headerText, std::string_view recordsText) {
    std::string out;
    out.reserve(headerText.size() + recordsText.size() + 64);
    out += "{\n  \"completed\" : [";
    if (recordsText.empty()) {
        out += "]";
    } else {
        out += "\n    ";
        out += recordsText;
        out += "\n  ]";
    }
    out += ",\n  \"header\" : ";
    out += headerText;
    out += "\n}";
    return out;
}

std::string encodeSplitJournal(const Journal::Document& document) {
    std::string records;
    for (std::size_t i = 0; i < document.completed.size(); ++i) {
        if (i > 0) records += kSplitJournalRecordSeparator;
        records += encodeSplitJournalRecord(document.completed[i]);
    }
    return assembleSplitJournal(encodeSplitJournalHeader(document.header), records);
}

Journal::Document decodeSplitJournal(std::string_view bytes) {
    try {
        const Json root = json::parse(bytes);
        if (!root.is_object()) fail("document", "expected an object");
        Journal::Document doc;
        doc.header = decodeHeader(member(root, "document", "header"));
        const Json& completed = member(root, "document", "completed");
        if (!completed.is_array()) fail("completed", "expected an array");
        doc.completed.reserve(completed.size());
        for (std::size_t i = 0; i < completed.size(); ++i)
            doc.completed.push_back(decodeRecord(completed[i], "completed[" + std::to_string(i) + "]"));
        return doc;
    } catch (const json::DecodeError& e) {
        throw Journal::Failure::corrupted(e.what());
    }
}

// ---- The file ----

bool Journal::exists() const {
    // lstat does not follow a symbolic link, so a link whose target is gone still counts.
    struct stat st {};
    return ::lstat(fileURL().c_str(), &st) == 0;
}

// The text is complete before the file is touched, so a failed encoding leaves the old journal as
// it was. Encoding errors are turned into writeFailed as well, because callers such as the
// recovery's writeJournal catch only Journal::Failure.
void Journal::writeDocument(const Document& document) const {
    std::string bytes;
    try {
        bytes = encodeSplitJournal(document);
    } catch (const std::exception& e) {
        log::error(kSplitProgressJournalLog, std::string("writeDocument failed: ") + e.what());
        throw Failure::writeFailed(e.what());
    }
    if (const auto ec = fileops::atomicWrite(fileURL(), bytes)) {
        log::error(kSplitProgressJournalLog, "writeDocument failed: " + ec.message());
        throw Failure::writeFailed(ec.message());
    }
}

// Rewrites the whole journal for one record, so the cost grows with the number of records. Nothing
// locks the file between the read and the write; appends to the same folder must not overlap, or
// one record is lost.
void Journal::append(const CompletedGroup& group) const {
    auto document = readDocument();
    if (!document) throw Failure::missing();
    document->completed.push_back(group);
    writeDocument(*document);
}

std::optional<Journal::Document> Journal::readDocument() const {
    if (!exists()) return std::nullopt;
    std::string bytes;
    if (const auto ec = fileops::readFile(fileURL(), bytes)) {
        log::error(kSplitProgressJournalLog, "readDocument I/O failed: " + ec.message());
        throw Failure::corrupted(ec.message());
    }
    try {
        return decodeSplitJournal(bytes);
    } catch (const Failure& f) {
        log::error(kSplitProgressJournalLog, "readDocument decode failed: " + f.detail());
        throw;
    }
}

// A file that is already gone counts as removed, so a repeated call succeeds. A folder at this
// path makes it throw, though exists() counts it.
void Journal::remove() const {
    if (::unlink(fileURL().c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "remove " + fileURL().filename().string());
}

} // namespace zarid
