/*
 * Lists the media of one folder, then works out a display ratio for each file that yields one. The
 * listing filters the entries, sorts them by name and counts the cloud-only ones; the ratio pass
 * takes such a list and runs in two phases, photos first and videos after. Photo threads share an
 * atomic index and write to separate slots, merged once they have joined; video threads share a
 * mutex over their index and the map. Both phases use the calling thread as a worker and watch the
 * same cancel flag.
 */
#include "library/FolderScan.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "core/NaturalCompare.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/ImageDimensions.hpp"
#include "library/MediaKind.hpp"
#include "library/VideoProbe.hpp"
#include "metadata/ImageMetadata.hpp"

namespace zarid {

namespace fs = std::filesystem;

MediaListing listMediaFiles(const fs::path& folder) {
    MediaListing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
        // A failure part way ends the walk but keeps the entries found so far.
        if (ec) break;
        const auto& entry = *it;
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        if (!mediaKindOf(entry.path())) continue;
        // Kept apart from `ec`, so an entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code sec;
        // The entry's own type (a symbolic link is not followed).
        if (!entry.is_regular_file(sec) || sec || entry.is_symlink(sec)) continue;
        listing.files.push_back(entry.path());
    }
    sortURLsByFileName(listing.files);
    for (const auto& file : listing.files)
        if (!isAvailableLocally(file)) ++listing.cloudOnly;
    return listing;
}

void sortURLsByFileName(std::vector<fs::path>& urls) {
    // Compare the names once each: extracting a filename allocates.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) keys.emplace_back(urls[i].filename().native(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return naturalLess(a.first, b.first); });
    std::vector<fs::path> sorted;
    sorted.reserve(urls.size());
    // Each index occurs once in the keys, so no path is moved from twice.
    for (const auto& key : keys) sorted.push_back(std::move(urls[key.second]));
    urls = std::move(sorted);
}

std::optional<double> imageAspectRatio(const fs::path& file) {
    if (mediaKindOf(file) == MediaKind::jpeg) {
        // A JPEG whose header gives no usable size falls through to the metadata reader below.
        if (auto size = displayPixelSize(file); size && size->width > 0 && size->height > 0)
            return size->width / size->height;
    }
    return ImageMetadata::aspectRatio(file);
}

std::unordered_map<std::string, double> loadAspectRatios(const std::vector<fs::path>& urls,
                                                         const std::atomic<bool>& cancelled,
                                                         const AspectRatioReaders& readers) {
    std::unordered_map<std::string, double> ratios;
    ratios.reserve(urls.size());
    std::vector<const fs::path*> videos;
    // A few threads take the files in listing order. Whoever takes the first
    // file of a hundred looks at `cancelled` and decides for that hundred;
    // the others wait for that word, so a cancelled walk reads no file past it.
    enum class Found : unsigned char { nothing, ratio, video };
    struct Answer {
        Found found = Found::nothing;
        double ratio = 0;
    };
    enum : unsigned char { undecided, go, stop };
    std::vector<Answer> answers(urls.size());
    // One verdict per hundred, undecided at first; 250 files need three (indices 0 to 2), the
    // added one covering the last, partial hundred.
    std::vector<std::atomic<unsigned char>> hundreds(urls.size() / 100 + 1);
    std::atomic<std::size_t> nextImage{0};
    std::atomic<bool> stopped{false};
    auto readImages = [&] {
        for (;;) {
            const std::size_t i = nextImage.fetch_add(1);
            if (i >= urls.size()) return;
            auto& hundred = hundreds[i / 100];
            // A given index is drawn by one thread only, so the verdict is stored once, straight
            // after the draw, which keeps the others' wait short.
            if (i % 100 == 0) hundred = cancelled.load() ? stop : go;
            while (hundred.load() == undecided) std::this_thread::yield();
            if (hundred.load() == stop) {
                stopped = true;
                return;
            }
            const fs::path& url = urls[i];
            if (!isAvailableLocally(url)) continue;
            if (mediaKindOf(url) == MediaKind::video) {
                answers[i].found = Found::video;
                continue;
            }
            if (auto r = readers.image(url); r && std::isfinite(*r) && *r > 0) answers[i] = Answer{Found::ratio, *r};
        }
    };
    // One worker per full hundred, but at least one: 250 files with a limit of 4 give min(4, 2) =
    // 2, and 99 files give 1.
    const std::size_t imageWorkers =
        std::min<std::size_t>(std::max(1u, readers.maxConcurrentImages ? readers.maxConcurrentImages : kImageReaders),
                              std::max<std::size_t>(1, urls.size() / 100));
    {
        std::vector<std::thread> helpers;
        for (std::size_t w = 1; w < imageWorkers; ++w) helpers.emplace_back(readImages);
        readImages();
        for (auto& t : helpers) t.join();
    }
    // Runs after the joins, so the map has a single writer; emplace keeps the first ratio when a
    // path is listed twice.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (answers[i].found == Found::video) videos.push_back(&urls[i]);
        else if (answers[i].found == Found::ratio) ratios.emplace(urls[i].native(), answers[i].ratio);
    }
    if (stopped.load()) return ratios;
    if (videos.empty() || cancelled.load()) return ratios;

    // A bounded set of probe workers; each takes the next video until all are
    // done or the scan is cancelled.
    const auto probe = readers.video ? readers.video : videoAspectRatio;
    const unsigned limit = readers.maxConcurrentVideos ? readers.maxConcurrentVideos : defaultVideoProbeConcurrency();
    // No more workers than videos: a limit of 8 with 3 videos starts two threads beside the
    // caller.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(limit, videos.size()));
    std::mutex mutex;
    std::size_t next = 0;
    auto work = [&] {
        for (;;) {
            const fs::path* url;
            {
                std::lock_guard lock(mutex);
                if (next >= videos.size() || cancelled.load()) return;
                url = videos[next++];
            }
            // Probed outside the lock so that probes can overlap; the video reader must therefore
            // cope with calls from several threads.
            const auto r = probe(*url);
            if (!r || !std::isfinite(*r) || *r <= 0) continue;
            std::lock_guard lock(mutex);
            // A probe that ends after the cancel has its ratio dropped.
            if (!cancelled.load()) ratios.emplace(url->native(), *r);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return ratios;
}

} // namespace zarid
