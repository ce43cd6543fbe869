#pragma once
// The photo open in the editor: loads a file off the GUI thread into an
// upright, fully decoded bitmap, publishes it with the source's properties,
// then computes the face-skin mask that guides the heal engine's source
// search. Only the newest request publishes: a newer load or an unload drops
// every older result, and a mask never lands on another photo.
//
// Properties are read and written on the GUI thread only. Its static
// renderToOutputInPool writes an edited file (see EditedFileWriter) and may
// run on any thread.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "edit/PendingEdit.hpp"
#include "editor/FaceSkinMask.hpp"
#include "editor/PhotoDecoder.hpp"

namespace zarid {

class ImageDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)
    Q_PROPERTY(QUrl fileURL READ fileURL NOTIFY fileURLChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // The last load ended without a photo: the file is missing, unreadable
    // or not an image that decodes. False while a load runs and after unload.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(qint64 saveCount READ saveCount NOTIFY saveCountChanged)
    Q_PROPERTY(bool hasSkinMask READ hasSkinMask NOTIFY skinMaskChanged)

public:
    explicit ImageDocument(QObject* parent = nullptr);
    // Waits for the running decode and mask tasks (their results are dropped).
    ~ImageDocument() override;

    // The upright decoded photo; null before the first load, while a load
    // runs, after a failed load and after unload.
    const std::shared_ptr<const Rgba8Image>& image() const { return image_; }
    // Its colour space when it is not sRGB.
    const std::shared_ptr<const IccColorTransform>& colorSpace() const { return colorSpace_; }
    bool hasImage() const { return image_ != nullptr; }
    // The image for drawing (RGBA 8888, sharing the pixels; null without one).
    QImage qimage() const { return sharedQImage(image_); }
    // A QImage (RGBA 8888) over `image`'s pixels that keeps them alive; null
    // for no image.
    static QImage sharedQImage(std::shared_ptr<const Rgba8Image> image);
    QSize imageSize() const;
    QUrl fileURL() const { return fileURL_; }
    bool isLoading() const { return isLoading_; }
    bool loadFailed() const { return loadFailed_; }
    qint64 saveCount() const { return saveCount_; }
    const std::shared_ptr<const FaceSkinMask>& skinMask() const { return skinMask_; }
    bool hasSkinMask() const { return skinMask_ != nullptr; }
    // What the decoder learnt about the open photo; cleared by unload.
    const std::optional<PhotoProperties>& metadata() const { return metadata_; }

    // Starts loading the photo at `url` (a local file URL); returns at once.
    Q_INVOKABLE void load(const QUrl& url);
    // Stops everything and clears the published image and the file URL.
    Q_INVOKABLE void unload();

    // Writes `edit` of `source` into `destination`; true when the destination
    // now holds the edited photo with its metadata. Any thread.
    static bool renderToOutputInPool(const std::filesystem::path& source, const std::filesystem::path& destination,
                                     const PendingEdit& edit);

signals:
    void imageChanged();
    void fileURLChanged();
    void isLoadingChanged();
    void loadFailedChanged();
    void saveCountChanged();
    void skinMaskChanged();

private:
    void setImage(std::shared_ptr<const Rgba8Image> image);
    void setFileURL(const QUrl& url);
    void setLoading(bool loading);
    void setLoadFailed(bool failed);
    void setSkinMask(std::shared_ptr<const FaceSkinMask> mask);
    void publishLoad(std::uint64_t generation, const QUrl& url, std::optional<DecodedPhoto> photo);
    void startSkinMask(std::shared_ptr<const Rgba8Image> image, const QUrl& url);

    std::shared_ptr<const Rgba8Image> image_;
    std::shared_ptr<const IccColorTransform> colorSpace_;
    QUrl fileURL_;
    bool isLoading_ = false;
    bool loadFailed_ = false;
    qint64 saveCount_ = 0;
    std::shared_ptr<const FaceSkinMask> skinMask_;
    std::optional<PhotoProperties> metadata_;

    // Raised by every load and unload: a result publishes only while the
    // generation it started under is still the current one.
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t maskGeneration_ = 0;
    QThreadPool pool_;
};

} // namespace zarid
