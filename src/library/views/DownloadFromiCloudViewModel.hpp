#pragma once
// The cloud download dialog's state: a preview of how many files of what
// size the target would download (counted off the main thread, kept only
// while the dialog is up), and the texts and buttons of its three faces,
// which follow the download runner's phase. Choices go out as signals; the
// main window's handlers drive the runner.
#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "library/maintenance/DownloadTarget.hpp"
#include "library/services/DownloadRunner.hpp"

namespace zarid {

class DownloadFromiCloudViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window")
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
    // Idle face: "counting", "nothing" or "files".
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString previewLine READ previewLine NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    Q_PROPERTY(QString currentFilename READ currentFilename NOTIFY changed)
    Q_PROPERTY(QString stopTitle READ stopTitle NOTIFY changed)
    Q_PROPERTY(bool stopEnabled READ stopEnabled NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)

public:
    struct Preview {
        std::int64_t count = 0;
        std::int64_t bytes = 0;
    };
    // Counts and sizes what a target resolves to; runs on a worker thread.
    using Previewer = std::function<Preview(const DownloadTarget&)>;

    DownloadFromiCloudViewModel(DownloadTarget target, DownloadRunner& runner, QObject* parent = nullptr);
    DownloadFromiCloudViewModel(DownloadTarget target, DownloadRunner& runner, Previewer previewer,
                                QObject* parent = nullptr);
    ~DownloadFromiCloudViewModel() override;

    const DownloadTarget& target() const { return target_; }
    std::optional<std::int64_t> previewCount() const { return count_; }
    std::int64_t previewSize() const { return bytes_; }

    QString subtitle() const;
    QString face() const;
    QString title() const;
    bool dismissible() const { return face() != QLatin1String("running"); }
    QString preview() const;
    QString previewLine() const;
    bool canStart() const { return count_ && *count_ >= 1; }
    QString countLine() const;
    double progressFraction() const;
    QString currentFilename() const;
    QString stopTitle() const;
    bool stopEnabled() const { return runner_.phase() == DownloadRunner::Phase::downloading; }
    QString summaryText() const;
    QString failureLine() const;

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cancel() { emit cancelRequested(); }
    Q_INVOKABLE void done() { emit doneRequested(); }
    Q_INVOKABLE void dismiss();

    static QString subtitleFor(const DownloadTarget& target);
    // "2 files (1.5 MB) to download"; the size as formatByteCount writes it.
    static QString previewLineFor(std::int64_t count, std::int64_t bytes);
    static QString summaryTextFor(const DownloadRunner::DownloadOutcome& outcome);
    static QString failureLineFor(std::int64_t failures);

signals:
    void changed();
    void cancelRequested();
    void startRequested();
    void stopRequested();
    void doneRequested();

private:
    DownloadTarget target_;
    DownloadRunner& runner_;
    Previewer previewer_;
    std::optional<std::int64_t> count_;
    std::int64_t bytes_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace zarid
