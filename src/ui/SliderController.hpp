#pragma once
// The QML face of SliderArithmetic and one drag session, used by
// SingleTrackSlider.qml.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/SliderArithmetic.hpp"

namespace zarid {

class SliderController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double lower READ lower WRITE setLower NOTIFY rangeChanged)
    Q_PROPERTY(double upper READ upper WRITE setUpper NOTIFY rangeChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY rangeChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    // Inputs of the drawing: the current value and the slider's width.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY geometryChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY geometryChanged)
    // Outputs: thumb centre, the accent fill (hasFill false when none is drawn) and the value text.
    Q_PROPERTY(double thumbCenter READ thumbCenter NOTIFY geometryChanged)
    Q_PROPERTY(bool hasFill READ hasFill NOTIFY geometryChanged)
    Q_PROPERTY(double fillCenterX READ fillCenterX NOTIFY geometryChanged)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY geometryChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY geometryChanged)

public:
    explicit SliderController(QObject* parent = nullptr);

    double lower() const { return arithmetic_.lower(); }
    double upper() const { return arithmetic_.upper(); }
    double step() const { return arithmetic_.step(); }
    void setLower(double v);
    void setUpper(double v);
    void setStep(double v);
    bool dragging() const { return session_.isActive(); }
    double value() const { return value_; }
    void setValue(double v);
    double width() const { return width_; }
    void setWidth(double w);

    double thumbCenter() const { return arithmetic_.thumbCenter(value_, width_); }
    bool hasFill() const { return arithmetic_.fill(value_, width_).has_value(); }
    double fillCenterX() const;
    double fillWidth() const;
    QString valueText() const;
    // A pointer movement of the drag that began at `pressX`; the new value, or
    // undefined when the movement is ignored. The first movement reports an
    // edit begin through editingChanged(true).
    Q_INVOKABLE QVariant dragMove(double pressX, double x, double width, double currentValue, bool fine);
    Q_INVOKABLE void release();
    // The double-click target (resetValue undefined: the middle of the range),
    // or undefined when the value is there already.
    Q_INVOKABLE QVariant resetTarget(const QVariant& resetValue, double currentValue) const;
    Q_INVOKABLE double incremented(double value) const { return arithmetic_.incremented(value); }
    Q_INVOKABLE double decremented(double value) const { return arithmetic_.decremented(value); }

signals:
    void rangeChanged();
    void geometryChanged();
    void draggingChanged();
    void editingChanged(bool editing);

private:
    SliderArithmetic arithmetic_{0.0, 1.0, 0.0};
    SliderDragSession session_;
    double value_ = 0;
    double width_ = 0;
};

} // namespace zarid
