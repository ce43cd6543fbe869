/*
 * Shows the session's photo as one textured scene graph node and turns mouse, wheel and pinch
 * input into edits on that session. Session signals lead to refreshAll or refreshImage, which
 * schedule repaints; updatePaintNode then rebuilds the transform from layout(), zoom and pan. A
 * press fixes the gesture as hand pan, heal stroke or crop drag, moves feed it, and finishGesture
 * commits it on release or on a lost grab. Crop results go back through writeCrop. Layout
 * coordinates exclude zoom and pan, so pointer positions are converted before they meet the crop
 * layout.
 */
#include "editor/views/EditorCanvasItem.hpp"

#include "core/Log.hpp"
#include "editor/views/CanvasLayers.hpp"
#include "editor/views/WheelEvents.hpp"
#include "ui/ColorHex.hpp"
#include "ui/IconProvider.hpp"

#include <QCursor>
#include <QInputDevice>
#include <QMatrix4x4>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <cmath>
#include <cstdio>

namespace zarid {

namespace {

constexpr std::string_view kHealCategory = "HealOverlay";
constexpr double kDragThreshold = 1; // points before a crop drag starts
constexpr double kCursorSize = 16;

// A cursor from a single-colour icon: white with a thin dark edge so it
// shows on any photo, the longer side 16 points, the hot spot in the middle.
// The arrow when the icon is missing.
QCursor iconCursor(const QString& name, double rotationDegrees) {
    // The longer side gets the full 16 points. An aspect of 2 gives 16 by 8 points, rendered at 32
    // by 16 pixels, and an aspect of 0.5 gives 8 by 16 points.
    const double aspect = ui::IconProvider::aspectRatio(name);
    const QSizeF logical = aspect >= 1 ? QSizeF(kCursorSize, kCursorSize / aspect)
                                       : QSizeF(kCursorSize * aspect, kCursorSize);
    constexpr int ratio = 2;
    const QSize pixels((logical * ratio).toSize());
    const QImage white = ui::IconProvider::render(name, Qt::white, pixels);
    const QImage dark = ui::IconProvider::render(name, QColor(0, 0, 0, 200), pixels);
    if (white.isNull() || dark.isNull()) return QCursor(Qt::ArrowCursor);
    // 16 points at ratio 2 are 32 pixels, and the extra 4 leave 2 on each side for the shifted
    // dark copies, so the edge is not cut off.
    const int side = int(std::ceil(kCursorSize * ratio)) + 4;
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the middle of the canvas, so a rotation turns the icon about the
        // later hot spot and does not shift it.
        p.translate(side / 2.0, side / 2.0);
        if (rotationDegrees != 0) p.rotate(rotationDegrees);
        const QPointF origin(-pixels.width() / 2.0, -pixels.height() / 2.0);
        // Four dark copies shifted by 2 pixels, which is 1 point at this ratio, show from behind
        // the white icon as its edge. The white image must be drawn last.
        for (QPointF o : {QPointF(2, 0), QPointF(-2, 0), QPointF(0, 2), QPointF(0, -2)}) p.drawImage(origin + o, dark);
        p.drawImage(origin, white);
    }
    QPixmap pixmap = QPixmap::fromImage(canvas);
    pixmap.setDevicePixelRatio(ratio);
    return QCursor(pixmap); // hot spot at the centre
}

QCursor cursorFor(CropCursor c) {
    switch (c) {
    case CropCursor::arrow: return QCursor(Qt::ArrowCursor);
    case CropCursor::openHand: return QCursor(Qt::OpenHandCursor);
    case CropCursor::closedHand: return QCursor(Qt::ClosedHandCursor);
    case CropCursor::resizeHorizontal: return QCursor(Qt::SizeHorCursor);
    case CropCursor::resizeVertical: return QCursor(Qt::SizeVerCursor);
    case CropCursor::resizeDiagonal: {
        // Rendered on first use and then kept, because this function runs on every hover move over
        // the crop tool.
        static const QCursor cursor = iconCursor(QStringLiteral("zicon-resize"), 0);
        return cursor;
    }
    case CropCursor::resizeDiagonalRotated: {
        static const QCursor cursor = iconCursor(QStringLiteral("zicon-resize"), 90);
        return cursor;
    }
    case CropCursor::rotate: {
        static const QCursor cursor = iconCursor(QStringLiteral("zicon-rotate"), 0);
        return cursor;
    }
    }
    return QCursor(Qt::ArrowCursor);
}

CropInteraction::Modifiers modifiersOf(Qt::KeyboardModifiers m) {
    // Control counts the same as Alt here, as it does in optionHeld for the heal brush.
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier) || m.testFlag(Qt::ControlModifier)};
}

