#pragma once
// The apply bar's state: Apply with the open folder's pending count, or Stop
// with the progress of the running batch. It decides nothing: a press is
// reported as applyTapped or stopTapped for the main window to act on.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class BatchApplyRunner;

class ApplyBarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window builds the apply bar's model over its batch runner")
    Q_PROPERTY(int pendingCount READ pendingCount WRITE setPendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(State state READ state NOTIFY displayChanged)
    Q_PROPERTY(bool isApplying READ isApplying NOTIFY displayChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY displayChanged)
    Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY displayChanged)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY displayChanged)
    Q_PROPERTY(double buttonOpacity READ buttonOpacity NOTIFY displayChanged)
    Q_PROPERTY(QString buttonAccessibilityLabel READ buttonAccessibilityLabel NOTIFY displayChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY displayChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY displayChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY displayChanged)

public:
    enum class State { applying, pending, nothingPending };
    Q_ENUM(State)

    // Follows the runner's phase, completed and total. `reduceMotion` starts
    // from the desktop's setting.
    explicit ApplyBarViewModel(BatchApplyRunner* runner, QObject* parent = nullptr);

    int pendingCount() const { return pendingCount_; }
    void setPendingCount(int count);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    State state() const;
    bool isApplying() const { return state() == State::applying; }
    QString buttonTitle() const;
    QString buttonIcon() const;
    bool buttonEnabled() const;
    double buttonOpacity() const;
    QString buttonAccessibilityLabel() const;
    // "PENDING" or "NO PENDING"; empty while applying (the indicator shows).
    QString statusTitle() const;
    // "CHANGES:", "CHANGES", or the progress "3/10" while applying.
    QString statusDetail() const;
    // The pending count after "CHANGES:"; empty in the other states.
    QString countText() const;

    // The button was pressed.
    Q_INVOKABLE void press();

    // The opacity of dot `index` (0, 1, 2) of the applying indicator at
    // `seconds` since 2001-01-01 UTC: a 1.4 s pulse between 0.2 and 1,
    // each dot 0.2 s behind the one before.
    Q_INVOKABLE static double dotOpacity(double seconds, int index);

signals:
    void pendingCountChanged();
    void reduceMotionChanged();
    void displayChanged();
    void applyTapped();
    void stopTapped();

private:
    QPointer<BatchApplyRunner> runner_;
    int pendingCount_ = 0;
    bool reduceMotion_ = false;
};

} // namespace zarid
