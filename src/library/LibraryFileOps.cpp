/*
 * Proposes free names, checks names typed by a user, and creates, renames, moves, copies and lists
 * items on disk. Name checks and free-name searches only look at the disk, so a name can be taken
 * before it is used; the operation that follows has the last word and its error becomes a Failure.
 * Create and rename run their own name check first, while move and copy first check that the
 * source is present and local. Nothing is cached between calls except two constant tables built on
 * first use.
 */
#include "library/LibraryFileOps.hpp"

#include <algorithm>
#include <cerrno>
#include <regex>
#include <sys/stat.h>
#include <system_error>

#include "core/FileOps.hpp"
#include "core/NaturalCompare.hpp"
#include "core/Uuid.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/MediaKind.hpp"
#include "library/VisibleEntries.hpp"

namespace zarid::LibraryFileOps {

namespace {

// Bounds the search for a free name, which costs one lstat per candidate; after it a random UUID
// is used.
constexpr int kLastCandidate = 9999;
// Counted in bytes, not characters: an accented letter in UTF-8 takes two or more.
constexpr std::size_t kMaxNameBytes = 255;

// lstat: a dangling link still occupies its name.
bool itemExists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Keeps only the message text; the error code itself is not carried in the Failure.
[[noreturn]] void throwUnderlying(std::error_code ec) { throw Failure::underlying(ec.message()); }

// Length in bytes of a white-space or line-break character at the start of
// `s` (0 when there is none): ASCII white space and the Unicode spaces and
// separators.
std::size_t leadingSpaceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2) {
        const auto d = static_cast<unsigned char>(s[1]);
        // U+0085 next line and U+00A0 no-break space.
        return (d == 0x85 || d == 0xA0) ? 2 : 0;
    }
    if (s.size() < 3) return 0;
    const auto d = static_cast<unsigned char>(s[1]);
    const auto e = static_cast<unsigned char>(s[2]);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3; // U+1680
    // U+2000 to U+200A, the line and paragraph separators U+2028 and U+2029, and U+202F.
    if (c == 0xE2 && d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3; // U+205F
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3; // U+3000
    return 0;
}

// Steps back from the end to the first byte of the last character, then asks leadingSpaceLength
// about it. For "a" followed by E3 80 80, lengths 1 and 2 start on continuation bytes and are
// passed over, and length 3 matches U+3000. A four-byte character falls out of the loop as 0,
// since no recognised space is that long.
std::size_t trailingSpaceLength(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        const auto tail = s.substr(s.size() - len);
        // Only a whole character: its first byte is not a continuation byte.
        if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) continue;
        return leadingSpaceLength(tail) == len ? len : 0;
    }
    return 0;
}

std::string trimmed(std::string_view s) {
    while (auto n = leadingSpaceLength(s)) s.remove_prefix(n);
    while (auto n = trailingSpaceLength(s)) s.remove_suffix(n);
    return std::string(s);
}

// Rules shared by folder and photo names; returns the trimmed name.
std::string checkCommonRules(std::string_view proposed) {
    // Trimming comes first, so a name of spaces counts as empty and " .x" is still caught as
    // hidden.
    std::string name = trimmed(proposed);
    if (name.empty()) throw Failure::invalidName(kNameEmpty);
    // Must precede the leading-dot test, which would otherwise report these two as hidden names.
    if (name == "." || name == "..") throw Failure::invalidName(kNameReserved);
    if (name.front() == '.') throw Failure::invalidName(kNameHidden);
    // A null byte would end the name early once it is passed to the system as a C string.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw Failure::invalidName(kNameSlashOrNull);
    return name;
}

std::string fileNameOf(const fs::path& p) { return p.filename().string(); }

// " copy" or " copy N" at the end of a base.
const std::regex* copySuffixPattern() {
    // Built once, on first use, and kept for the life of the process. If the pattern cannot be
    // built the pointer is null and names keep their suffix.
    static const std::regex* pattern = [] () -> const std::regex* {
        try {
            return new std::regex(" copy(?: \\d+)?$", std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            return nullptr;
        }
    }();
    return pattern;
}

// Removes one suffix at most: "Beach copy 2" gives "Beach", and "Beach copy copy" gives "Beach
// copy". A base that is nothing but the suffix is kept whole, so the result is not emptied.
std::string stripCopySuffix(const std::string& base) {
    const auto* pattern = copySuffixPattern();
    if (!pattern) return base;
    std::smatch m;
    if (!std::regex_search(base, m, *pattern)) return base;
    std::string stripped = base.substr(0, static_cast<std::size_t>(m.position(0)));
    return stripped.empty() ? base : stripped;
}

} // namespace

