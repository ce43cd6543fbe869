#pragma once
// Lies over the filmstrip and turns a classic mouse wheel's vertical notches
// into horizontal scrolling of `target` (the strip's ListView): 40 points a
// notch, precise deltas as they are, kept within the strip's ends, without
// animation. Phased (touchpad) scrolling, horizontal deltas and everything
// else pass through to the strip; clicks and hovering never stop here.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class FilmstripWheelRedirect : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A Flickable (contentX, originX, contentWidth, leftMargin, rightMargin).
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit FilmstripWheelRedirect(QQuickItem* parent = nullptr);

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

signals:
    void targetChanged();
    // A wheel event moved the target.
    void scrolled();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<QQuickItem> target_;
};

} // namespace zarid
