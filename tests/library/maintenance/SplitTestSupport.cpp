/*
 * Builds the small files that split tests work on and reads back what a split left behind. Dated
 * JPEGs share one tiny compressed image, made on first use, with hand-built EXIF and comment
 * segments spliced in after its first two bytes. The sidecar helpers go through SidecarFile, so
 * tests and program use the same format. The fake cloud decides by file name and read count, under
 * a mutex because status reads can come from worker threads.
 */
#include "library/maintenance/SplitTestSupport.hpp"

#include <turbojpeg.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>

#include "library/SidecarFile.hpp"

namespace zarid::test {

namespace {

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

const std::string& plainJpeg() {
    static const std::string bytes = [] {
        unsigned char pixels[8 * 8 * 3];
        for (auto& p : pixels) p = 120;
        tjhandle handle = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(handle, pixels, 8, 0, 8, TJPF_RGB, &out, &size, TJSAMP_444, 80, 0) != 0)
            throw std::runtime_error("tjCompress2 failed");
        std::string s(reinterpret_cast<const char*>(out), size);
        tjFree(out);
        tjDestroy(handle);
        return s;
    }();
    return bytes;
}

// A TIFF block (little-endian) with IFD0 {DateTime?, ExifIFD} and the EXIF
// IFD {DateTimeOriginal?}.
std::string exifBlock(const std::optional<std::string>& original, const std::optional<std::string>& tiff) {
    // An EXIF date is 19 characters and a NUL. Shorter text is padded and longer text cut, so the
    // count of 20 written below holds and the offsets stay right.
    const auto ascii = [](const std::string& t) {
        std::string v = t.substr(0, 19);
        v.resize(19, ' ');
        v += '\0';
        return v;
    };
    const unsigned ifd0Entries = tiff ? 2 : 1;
    const unsigned exifEntries = original ? 1 : 0;
    // Offsets count from the first byte of the block. With both dates, exifIfd is 8 + 2 + 24 + 4 =
    // 38 and data is 38 + 2 + 12 + 4 = 56, so DateTime lies at 56 and DateTimeOriginal at 76. With
    // the original alone they are 26 and 44.
    const std::uint32_t ifd0 = 8;
    const std::uint32_t exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4;
    const std::uint32_t data = exifIfd + 2 + 12 * exifEntries + 4;
    std::string s = "II";
    put16(s, 42);
    put32(s, ifd0);
    put16(s, ifd0Entries);
    std::uint32_t next = data;
    if (tiff) {
        put16(s, 0x0132);
        put16(s, 2);
        put32(s, 20);
        put32(s, next);
        next += 20;
    }
    put16(s, 0x8769);
    put16(s, 4);
    put32(s, 1);
    put32(s, exifIfd);
    put32(s, 0);
    put16(s, exifEntries);
    if (original) {
        put16(s, 0x9003);
        put16(s, 2);
        put32(s, 20);
        put32(s, next);
    }
    put32(s, 0);
    // The strings must follow in the order in which their offsets were handed out above.
    if (tiff) s += ascii(*tiff);
    if (original) s += ascii(*original);
    return s;
}

std::string segment(unsigned char marker, const std::string& payload) {
    std::string s;
    s += static_cast<char>(0xFF);
    s += static_cast<char>(marker);
    // The length counts its own two bytes but not the marker, and is big-endian, unlike the TIFF
    // block: a payload of 10 bytes gives 00 0C. A payload may have at most 65533 bytes.
    const std::size_t length = payload.size() + 2;
    s += static_cast<char>((length >> 8) & 0xFF);
    s += static_cast<char>(length & 0xFF);
    return s + payload;
}

} // namespace

std::string datedJpeg(const std::optional<std::string>& original, const std::optional<std::string>& tiff,
                      const std::string& comment) {
    const std::string& body = plainJpeg();
    std::string out = body.substr(0, 2);
    // The explicit length of 6 keeps the two NULs, which would otherwise end the string after
    // "Exif".
    if (original || tiff) out += segment(0xE1, std::string("Exif\0\0", 6) + exifBlock(original, tiff));
    if (!comment.empty()) out += segment(0xFE, comment);
    out += body.substr(2);
    return out;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void setModificationTime(const fs::path& file, double unixSeconds) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_usec = times[1].tv_usec = 0;
    ::utimes(file.c_str(), times);
}

PendingEdit samplePendingEdit(double exposure) {
    PendingEdit e;
    e.crop = CropState::forPhoto(600, 400);
    e.levels.exposure = exposure;
    e.lastModified = Date{700000000};
    return e;
}

void writeSidecar(const fs::path& folder, const RatingMap& ratings, const PendingEditMap& edits,
                  std::optional<BatchState> batch) {
    DirectoryMetadata m;
    m.version = 2;
    m.images = ratings;
    m.pendingEdits = edits;
    m.batchInProgress = std::move(batch);
    if (auto ec = SidecarFile::write(folder, encodeDirectoryMetadata(m))) throw std::runtime_error(ec.message());
}

DirectoryMetadata readSidecar(const fs::path& folder) {
    auto read = SidecarFile::read(folder);
    // A sidecar that exists but does not decode also comes back empty, so tests about damaged
    // files compare the raw text instead.
    return read.status == SidecarFile::ReadResult::Status::loaded ? read.metadata : DirectoryMetadata{};
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (!n.empty() && n.front() != '.') out.insert(n);
    }
    return out;
}

bool FakeCloud::isAvailableLocally(const fs::path& file) const {
    const std::string name = file.filename().string();
    // Called before the lock is taken, so a hook that blocks does not keep other threads from the
    // mutex.
    if (beforeRead) beforeRead();
    std::lock_guard lock(mutex);
    if (name.rfind("cloud", 0) != 0 && !cloudOnly.count(name)) return true;
    // seen is the count before this read: with pollsUntilLocal at 2, the first two reads say no
    // and the third says yes. needsDownload passes through here and counts as a read too.
    const int seen = reads[name]++;
    auto it = pollsUntilLocal.find(name);
    return it != pollsUntilLocal.end() && seen >= it->second;
}

std::optional<std::string> FakeCloud::startDownloading(const fs::path& file) const {
    const std::string name = file.filename().string();
    std::lock_guard lock(mutex);
    // Recorded before the refusal check, so refused names are listed too. A request does not make
    // the file local.
    requested.push_back(name);
    if (auto it = refusals.find(name); it != refusals.end()) return it->second;
    return std::nullopt;
}

} // namespace zarid::test
