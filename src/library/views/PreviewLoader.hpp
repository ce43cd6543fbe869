#pragma once
// Decodes the preview panel's picture: at most 1600 pixels on the longest
// side, oriented, in sRGB. One decode runs at a time; while it runs only
// the newest request waits, and a request it replaces is dropped unstarted,
// so stepping quickly through a folder cannot pile up full decodes.
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <optional>

namespace zarid {

class PreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPixels = 1600;
    using Decoder = std::function<QImage(const std::filesystem::path&)>;

    // Without a decoder the library's decoders are used.
    explicit PreviewLoader(Decoder decoder = {}, QObject* parent = nullptr);
    ~PreviewLoader() override;

    // Asks for the file's preview; `finished` follows unless a newer request
    // replaces this one before it starts.
    void request(const QString& path);
    // Forgets the waiting request (the running decode still ends).
    void cancelWaiting();
    bool isRunning() const { return running_.has_value(); }
    std::optional<QString> waiting() const { return waiting_; }

    // The decode itself: null when the file cannot be read as an image.
    static QImage decodePreviewImage(const std::filesystem::path& file);

signals:
    void finished(const QString& path, const QImage& image);
    // A waiting request replaced before it started.
    void dropped(const QString& path);

private:
    void start(const QString& path);

    Decoder decoder_;
    QThreadPool pool_;
    std::optional<QString> running_;
    std::optional<QString> waiting_;
};

} // namespace zarid