bool optionHeld(Qt::KeyboardModifiers m) { return m.testFlag(Qt::AltModifier) || m.testFlag(Qt::ControlModifier); }

Point toPoint(QPointF p) { return {p.x(), p.y()}; }

} // namespace

EditorCanvasItem::EditorCanvasItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    frameLayer_ = new CanvasFrameLayer(this);
    chromeLayer_ = new CropChromeLayer(this);
    healLayer_ = new HealMarksLayer(this);
    for (QQuickItem* layer : {static_cast<QQuickItem*>(frameLayer_), static_cast<QQuickItem*>(chromeLayer_),
                              static_cast<QQuickItem*>(healLayer_)}) {
        layer->setAcceptedMouseButtons(Qt::NoButton);
        layer->setSize(size());
    }
}

EditorCanvasItem::~EditorCanvasItem() = default;

void EditorCanvasItem::setSession(EditorSession* session) {
    if (session == session_) return;
    // Without this the previous session would go on refreshing the canvas after it had been
    // replaced.
    for (auto& c : sessionConnections_) disconnect(c);
    sessionConnections_.clear();
    session_ = session;
    if (session) {
        auto refresh = [this] { refreshAll(); };
        sessionConnections_ = {
            connect(session, &EditorSession::editStateChanged, this, refresh),
            connect(session, &EditorSession::displayedViewChanged, this, refresh),
            connect(session, &EditorSession::activePanelChanged, this, refresh),
            connect(session, &EditorSession::showOriginalChanged, this, refresh),
            connect(session, &EditorSession::cropCommittedChanged, this, refresh),
            connect(session, &EditorSession::isHandActiveChanged, this, refresh),
            connect(session, &EditorSession::isHealSearchingChanged, this, refresh),
            connect(session, &EditorSession::displayedImageChanged, this, [this] { refreshImage(); }),
        };
    }
    refreshImage();
    refreshAll();
    emit sessionChanged();
}

void EditorCanvasItem::setPanelTrailingInset(double inset) {
    if (inset == panelTrailingInset_) return;
    panelTrailingInset_ = inset;
    emit panelTrailingInsetChanged();
    refreshAll();
}

void EditorCanvasItem::setFrameWidthPercent(double v) {
    if (v == frame_.widthPercent) return;
    frame_.widthPercent = v;
    emit frameChanged();
    refreshAll();
}

void EditorCanvasItem::setFrameBottomFactor(double v) {
    if (v == frame_.bottomFactor) return;
    frame_.bottomFactor = v;
    emit frameChanged();
    refreshAll();
}

void EditorCanvasItem::setFrameColor(const QString& hex) {
    if (hex == frameColor_) return;
    frameColor_ = hex;
    emit frameChanged();
    refreshAll();
}

bool EditorCanvasItem::showCropChrome() const {
    // The heal overlay takes precedence over the crop overlay, and showing the original hides
    // both. Press handling relies on this to choose a gesture.
    return session_ && session_->showCropOverlay() && !session_->showHealOverlay() && !session_->showOriginal();
}

bool EditorCanvasItem::showHealLayer() const {
    return session_ && session_->showHealOverlay() && !session_->showOriginal();
}