const std::unordered_set<std::string>& reservedNames() {
    static const std::unordered_set<std::string> names{kSidecarName, kBatchProgressName, kSplitProgressName};
    return names;
}

// "a.tar.gz" splits into "a.tar" and "gz"; a name whose only dot comes first has an empty base.
NameParts splitName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {std::string(fileName), {}};
    return {std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot + 1))};
}

std::string joinName(std::string_view base, std::string_view extension) {
    std::string name(base);
    if (!extension.empty()) {
        name += '.';
        name += extension;
    }
    return name;
}

// Folding ASCII never changes the length, so unequal sizes settle it at once. Bytes above 127 must
// match exactly, so accented capitals differ from their small letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

fs::path availableName(const fs::path& source, const fs::path& destination, NamingMode mode) {
    const std::string name = fileNameOf(source);
    const fs::path first = destination / name;
    if (!itemExists(first)) return first;
    const auto [rawBase, extension] = splitName(name);

    // Numbering starts at 2 because the item already there counts as the first: with
    // "IMG_0001.JPG" taken, "IMG_0001 2.JPG" is tried next.
    if (mode == NamingMode::numbered) {
        for (int n = 2; n <= kLastCandidate; ++n) {
            fs::path candidate = destination / joinName(rawBase + " " + std::to_string(n), extension);
            if (!itemExists(candidate)) return candidate;
        }
        // This name is not looked up on disk; its randomness is relied on to make it free.
        return destination / joinName(rawBase + " " + Uuid::random().toString(), extension);
    }

    // Stripping lets a duplicate of a duplicate continue the series: "Beach copy.jpg" yields the
    // base "Beach", finds "Beach copy.jpg" taken and proposes "Beach copy 2.jpg" rather than
    // "Beach copy copy.jpg".
    const std::string base = stripCopySuffix(rawBase);
    for (int n = 1; n <= kLastCandidate; ++n) {
        const std::string suffix = n == 1 ? "copy" : "copy " + std::to_string(n);
        fs::path candidate = destination / joinName(base + " " + suffix, extension);
        if (!itemExists(candidate)) return candidate;
    }
    return destination / joinName(base + " " + Uuid::random().toString(), extension);
}

fs::path uniqueDestinationURL(const fs::path& source, const fs::path& destination) {
    const std::string name = fileNameOf(source);
    const fs::path first = destination / name;
    if (!itemExists(first)) return first;
    const auto [base, extension] = splitName(name);
    for (int n = 1; n <= kLastCandidate; ++n) {
        fs::path candidate = destination / joinName(base + "-" + std::to_string(n), extension);
        if (!itemExists(candidate)) return candidate;
    }
    return destination / joinName(base + "-" + Uuid::random().toString(), extension);
}

std::string validateFolderName(std::string_view proposed, const fs::path& parent, const std::optional<fs::path>& excluded) {
    std::string name = checkCommonRules(proposed);
    if (name.size() > kMaxNameBytes) throw Failure::invalidName(kNameTooLong);
    const fs::path candidate = parent / name;
    // The folder being renamed may keep its name or change only its case, as from "Trip" to
    // "trip", though a case-insensitive file system reports the new name as existing. Whole paths
    // are compared, so the excluded path must spell the parent the same way.
    if (excluded && equalsIgnoringCase(candidate.native(), excluded->native())) return name;
    if (itemExists(candidate)) throw Failure::invalidName(kNameExists);
    return name;
}

