#pragma once
// The luminance histogram of the photo selected in the editor, drawn behind
// the tone curve. It describes the file as stored (edits do not change it):
// load(url) waits 50 ms, then decodes the file to at most 512 pixels on the
// longer side from the full image (never an embedded preview), orientation
// applied, and counts the 256 bins on a worker. A newer load or cancel()
// (leaving the Light panel) drops the request; a dropped request starts no
// decode when it is still in the pause and never publishes its result.
// `bins` notifies only when it really changes.
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "library/ThumbnailImage.hpp"

namespace zarid {

class HistogramData : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList bins READ binsList NOTIFY binsChanged)

public:
    static constexpr std::chrono::milliseconds kPause{50};
    static constexpr int kMaxPixelSize = 512;
    // Decodes and counts a file: 256 bins, or empty when it cannot be read.
    using Computer = std::function<std::vector<double>(const std::filesystem::path&)>;

    explicit HistogramData(QObject* parent = nullptr);
    ~HistogramData() override;

    // For tests: what runs on the worker instead of computeLuminance.
    void setComputer(Computer computer) { computer_ = std::move(computer); }

    const std::vector<double>& bins() const { return bins_; }
    // Stores the bins; notifies only when they differ from the current ones.
    void setBins(std::vector<double> bins);
    QVariantList binsList() const;

    // The selected photo's file; an empty or non-file URL empties the bins at
    // once. The previous request is dropped either way.
    Q_INVOKABLE void load(const QUrl& url);
    // Drops the running request; the bins stay as they are.
    Q_INVOKABLE void cancel();
    // A request is waiting or computing.
    bool isBusy() const { return timer_.isActive() || running_ > 0; }

    // The file at most kMaxPixelSize on the longer side, oriented, sRGB, 8-bit
    // RGBA; none when it cannot be read as an image.
    static std::optional<ThumbnailImage> decodeForHistogram(const std::filesystem::path& file);
    static std::vector<double> computeLuminance(const std::filesystem::path& file);

signals:
    void binsChanged();

private:
    void startComputation();
    void publish(std::uint64_t generation, std::vector<double> bins);

    std::vector<double> bins_;
    std::filesystem::path pending_;
    std::uint64_t generation_ = 0;
    int running_ = 0;
    QTimer timer_;
    QThreadPool pool_;
    Computer computer_;
};

} // namespace zarid
