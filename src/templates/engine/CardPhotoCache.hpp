#pragma once
// The photos of cards at the pixel sizes they are drawn at: the part of a
// photo that fills a frame (fill-cropped), downscaled by area resampling and
// converted to sRGB once per (photo, crop, pixel size), kept in a small LRU
// cache that every tile, the canvas card and the export share. Thread-safe.
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "templates/engine/CardImage.hpp"

namespace zarid {

class CardPhotoCache {
public:
    static constexpr std::int64_t kDefaultBudget = 128LL * 1024 * 1024;

    explicit CardPhotoCache(std::int64_t budgetBytes = kDefaultBudget);
    static CardPhotoCache& shared();

    // The part of `image` that fills a frame of aspect `frameAspect` (width ÷
    // height), centred, in source pixels.
    static QRect fillCrop(int imageWidth, int imageHeight, double frameAspect);

    // The fill-cropped photo at exactly `pixels` (opaque, premultiplied ARGB).
    QImage photo(const CardImage& image, double frameAspect, QSize pixels);
    // The whole picture at exactly `pixels`, its transparency kept
    // (premultiplied ARGB): illustrations drawn over a card.
    QImage illustration(const CardImage& image, QSize pixels);

    std::int64_t costBytes() const;
    std::size_t count() const;
    void clear();

private:
    QImage lookup(const std::string& key);
    QImage remember(const std::string& key, QImage image);

    struct Entry {
        std::string key;
        QImage image;
        std::int64_t cost = 0;
    };
    std::int64_t budget_;
    mutable std::mutex mutex_;
    std::list<Entry> lru_; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::int64_t cost_ = 0;
};

} // namespace zarid