std::string validatePhotoName(std::string_view proposed, const fs::path& photo) {
    std::string base = checkCommonRules(proposed);
    const std::string present = fileNameOf(photo);
    // All the typed text is base and the present extension is added: "Beach.jpg" typed for a .jpg
    // photo means "Beach.jpg.jpg". The length limit covers the joined name, so a 252-byte base
    // with ".jpg" makes 256 and is refused.
    const std::string fullName = joinName(base, splitName(present).extension);
    if (fullName.size() > kMaxNameBytes) throw Failure::invalidName(kNameTooLong);
    if (!equalsIgnoringCase(fullName, present) && itemExists(photo.parent_path() / fullName))
        throw Failure::invalidName(kNameExists);
    return base;
}

fs::path createFolder(std::string_view proposed, const fs::path& parent) {
    const std::string name = validateFolderName(proposed, parent);
    const fs::path folder = parent / name;
    // mkdir fails if the name was taken after the check, so an existing item is never adopted as
    // the new folder. The process umask narrows the mode.
    if (::mkdir(folder.c_str(), 0777) != 0) throwUnderlying({errno, std::generic_category()});
    return folder;
}

fs::path renameFolder(const fs::path& folderPath, std::string_view proposed) {
    // A path with a trailing slash has an empty file name, and its parent_path is the folder
    // itself. Without this step, "photos/Trip/" would be renamed to a place inside "photos/Trip".
    const fs::path folder = folderPath.has_filename() ? folderPath : folderPath.parent_path();
    const fs::path parent = folder.parent_path();
    const std::string name = validateFolderName(proposed, parent, folder);
    const fs::path target = parent / name;
    if (auto ec = fileops::moveNoReplace(folder, target)) throwUnderlying(ec);
    return target;
}

fs::path renamePhoto(const fs::path& photo, std::string_view proposed) {
    const std::string base = validatePhotoName(proposed, photo);
    const std::string present = fileNameOf(photo);
    const std::string newName = joinName(base, splitName(present).extension);
    // An unchanged name returns before the move, leaving the disk untouched.
    if (newName == present) return photo;
    const fs::path target = photo.parent_path() / newName;
    // A case-only rename onto a different file (a case-sensitive file
    // system holding both names) is refused by the no-replace move.
    if (auto ec = fileops::moveNoReplace(photo, target)) throwUnderlying(ec);
    return target;
}

void checkSourceAvailable(const fs::path& file) {
    // Existence is tested first so that an absent file is reported as missing, not as waiting for
    // download. A dangling link passes this test.
    if (!itemExists(file)) throw Failure::sourceMissing();
    if (needsDownload(file)) throw Failure::notAvailableLocally();
}

void moveItem(const fs::path& source, const fs::path& destination) {
    checkSourceAvailable(source);
    if (auto ec = fileops::moveAcrossDevices(source, destination)) throwUnderlying(ec);
}

void copyItem(const fs::path& source, const fs::path& destination) {
    checkSourceAvailable(source);
    if (auto ec = fileops::copyFileNoReplace(source, destination)) throwUnderlying(ec);
}

std::vector<fs::path> urlsNotAlreadyIn(const std::vector<fs::path>& files, const fs::path& destination) {
    std::vector<fs::path> kept;
    for (const auto& f : files) {
        // Compared as text, without resolving links: for a file in "/a/b", the destination "/a/b"
        // matches but "/a/b/" does not.
        if (f.parent_path().native() != destination.native()) kept.push_back(f);
    }
    return kept;
}

std::vector<fs::path> listSubfolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    forEachVisibleEntry(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        // symlink_status does not follow links, so a link to a folder is left out, as is an entry
        // whose status cannot be read.
        const auto status = entry.symlink_status(ec);
        if (!ec && fs::is_directory(status)) folders.push_back(entry.path());
    });
    // Stable, so names that naturalLess ranks equal keep their listing order.
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return naturalLess(a.filename().native(), b.filename().native());
    });
    return folders;
}

FolderMediaCounts countMediaFiles(const fs::path& folder) {
    FolderMediaCounts counts;
    forEachVisibleEntry(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const auto status = entry.symlink_status(ec);
        // Links to photos are not counted, because the status is that of the link itself.
        // Returning here also keeps cloudOnly from exceeding total.
        if (ec || !fs::is_regular_file(status) || !mediaKindOf(entry.path())) return;
        ++counts.total;
        if (!isAvailableLocally(entry.path())) ++counts.cloudOnly;
    });
    return counts;
}

} // namespace zarid::LibraryFileOps
