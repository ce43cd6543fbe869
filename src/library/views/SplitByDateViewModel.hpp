#pragma once
// The split by date dialog's state: the granularity, the previewed plan
// (computed off the main thread and shown only while it is the latest asked
// for), and every text and button state of its three faces (before, during
// and after a run), which follow the split runner's phase.
//
// The dialog never drives the runner: it asks through its signals, and the
// main window's handlers answer (startRequested: run loadedPlan(); stop:
// cancel; cancelRequested and doneRequested: close, and after a run hand the
// outcome to the library).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "SplitRowsModel.hpp"
#include "library/maintenance/SplitPlan.hpp"
#include "library/services/SplitRunner.hpp"

namespace zarid {

class SplitByDateViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window")
    Q_PROPERTY(QString folderName READ folderName CONSTANT)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
    Q_PROPERTY(QString granularity READ granularity WRITE setGranularity NOTIFY granularityChanged)
    // "idle", "running" or "finished": the face the dialog shows.
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
    // Idle face: the first of error, blockers, spinner, plan that applies.
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString planError READ planError NOTIFY changed)
    Q_PROPERTY(QString blockerLine READ blockerLine NOTIFY changed)
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
    Q_PROPERTY(zarid::SplitRowsModel* bucketRows READ bucketRows CONSTANT)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    // Running face.
    Q_PROPERTY(QString folderProgressLine READ folderProgressLine NOTIFY changed)
    Q_PROPERTY(zarid::SplitRowsModel* createdFolderRows READ createdFolderRows CONSTANT)
    Q_PROPERTY(QString groupCountLine READ groupCountLine NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    Q_PROPERTY(QString currentFilename READ currentFilename NOTIFY changed)
    Q_PROPERTY(QString stopTitle READ stopTitle NOTIFY changed)
    Q_PROPERTY(bool stopEnabled READ stopEnabled NOTIFY changed)
    // Finished face.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
    Q_PROPERTY(QString startupFailureText READ startupFailureText NOTIFY changed)

public:
    using Path = std::filesystem::path;
    // Plans a folder; throws SplitPlannerFailure. Runs on a worker thread.
    using Planner = std::function<SplitPlan(const Path&, SplitGranularity)>;

    SplitByDateViewModel(Path sourceFolder, SplitRunner& runner, QObject* parent = nullptr);
    SplitByDateViewModel(Path sourceFolder, SplitRunner& runner, Planner planner, QObject* parent = nullptr);
    ~SplitByDateViewModel() override;

    const Path& sourceFolder() const { return source_; }
    // The plan of the last finished computation, which Start hands over.
    const std::optional<SplitPlan>& loadedPlan() const { return plan_; }
    bool isPlanning() const { return planning_; }

    QString folderName() const;
    QString accessibilityLabel() const { return QStringLiteral("Split by Date dialog: ") + folderName(); }
    QString granularity() const;
    void setGranularity(const QString& granularity);
    QString face() const;
    QString title() const;
    bool dismissible() const { return face() != QLatin1String("running"); }
    QString preview() const;
    QString planError() const { return planError_; }
    QString blockerLine() const;
    QString summaryLine() const;
    SplitRowsModel* bucketRows() const { return bucketRows_; }
    bool canStart() const { return plan_ && blockers_ == 0 && planError_.isEmpty(); }
    QString folderProgressLine() const;
    SplitRowsModel* createdFolderRows() const { return createdRows_; }
    QString groupCountLine() const;
    double progressFraction() const;
    QString currentFilename() const;
    QString stopTitle() const;
    bool stopEnabled() const { return runner_.phase() == SplitRunner::Phase::moving; }
    QString summaryText() const;
    QString failureLine() const;
    QString startupFailureText() const;

    // The dialog came on screen / left it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // Buttons and the backdrop.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void done();
    Q_INVOKABLE void dismiss();

    // The texts, for tests and other callers.
    static QString planSummaryLine(std::int64_t groups, std::int64_t buckets, std::int64_t merging);
    static QString bucketDetail(std::int64_t groups, bool preExisted, std::int64_t existing);
    static QString blockerLineFor(std::int64_t files);
    static QString folderProgressLineFor(std::int64_t created, std::int64_t total);
    static QString groupCountLineFor(std::int64_t done, std::int64_t total);
    static QString summaryTextFor(const SplitOutcome& outcome);
    static QString failureLineFor(std::int64_t failures);

signals:
    void granularityChanged();
    void changed();
    void cancelRequested();
    void startRequested();
    void stopRequested();
    void doneRequested();

private:
    void recomputePlan();
    void runnerChanged();

    Path source_;
    SplitRunner& runner_;
    Planner planner_;
    SplitGranularity granularity_ = SplitGranularity::day;
    std::optional<SplitPlan> plan_;
    QString planError_;
    std::int64_t blockers_ = 0;
    bool planning_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::string> lastStartupFailure_;
    SplitRowsModel* bucketRows_;
    SplitRowsModel* createdRows_;
};

} // namespace zarid
