/*
 * Turns an image file into luminance bins on a single worker thread and hands them back to the
 * object's own thread. A load passes through the pause timer, the pool and a queued call to
 * publish. The generation counter ties these together: each load or cancel raises it, and a result
 * reaches the bins only if it carries the current number.
 */
#include "editor/views/HistogramData.hpp"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <cstring>

#include "editor/LuminanceHistogram.hpp"
#include "library/ThumbnailDecoding.hpp"

namespace zarid {

HistogramData::HistogramData(QObject* parent)
    : QObject(parent), computer_([](const std::filesystem::path& f) { return computeLuminance(f); }) {
    timer_.setSingleShot(true);
    timer_.setInterval(kPause);
    connect(&timer_, &QTimer::timeout, this, &HistogramData::startComputation);
    pool_.setMaxThreadCount(1);
}

// The worker's lambda uses this object, so the pool has to be empty before the members go.
HistogramData::~HistogramData() {
    // Results still queued for this object go with its events.
    pool_.waitForDone();
}

void HistogramData::setBins(std::vector<double> bins) {
    if (bins == bins_) return;
    bins_ = std::move(bins);
    emit binsChanged();
}

QVariantList HistogramData::binsList() const {
    QVariantList list;
    list.reserve(qsizetype(bins_.size()));
    for (double b : bins_) list.append(b);
    return list;
}

void HistogramData::load(const QUrl& url) {
    // Comes first even for a URL that is not a local file, or an older result could refill the
    // bins just emptied.
    cancel();
    if (!url.isLocalFile()) {
        setBins({});
        return;
    }
    pending_ = url.toLocalFile().toStdString();
    timer_.start();
}

void HistogramData::cancel() {
    ++generation_;
    timer_.stop();
}

void HistogramData::startComputation() {
    // Copied here, as are the file and the computer below, so the worker reads no member that a
    // later load may change.
    const std::uint64_t generation = generation_;
    ++running_;
    pool_.start([this, generation, file = pending_, computer = computer_] {
        std::vector<double> bins = computer(file);
        QMetaObject::invokeMethod(
            this, [this, generation, b = std::move(bins)]() mutable { publish(generation, std::move(b)); },
            Qt::QueuedConnection);
    });
}

void HistogramData::publish(std::uint64_t generation, std::vector<double> bins) {
    // Counted down before the check, since a dropped result also ends a run; otherwise isBusy
    // would stay true.
    --running_;
    if (generation != generation_) return; // dropped meanwhile
    setBins(std::move(bins));
}

std::optional<ThumbnailImage> HistogramData::decodeForHistogram(const std::filesystem::path& file) {
    if (const auto bytes = readWholeFile(file); bytes && readJpegInfo(*bytes))
        return decodeJpegThumbnail(*bytes, kMaxPixelSize);

    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) image.convertToColorSpace(QColorSpace::SRgb);
    // Only shrinks: 4000 x 3000 becomes 512 x 384, while a smaller image keeps its size.
    if (std::max(image.width(), image.height()) > kMaxPixelSize)
        image = image.scaled(kMaxPixelSize, kMaxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBX8888);
    ThumbnailImage out = ThumbnailImage::allocate(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.row(y), image.constScanLine(y), out.stride());
    return out;
}

std::vector<double> HistogramData::computeLuminance(const std::filesystem::path& file) {
    const auto image = decodeForHistogram(file);
    if (!image || image->empty()) return {};
    return luminanceHistogram(
        Rgba8View{image->pixels.data(), image->width, image->height, std::ptrdiff_t(image->stride())});
}

} // namespace zarid
