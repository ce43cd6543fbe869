/*
 * Lists one folder in two passes: a serial one gathers and sorts the wanted paths, then a parallel
 * one fills in aspect ratio and kind on the shared workers. The sort has to come first, because an
 * item's slot and actualIndex are its sorted position. Cancellation is looked at in the second
 * pass and once after it, and a cancelled listing is dropped whole.
 */
#include "recipes/views/LibraryPhotoListing.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/WorkerPool.hpp"
#include "library/FolderScan.hpp"
#include "library/MediaKind.hpp"

namespace zarid::LibraryPhotoPicking {

namespace {

constexpr std::size_t kCancelStride = 50;

std::string lowerExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // extension() includes the dot: ".JPG" becomes "JPG" here and "jpg" below.
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

std::vector<PhotoItem> listFolderPhotos(const std::filesystem::path& folder,
                                        const std::set<std::string, std::less<>>& allowedExtensions,
                                        const std::function<bool()>& cancelled) {
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) return {};
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) return {};
        const auto& path = it->path();
        const auto name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        // Separate from ec, so an entry whose type cannot be read is skipped without ending the
        // scan.
        std::error_code typeError;
        const auto status = it->symlink_status(typeError); // a link is no regular file
        if (typeError || status.type() != std::filesystem::file_type::regular) continue;
        if (!allowedExtensions.contains(lowerExtension(path))) continue;
        files.push_back(path);
    }
    sortURLsByFileName(files);

    // Sized up front, so each chunk writes just its own slots and needs no lock.
    std::vector<PhotoItem> items(files.size());
    std::atomic<bool> stopped = false;
    // Chunks of 50 on the shared workers: the check before each chunk is the
    // check before every fiftieth file.
    WorkerPool::shared().forEachChunk(files.size(), kCancelStride, [&](std::size_t begin, std::size_t end) {
        // One chunk seeing the cancel makes later chunks return at once. With 120 files the chunks
        // begin at 0, 50 and 100, which makes three checks.
        if (stopped.load(std::memory_order_relaxed) || isCancelled()) {
            stopped = true;
            return;
        }
        const auto& kinds = mediaKindByExtension();
        for (std::size_t i = begin; i < end; ++i) {
            PhotoItem& item = items[i];
            item.id = files[i].string();
            item.actualIndex = static_cast<std::int64_t>(i);
            // An image whose ratio cannot be read is laid out as 3:2.
            item.aspectRatio = imageAspectRatio(files[i]).value_or(1.5);
            const auto kind = kinds.find(lowerExtension(files[i]));
            if (kind != kinds.end()) item.kind = kind->second;
        }
    });
    // Skipped chunks leave default items behind, so the list must not be returned. The second test
    // catches a cancel that came after the last chunk began.
    if (stopped || isCancelled()) return {};
    return items;
}

} // namespace zarid::LibraryPhotoPicking
