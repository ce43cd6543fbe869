#include "library/views/GalleryFirstScreen.hpp"

#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <string>

#include "core/Log.hpp"
#include "core/StartupTimeline.hpp"
#include "library/views/ThumbnailItem.hpp"

namespace zarid {

GalleryFirstScreen::GalleryFirstScreen(QObject* parent) : QObject(parent) {}

void GalleryFirstScreen::setView(QQuickItem* view) {
    if (view_ == view) return;
    if (view_) disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_ && !reported_) {
        connect(view_, &QQuickItem::windowChanged, this, &GalleryFirstScreen::watchWindow);
        watchWindow(view_->window());
    }
    emit viewChanged();
}

void GalleryFirstScreen::watchWindow(QQuickWindow* window) {
    if (window_ == window) return;
    disconnect(frames_);
    window_ = window;
    if (!window_ || reported_) return;
    // Swapped on the render thread; handled here, on the GUI thread.
    frames_ = connect(window_, &QQuickWindow::frameSwapped, this, &GalleryFirstScreen::frameDrawn, Qt::QueuedConnection);
}

void GalleryFirstScreen::setPhotoCount(int count) {
    if (count == photoCount_) return;
    photoCount_ = count;
    emit photoCountChanged();
}

GalleryFirstScreen::Screen GalleryFirstScreen::screenOf(QQuickItem* view, int photoCount) {
    Screen screen;
    if (!view || !view->window() || !view->isVisible()) return screen;
    const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()))
                            .intersected(QRectF(QPointF(0, 0), view->window()->size()));
    if (area.isEmpty()) return screen;
    bool complete = true;
    double lowest = area.top(), tallest = 0; // how far down the cells reach
    // Delegates are children in the visual tree, not in the object tree.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            if (!child->isVisible()) continue;
            if (auto* cell = qobject_cast<ThumbnailItem*>(child); cell && cell->active() && !cell->path().isEmpty()) {
                const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
                if (r.intersects(area) && r.width() > 0 && r.height() > 0) {
                    ++screen.cells;
                    lowest = std::max(lowest, r.bottom());
                    tallest = std::max(tallest, r.height());
                    if (!cell->settled()) complete = false;
                }
            }
            walk(child);
        }
    };
    walk(view);
    // Cells still being laid out leave the screen short: it is whole once
    // they reach its bottom (within a row) or every photo has its cell.
    const bool whole = lowest + 1.5 * tallest >= area.bottom() || screen.cells >= photoCount;
    screen.complete = screen.cells > 0 && complete && whole;
    return screen;
}

void GalleryFirstScreen::frameDrawn() {
    if (reported_) return;
    if (pendingCells_ > 0) {
        // The frame that showed the complete screen is on the display.
        reported_ = true;
        disconnect(frames_);
        startup::mark("gallery first screen drawn");
        log::debug("Gallery", "first screen drawn: " + std::to_string(pendingCells_) + " thumbnails");
        emit reportedChanged();
        return;
    }
    const Screen screen = screenOf(view_, photoCount_);
    if (!screen.complete) return;
    pendingCells_ = screen.cells;
    startup::mark("gallery screen complete");
    // Its pictures are in the scene; the next frame draws them.
    if (window_) window_->update();
}

} // namespace zarid
