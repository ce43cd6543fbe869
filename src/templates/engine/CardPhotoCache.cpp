/*
 * Turns source photos into images of the exact size a card needs and keeps the results in a list
 * ordered by last use, with a map from key to list entry. A request builds its key, tries the
 * lookup, and on a miss does the pixel work before storing the result. The lock is held only for
 * the bookkeeping, so slow scaling on one thread doesn't block others, though two threads may
 * compute the same image at once.
 */
#include "templates/engine/CardPhotoCache.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/AreaResample.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/SrgbTransfer.hpp"

namespace zarid {

CardPhotoCache::CardPhotoCache(std::int64_t budgetBytes) : budget_(budgetBytes) {}

CardPhotoCache& CardPhotoCache::shared() {
    static CardPhotoCache cache;
    return cache;
}

// Cuts the longer direction: a 4000 × 3000 photo in a square frame keeps 3000 × 3000 from x 500.
// The clamp keeps at least one pixel for extreme aspects, and an unusable aspect or empty image
// returns the full, non-negative size.
QRect CardPhotoCache::fillCrop(int w, int h, double frameAspect) {
    if (w <= 0 || h <= 0 || !(frameAspect > 0) || !std::isfinite(frameAspect)) return {0, 0, std::max(w, 0), std::max(h, 0)};
    const double imageAspect = double(w) / double(h);
    if (imageAspect > frameAspect) {
        // Wider: the full height, equal strips off the left and right.
        const int cw = std::clamp(int(std::lround(h * frameAspect)), 1, w);
        return {(w - cw) / 2, 0, cw, h};
    }
    const int ch = std::clamp(int(std::lround(w / frameAspect)), 1, h);
    return {0, (h - ch) / 2, w, ch};
}

QImage CardPhotoCache::photo(const CardImage& image, double frameAspect, QSize pixels) {
    if (image.isNull() || pixels.isEmpty()) return {};
    const QRect crop = fillCrop(image.width(), image.height(), frameAspect);
    // Keyed by the rounded crop rather than the aspect, so frames whose aspects differ by a hair
    // share one entry.
    const std::string key = std::to_string(image.id()) + ":" + std::to_string(crop.x()) + "," +
                            std::to_string(crop.y()) + "," + std::to_string(crop.width()) + "," +
                            std::to_string(crop.height()) + ":" + std::to_string(pixels.width()) + "x" +
                            std::to_string(pixels.height());
    if (QImage hit = lookup(key); !hit.isNull()) return hit;
    const Rgba8Image& src = *image.pixels();
    // Only a view of the shared pixels. OpenCV takes a non-const pointer, but the source is just
    // read here and must stay so, as other cards use it.
    const cv::Mat whole(src.height(), src.width(), CV_8UC4, const_cast<std::uint8_t*>(src.row(0)), size_t(src.stride()));
    const cv::Mat part = whole(cv::Rect(crop.x(), crop.y(), crop.width(), crop.height()));
    // Resampled straight into the cached image, whose rows are then turned
    // into sRGB premultiplied ARGB in place (photos are opaque).
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    cv::Mat scaled(pixels.height(), pixels.width(), CV_8UC4, out.bits(), std::size_t(out.bytesPerLine()));
    // Area shrinking is used only if neither side grows; otherwise the crop is interpolated. The
    // header over the output already has the target size and type, so the resize writes into it
    // without allocating.
    const bool down = pixels.width() <= crop.width() && pixels.height() <= crop.height();
    if (down)
        AreaResample::shrink(part.ptr<std::uint8_t>(0), part.cols, part.rows, part.step, out.bits(), pixels.width(),
                             pixels.height(), std::size_t(out.bytesPerLine()));
    else
        cv::resize(part, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    const IccColorTransform* space = image.colorSpace().get();
    const int w = pixels.width();
    // Fetched once before the bands start, because bits() may detach the image and shouldn't be
    // called from several threads.
    std::uint8_t* const bits = out.bits();
    const std::size_t stride = std::size_t(out.bytesPerLine());
    BandExecutor::shared().forBands(pixels.height(), 64, [&](int y0, int y1) {
        // Each band has its own buffers, so bands share no scratch memory; they stay empty for
        // sRGB photos.
        std::vector<float> linear(space ? std::size_t(w) * 4 : 0);
        std::vector<std::uint8_t> srgb(space ? std::size_t(w) * 4 : 0);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = bits + stride * std::size_t(y);
            const std::uint8_t* in = row;
            if (space) {
                space->toLinear(row, linear.data(), w);
                srgb::encodeRow(linear.data(), w);
                srgb::quantizeRow8(linear.data(), srgb.data(), w);
                in = srgb.data();
            }
            QRgb* o = reinterpret_cast<QRgb*>(row);
            // Both formats use four bytes per pixel, and a pixel's channels are read before its
            // place is overwritten, so converting in place is sound. qRgb sets alpha to 255, which
            // makes premultiplied and plain values equal.
            for (int x = 0; x < w; ++x, in += 4) o[x] = qRgb(in[0], in[1], in[2]);
        }
    });
    return remember(key, std::move(out));
}

QImage CardPhotoCache::illustration(const CardImage& image, QSize pixels) {
    if (image.isNull() || pixels.isEmpty()) return {};
    // The prefix keeps these keys apart from photo keys, which start with a digit.
    const std::string key = "i" + std::to_string(image.id()) + ":" + std::to_string(pixels.width()) + "x" +
                            std::to_string(pixels.height());
    if (QImage hit = lookup(key); !hit.isNull()) return hit;
    // Scaled premultiplied, so transparent pixels lend no colour to the edges.
    QImage out = image.toQImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return remember(key, std::move(out));
}

QImage CardPhotoCache::lookup(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return {};
    // Moves the entry to the front as most recently used; splicing keeps the iterators held in the
    // index valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->image;
}

QImage CardPhotoCache::remember(const std::string& key, QImage image) {
    const std::int64_t cost = image.sizeInBytes();
    std::lock_guard lock(mutex_);
    // Another thread may have stored this key since the lookup; its image is returned, so the cost
    // isn't counted twice.
    if (auto it = index_.find(key); it != index_.end()) return it->second->image;
    // An image larger than the whole budget is returned but not kept, so it can't push out
    // everything else.
    if (cost <= budget_) {
        lru_.push_front({key, image, cost});
        index_[key] = lru_.begin();
        cost_ += cost;
        // Drops the least recently used entries until the total fits. A 1080 × 1920 image costs
        // 8,294,400 bytes, so 16 of them fit the default budget and a 17th evicts the oldest. The
        // new entry is at the front and fits by itself, so it survives.
        while (cost_ > budget_ && !lru_.empty()) {
            cost_ -= lru_.back().cost;
            // Must precede pop_back, since the key is read from the entry being removed.
            index_.erase(lru_.back().key);
            lru_.pop_back();
        }
    }
    return image;
}

std::int64_t CardPhotoCache::costBytes() const {
    std::lock_guard lock(mutex_);
    return cost_;
}

std::size_t CardPhotoCache::count() const {
    std::lock_guard lock(mutex_);
    return lru_.size();
}

void CardPhotoCache::clear() {
    std::lock_guard lock(mutex_);
    lru_.clear();
    index_.clear();
    cost_ = 0;
}

} // namespace zarid