CropDisplay::Frame EditorCanvasItem::effectiveFrame() const {
    // The original is laid out with a default frame instead of the configured one, which stays
    // stored for when the edited view returns.
    if (session_ && session_->showOriginal()) return {};
    return frame_;
}

QColor EditorCanvasItem::effectiveFrameColor() const {
    const RgbComponents c = rgbFromHex(frameColor_.toStdString());
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

CropDisplay EditorCanvasItem::layout() const {
    if (!session_) return {};
    const CropState& crop = session_->editState().crop;
    // Without a source size or a canvas size there is nothing to fit, so a default layout is
    // returned. updatePaintNode tests its scale before drawing.
    if (!(crop.sourceWidth > 0 && crop.sourceHeight > 0) || width() <= 0 || height() <= 0) return {};
    // The whole turned photo while the crop is being edited or the heal
    // brush is on; otherwise the photo as cropped.
    CropFitMode fit = CropFitMode::crop;
    if ((session_->showCropOverlay() && !session_->cropCommitted()) || session_->showHealOverlay())
        fit = CropFitMode::canvas;
    return CropDisplay(crop, {width(), height()}, 20, 0, panelTrailingInset_, effectiveFrame(), fit);
}

CropDisplay EditorCanvasItem::healLayout() const {
    if (!session_) return {};
    const CropState& crop = session_->editState().crop;
    if (!(crop.sourceWidth > 0 && crop.sourceHeight > 0) || width() <= 0 || height() <= 0) return {};
    // Uses the whole-photo fit regardless of the crop overlay. While the heal overlay is shown
    // layout() picks the same fit, so strokes land on the pixels seen under the pointer.
    return CropDisplay(crop, {width(), height()}, 20, 0, panelTrailingInset_, effectiveFrame(), CropFitMode::canvas);
}

double EditorCanvasItem::zoom() const { return session_ ? session_->displayedZoom() : 1.0; }

Point EditorCanvasItem::pan() const { return session_ ? session_->displayedView().pan : Point{}; }

Point EditorCanvasItem::toCanvasPoint(QPointF v) const {
    const Point half{width() / 2, height() / 2};
    // Undoes the zoom about the centre and the pan. In a canvas 800 wide at zoom 2 with pan 50,
    // view x 650 becomes (650 - 50 - 400) / 2 + 400 = 500. The displayed zoom must not be zero.
    return (toPoint(v) - pan() - half) * (1 / zoom()) + half;
}

Size EditorCanvasItem::displayedImageSize() const { return layout().sourceImageScreenSize; }

void EditorCanvasItem::refreshImage() {
    const QImage image = session_ ? session_->displayedImage() : QImage();
    // The cache key identifies the image data, so a signal that brings the same image causes
    // neither a repaint nor a new texture.
    if (image.cacheKey() == imageKey_ && image.isNull() == image_.isNull()) return;
    image_ = image;
    imageKey_ = image.cacheKey();
    update();
}

void EditorCanvasItem::refreshAll() {
    const bool chrome = showCropChrome();
    const bool heal = showHealLayer();
    if (heal != lastHeal_) {
        // The brush starts afresh whenever it is shown again.
        if (gesture_ == Gesture::heal) gesture_ = Gesture::none;
        // A fresh builder discards an unfinished stroke without committing it, and a stale hover
        // position cannot draw a brush ring.
        heal_ = HealStrokeBuilder();
        hover_.reset();
    }
    // Has to be worked out before the two remembered values are overwritten below.
    const bool layersDiffer = chrome != lastChrome_ || heal != lastHeal_;
    lastChrome_ = chrome;
    lastHeal_ = heal;
    update();
    frameLayer_->update();
    chromeLayer_->update();
    healLayer_->update();
    if (session_ && session_->isHandActive()) {
        // During a hand drag the closed hand set by the press stays, although each pan step may
        // bring a refresh through here.
        if (gesture_ != Gesture::handPan) setCursor(Qt::OpenHandCursor);
    } else if (layersDiffer) {
        if (heal) setCursor(Qt::BlankCursor);
        else if (!chrome) unsetCursor();
    }
    if (layersDiffer) emit layersChanged();
    // Compared with the last reported rectangle, so refreshes that leave the crop where it was
    // emit nothing.
    if (const QRectF crop = cropRect(); crop != lastCropRect_) {
        lastCropRect_ = crop;
        emit cropRectChanged();
    }
}

QRectF EditorCanvasItem::cropRect() const {
    if (!session_ || !showCropChrome()) return {};
    // These are canvas points before zoom and pan, so the rectangle does not change when only the
    // view is zoomed or panned.
    const Rect c = layout().cropScreenRect;
    return QRectF(c.minX(), c.minY(), c.width(), c.height());
}

void EditorCanvasItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Every child item is stretched to the canvas, so a child added besides the painted layers is
    // resized as well.
    for (QQuickItem* layer : childItems()) layer->setSize(newGeometry.size());
    refreshAll();
}

