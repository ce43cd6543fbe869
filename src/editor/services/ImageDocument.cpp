/*
 * Decodes a photo on a pool thread, then computes its skin mask in a second pool task, and hands
 * each result to the GUI thread through a queued call. Each task carries the generation it started
 * under and the photo's URL, and its result is dropped unless both still match. Loading and
 * unloading raise both counters, so they need not wait for running tasks. The document's state is
 * changed on the GUI thread alone, which is why it has no locks.
 */
#include "editor/services/ImageDocument.hpp"

#include <QMetaObject>

#include "core/Log.hpp"
#include "editor/EditedFileWriter.hpp"

namespace zarid {

namespace {
constexpr const char* kImageDocumentCategory = "ImageDocument";
}

ImageDocument::ImageDocument(QObject* parent) : QObject(parent) {
    // One decode and one mask at a time; an older task still running when a
    // newer one starts finishes on the other thread and is dropped.
    pool_.setMaxThreadCount(3);
}

// The tasks hold a raw pointer to this object, so they must end before its members go. Results
// they have already queued are discarded by Qt together with the receiver.
ImageDocument::~ImageDocument() {
    ++loadGeneration_;
    ++maskGeneration_;
    pool_.waitForDone();
}

QImage ImageDocument::sharedQImage(std::shared_ptr<const Rgba8Image> image) {
    if (!image) return {};
    // The QImage keeps its own reference to the pixels until it goes.
    auto* keep = new std::shared_ptr<const Rgba8Image>(image);
    // The cleanup function frees the extra reference when the last QImage sharing this buffer
    // goes. The pixels are passed as const, so a QImage that is written to copies them first.
    return QImage(
        image->bytes().data(), image->width(), image->height(), qsizetype(image->stride()), QImage::Format_RGBA8888,
        [](void* p) { delete static_cast<std::shared_ptr<const Rgba8Image>*>(p); }, keep);
}

QSize ImageDocument::imageSize() const { return image_ ? QSize(image_->width(), image_->height()) : QSize(); }

void ImageDocument::setImage(std::shared_ptr<const Rgba8Image> image) {
    // Compares pointers, not pixels: a fresh decode of the same file still counts as a new image.
    if (image == image_) return;
    image_ = std::move(image);
    emit imageChanged();
}

void ImageDocument::setFileURL(const QUrl& url) {
    if (url == fileURL_) return;
    fileURL_ = url;
    emit fileURLChanged();
}

void ImageDocument::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    emit isLoadingChanged();
}

void ImageDocument::setLoadFailed(bool failed) {
    if (failed == loadFailed_) return;
    loadFailed_ = failed;
    emit loadFailedChanged();
}

void ImageDocument::setSkinMask(std::shared_ptr<const FaceSkinMask> mask) {
    skinMask_ = std::move(mask);
    emit skinMaskChanged(); // on every assignment
}

void ImageDocument::load(const QUrl& url) {
    // Raised before any signal goes out, so results of earlier tasks are already stale when
    // listeners react.
    const std::uint64_t generation = ++loadGeneration_;
    ++maskGeneration_;
    setFileURL(url);
    colorSpace_.reset();
    setImage(nullptr);
    setSkinMask(nullptr);
    setLoadFailed(false);
    setLoading(true);

    const std::filesystem::path path = url.toLocalFile().toStdString();
    // Taken before queueing, so time spent waiting for a free pool thread counts towards the load.
    const auto started = PhotoDecoder::Clock::now();
    pool_.start([this, generation, url, path, started] {
        std::optional<DecodedPhoto> photo;
        // An exception must not leave a pool thread; caught here, it leaves the photo empty, which
        // publishLoad reports as a failure.
        try {
            photo = PhotoDecoder::load(path, started);
        } catch (const std::exception& e) {
            log::error(kImageDocumentCategory, std::string("load: ") + e.what());
        }
        // Queued to the GUI thread; dropped there unless still current.
        QMetaObject::invokeMethod(
            this, [this, generation, url, photo = std::move(photo)]() mutable {
                publishLoad(generation, url, std::move(photo));
            },
            Qt::QueuedConnection);
    });
}

void ImageDocument::publishLoad(std::uint64_t generation, const QUrl& url, std::optional<DecodedPhoto> photo) {
    // If A starts as generation 1 and B as 2, A's late result is dropped here and isLoading stays
    // true for B.
    if (generation != loadGeneration_ || url != fileURL_) return;
    // The failure is told before the load ends, so no one sees a finished
    // load with neither a photo nor a failure.
    setLoadFailed(!photo);
    setLoading(false);
    if (!photo) return;
    // Properties and colour space are set before the image, because listeners of imageChanged may
    // read them at once.
    metadata_ = photo->properties;
    colorSpace_ = photo->colorSpace;
    setImage(photo->image);
    startSkinMask(photo->image, url);
}

void ImageDocument::startSkinMask(std::shared_ptr<const Rgba8Image> image, const QUrl& url) {
    const std::uint64_t generation = ++maskGeneration_;
    // The task holds its own reference to the image, so the pixels outlive an unload during
    // detection.
    pool_.start([this, generation, image = std::move(image), url] {
        std::shared_ptr<const FaceSkinMask> mask;
        try {
            // No detected mask and a failed detection both publish null, which still emits
            // skinMaskChanged.
            if (auto m = FaceSkinMask::detect(image->view())) mask = std::make_shared<const FaceSkinMask>(std::move(*m));
        } catch (const std::exception& e) {
            log::error("FaceSkinMask", std::string("skin mask failed: ") + e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, generation, url, mask = std::move(mask)]() mutable {
                if (generation != maskGeneration_ || url != fileURL_) return;
                setSkinMask(std::move(mask));
            },
            Qt::QueuedConnection);
    });
}

void ImageDocument::unload() {
    ++loadGeneration_;
    ++maskGeneration_;
    setImage(nullptr);
    colorSpace_.reset();
    setSkinMask(nullptr);
    metadata_.reset();
    setLoadFailed(false);
    setLoading(false);
    // Cleared last, so listeners of the signals above still see the URL of the photo being closed.
    setFileURL(QUrl());
}

bool ImageDocument::renderToOutputInPool(const std::filesystem::path& source, const std::filesystem::path& destination,
                                         const PendingEdit& edit) {
    // Runs on the caller's thread; nothing is queued to pool_.
    return EditedFileWriter::renderToOutput(source, destination, edit);
}

} // namespace zarid
