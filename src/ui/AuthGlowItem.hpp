#pragma once
// Draws the sign-in glow (AuthGlow) for one moment; AuthBackgroundView.qml
// advances `time` and lays the dark veil over it.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class AuthGlowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(double driftAmplitude READ driftAmplitude WRITE setDriftAmplitude NOTIFY parametersChanged)
    Q_PROPERTY(double driftPeriod READ driftPeriod WRITE setDriftPeriod NOTIFY parametersChanged)
    Q_PROPERTY(double statePeriod READ statePeriod WRITE setStatePeriod NOTIFY parametersChanged)

public:
    explicit AuthGlowItem(QQuickItem* parent = nullptr);

    double time() const { return time_; }
    void setTime(double t);
    double driftAmplitude() const { return driftAmplitude_; }
    void setDriftAmplitude(double v);
    double driftPeriod() const { return driftPeriod_; }
    void setDriftPeriod(double v);
    double statePeriod() const { return statePeriod_; }
    void setStatePeriod(double v);

    // The glow at `time` as a small image that the item scales up smoothly.
    QImage renderFrame(QSize size) const;
    void paint(QPainter* painter) override;

signals:
    void timeChanged();
    void parametersChanged();

private:
    double time_ = 0;
    double driftAmplitude_ = 0.08;
    double driftPeriod_ = 12;
    double statePeriod_ = 5;
};

} // namespace zarid