void EditorCanvasItem::itemChange(ItemChange change, const ItemChangeData& value) {
    // A new window needs its own texture.
    if (change == ItemSceneChange) uploadedKey_ = 0;
    QQuickItem::itemChange(change, value);
}

// Forgetting the uploaded key makes the next updatePaintNode build the texture again.
void EditorCanvasItem::releaseResources() { uploadedKey_ = 0; }

// With the threaded render loop this runs on the render thread while the GUI thread waits, which
// is why item state can be read here. Returning null after deleting the old node leaves the item
// without a picture.
QSGNode* EditorCanvasItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const CropDisplay l = layout();
    if (image_.isNull() || !(l.scale > 0) || !window()) {
        delete old;
        uploadedKey_ = 0;
        return nullptr;
    }
    auto* root = static_cast<QSGTransformNode*>(old);
    if (!root) {
        root = new QSGTransformNode;
        QSGImageNode* node = window()->createImageNode();
        // The image node deletes its texture when a new one is set or the node itself goes, so
        // replacing the texture below needs no separate cleanup.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        root->appendChildNode(node);
        uploadedKey_ = 0;
    }
    auto* node = static_cast<QSGImageNode*>(root->firstChild());
    // Pan, zoom and crop changes only alter the matrix and rectangles. The costly upload happens
    // only for new image data or a node without a texture.
    if (uploadedKey_ != imageKey_ || !node->texture()) {
        node->setTexture(window()->createTextureFromImage(image_));
        uploadedKey_ = imageKey_;
        ++textureUploads_;
        // Queued so that the signal is emitted on the item's own thread rather than from within
        // rendering.
        QMetaObject::invokeMethod(this, &EditorCanvasItem::textureUploadsChanged, Qt::QueuedConnection);
    }
    const Size s = l.sourceImageScreenSize;
    node->setRect(QRectF(0, 0, s.width, s.height));
    node->setSourceRect(QRectF(QPointF(0, 0), node->texture()->textureSize()));

    // Zoom about the view's centre and pan; then the photo: centred where
    // the layout puts it, turned by its quarter turns and angle, mirrored.
    const Point pan = this->pan();
    const double z = zoom();
    const Point c = l.photoScreenCenter();
    // QMatrix4x4 appends each step on the right, so the last call acts on the photo first: centre
    // it on the origin, mirror, turn, move to its layout place, then zoom and pan. With width 800,
    // zoom 2 and pan 50, a photo centre at x 500 lands at 400 + 50 + 2 * (500 - 400) = 650, the
    // inverse of toCanvasPoint.
    QMatrix4x4 m;
    m.translate(float(width() / 2 + pan.x), float(height() / 2 + pan.y));
    m.scale(float(z), float(z));
    m.translate(float(-width() / 2), float(-height() / 2));
    m.translate(float(c.x), float(c.y));
    m.rotate(float(l.theta() * 180 / 3.14159265358979323846), 0, 0, 1);
    m.scale(l.state.flipH ? -1.f : 1.f, l.state.flipV ? -1.f : 1.f);
    m.translate(float(-s.width / 2), float(-s.height / 2));
    root->setMatrix(m);
    return root;
}

