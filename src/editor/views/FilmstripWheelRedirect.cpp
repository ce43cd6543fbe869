/*
 * Moves a Flickable's contentX in answer to wheel events, reading and writing the target's
 * geometry by property name.
 */
#include "editor/views/FilmstripWheelRedirect.hpp"

#include "editor/FilmstripWheel.hpp"
#include "editor/views/WheelEvents.hpp"

namespace zarid {

FilmstripWheelRedirect::FilmstripWheelRedirect(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void FilmstripWheelRedirect::setTarget(QQuickItem* target) {
    if (target == target_) return;
    target_ = target;
    emit targetChanged();
}

void FilmstripWheelRedirect::wheelEvent(QWheelEvent* event) {
    event->ignore(); // passed on to the strip unless redirected
    // The QPointer turns null when the target is destroyed, and the event then passes on.
    if (!target_) return;
    const auto step = filmstrip::redirectStep(wheelInputOf(*event));
    if (!step) return;
    // The Flickable's scroll range: its first position is originX − leftMargin.
    const double start = target_->property("originX").toDouble() - target_->property("leftMargin").toDouble();
    const double documentWidth = target_->property("leftMargin").toDouble() +
                                 target_->property("contentWidth").toDouble() +
                                 target_->property("rightMargin").toDouble();
    // Counted from the first position, so 0 is the strip's start: with originX 0 and leftMargin
    // 12, contentX -12 gives offset 0.
    const double offset = target_->property("contentX").toDouble() - start;
    const double next = filmstrip::scrolledOffset(offset, *step, documentWidth, target_->width());
    event->accept();
    // Goes out before contentX is written, so a directly connected handler still reads the old
    // position.
    emit scrolled();
    target_->setProperty("contentX", start + next);
}

} // namespace zarid