void EditorCanvasItem::writeCrop(const CropState& crop, bool straightenDragging) {
    // Copies the whole edit state and changes two fields, so all other edits survive and the
    // session gets a single update. The caller must have checked session_.
    EditState e = session_->editState();
    e.crop = crop;
    e.isStraightenDragging = straightenDragging;
    session_->setEditState(e);
}

void EditorCanvasItem::panBy(double dx, double dy) {
    const Size d = displayedImageSize();
    // The image size is passed as laid out, without the zoom. session_ must not be null here.
    session_->applyPanDelta(dx, dy, width(), height(), d.width, d.height);
}

void EditorCanvasItem::mousePressEvent(QMouseEvent* event) {
    if (!session_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    pressPoint_ = p;
    lastPoint_ = p;
    // The hand is tested first, so it pans even while the heal or crop tool is shown.
    if (session_->isHandActive()) {
        gesture_ = Gesture::handPan;
        setCursor(Qt::ClosedHandCursor);
    } else if (showHealLayer()) {
        gesture_ = Gesture::heal;
        // The position may map to no pixel. That is logged, and the empty result still goes to
        // begin, so the gesture runs on to its normal end.
        const auto pixel = healLayout().screenToImagePixel(toPoint(p), zoom(), pan());
        if (!pixel) {
            char message[128];
            std::snprintf(message, sizeof message, "screenToImagePixel returned nil at stroke start (%f, %f)", p.x(),
                          p.y());
            log::error(kHealCategory, message);
        }
        const EditState& e = session_->editState();
        heal_.begin(pixel, optionHeld(event->modifiers()), e.healBrushRadius, e.healOpacity);
        healLayer_->update();
    } else if (showCropChrome()) {
        gesture_ = Gesture::crop;
        cropDragStarted_ = false;
    } else {
        // With no tool to take it, the press is left for the items beneath the canvas.
        event->ignore();
        return;
    }
    event->accept();
}

void EditorCanvasItem::mouseMoveEvent(QMouseEvent* event) {
    if (!session_) return;
    const QPointF p = event->position();
    switch (gesture_) {
    case Gesture::none: break;
    case Gesture::handPan: {
        // Panning sends the step since the last move, whereas a crop drag below sends its whole
        // travel since the press.
        const QPointF d = p - lastPoint_;
        lastPoint_ = p;
        panBy(d.x(), d.y());
        break;
    }
    case Gesture::heal:
        heal_.extend(healLayout().screenToImagePixel(toPoint(p), zoom(), pan()));
        hover_ = p;
        healLayer_->update();
        break;
    case Gesture::crop: {
        // The crop overlay can disappear in mid-drag, for example when the original is shown, and
        // moves then must not alter the crop.
        if (!showCropChrome()) break;
        // Movement of less than 1 point does not start a drag, so a plain click leaves the crop
        // alone. Once started, the drag also follows the pointer back to its starting place.
        if (!cropDragStarted_ && QLineF(pressPoint_, p).length() < kDragThreshold) break;
        cropDragStarted_ = true;
        const CropDisplay l = layout();
        CropState crop = l.state;
        bool straightening = session_->editState().isStraightenDragging;
        const Point start = toCanvasPoint(pressPoint_);
        // Travel is a difference, so pan drops out and only zoom counts: 30 view points at zoom 2
        // are 15 canvas points.
        const Point travel = toPoint(p - pressPoint_) * (1 / zoom());
        // The callback holds a guarded pointer and checks it, so it does nothing if the session
        // has been destroyed.
        QPointer<EditorSession> session = session_;
        crop_.dragChanged(l, crop, straightening, start, travel, modifiersOf(event->modifiers()), [session] {
            if (session) session->recordUndoSnapshot();
        });
        // Written only after dragChanged returns, so an undo snapshot recorded during that call
        // still holds the crop from before this step.
        writeCrop(crop, straightening);
        updateCursorAt(p);
        break;
    }
    }
    event->accept();
}

void EditorCanvasItem::mouseReleaseEvent(QMouseEvent* event) {
    lastPoint_ = event->position();
    // Ends the gesture before the cursor is chosen, since updateCursorAt would otherwise still
    // show the closed hand.
    finishGesture();
    updateCursorAt(event->position());
    event->accept();
}

void EditorCanvasItem::mouseUngrabEvent() { finishGesture(); }

void EditorCanvasItem::finishGesture() {
    const Gesture g = gesture_;
    // Cleared before any work, so the ungrab that follows a release finds no gesture and cannot
    // commit the same stroke or crop twice.
    gesture_ = Gesture::none;
    if (!session_) return;
    switch (g) {
    case Gesture::none: break;
    case Gesture::handPan:
        if (session_->isHandActive()) setCursor(Qt::OpenHandCursor);
        break;
    case Gesture::heal: {
        HealStrokeBuilder::Commit commit = heal_.end();
        // A stroke ends either as finished spots, added at once, or as a job for the session to
        // search. Any other kind commits nothing.
        if (commit.kind == HealStrokeBuilder::Commit::Kind::spots) session_->appendHealSpots(commit.spots);
        else if (commit.kind == HealStrokeBuilder::Commit::Kind::search) session_->startHealSearch(std::move(commit.job));
        healLayer_->update();
        break;
    }
    case Gesture::crop:
        // A press that stayed below the drag threshold never reached dragChanged, so there is
        // nothing to write.
        if (crop_.isDragging()) {
            bool straightening = session_->editState().isStraightenDragging;
            crop_.dragEnded(straightening);
            // The crop was written during the moves. It is read back from the session unchanged,
            // and only the straightening flag is updated.
            writeCrop(session_->editState().crop, straightening);
        }
        cropDragStarted_ = false;
        break;
    }
}

void EditorCanvasItem::updateCursorAt(QPointF p) {
    if (!session_) return;
    if (session_->isHandActive()) {
        setCursor(gesture_ == Gesture::handPan ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    } else if (showHealLayer()) {
        setCursor(Qt::BlankCursor);
    } else if (showCropChrome()) {
        // The crop layout knows nothing of zoom or pan, so the pointer is converted first to find
        // the handle under it.
        setCursor(cursorFor(crop_.cursorAt(layout(), toCanvasPoint(p))));
    }
}

// Entering is treated as a move, so the brush ring and cursor are right before the pointer moves
// again.
void EditorCanvasItem::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void EditorCanvasItem::hoverMoveEvent(QHoverEvent* event) {
    if (showHealLayer()) {
        hover_ = event->position();
        healLayer_->update();
    }
    updateCursorAt(event->position());
}

void EditorCanvasItem::hoverLeaveEvent(QHoverEvent*) {
    if (!session_) return;
    if (hover_) {
        hover_.reset();
        healLayer_->update();
    }
    // The tool cursors, including the blank one of the heal brush, give way to the arrow when the
    // pointer leaves.
    if (!session_->isHandActive() && (showHealLayer() || showCropChrome())) setCursor(Qt::ArrowCursor);
}

void EditorCanvasItem::wheelEvent(QWheelEvent* event) {
    event->accept(); // the canvas consumes every scroll over it
    if (!session_) return;
    const WheelAction action = classifyWheel(wheelInputOf(*event));
    if (action.kind == WheelAction::Kind::zoom) {
        // A zoom event without any change is dropped here, though the scroll has already been
        // accepted above.
        if (action.zoomDelta != 0) session_->applyZoomDelta(action.zoomDelta);
    } else {
        panBy(action.panDelta.x, action.panDelta.y);
    }
}

bool EditorCanvasItem::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(e);
        // Only a pinch with a session present is handled. Other native gestures fall through to
        // the base class.
        if (gesture->gestureType() == Qt::ZoomNativeGesture && session_) {
            session_->applyZoomDelta(pinchZoomDelta(gesture->value()));
            e->accept();
            return true;
        }
    }
    return QQuickItem::event(e);
}

} // namespace zarid
