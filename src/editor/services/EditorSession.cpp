/*
 * Holds the edit of the open photo and the canvas view, and keeps the preview in step with them.
 * Commands copy the edit, change the copy and hand it to setEditState, whose signal starts a
 * render or a heal pass when the tone values or the spots differ. Slow work runs on two thread
 * pools and comes back as queued calls, which compare the photo's URL, and for heal work a counter
 * too, before they touch the edit. The straighten and reset animations write through setEditState
 * as well, marked by animationWriting_.
 */
#include "editor/services/EditorSession.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

#include "core/Log.hpp"
#include "editor/AspectPresetGroups.hpp"
#include "editor/CropCommands.hpp"
#include "editor/HealEngine.hpp"
#include "editor/InspectorLogic.hpp"
#include "editor/services/EditorCommands.hpp"
#include "platform/ReduceMotion.hpp"

namespace zarid {

namespace {
constexpr std::string_view kViewCategory = "EditorView";
constexpr std::string_view kCropCategory = "Crop";
constexpr std::string_view kHealCategory = "HealOverlay";
} // namespace

QEasingCurve EditorSession::viewEaseCurve() {
    // Ease-out (0, 0, 0.58, 1), the theme's quick ease-out.
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return easeOut;
}

EditorSession::EditorSession(QObject* parent) : QObject(parent), reduceMotion_(ReduceMotion::requested()) {
    // The same ease-out over 0.3 s for the Auto button's angle.
    straightenAnimation_.setDuration(300);
    straightenAnimation_.setEasingCurve(viewEaseCurve());
    // The toolbar's zoom: the animation runs 0 ... 1 eased, the canvas shows
    // that far along from where it was to the stored view.
    viewAnimation_.setObjectName(QStringLiteral("viewEase"));
    viewAnimation_.setDuration(kViewEaseMs);
    viewAnimation_.setEasingCurve(viewEaseCurve());
    viewAnimation_.setStartValue(0.0);
    viewAnimation_.setEndValue(1.0);
    connect(&viewAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (viewAnimation_.state() != QAbstractAnimation::Running) return;
        // The last tick shows view_ itself instead of an interpolated value, so rounding cannot
        // leave the canvas slightly off the stored view.
        const bool last = viewAnimation_.currentTime() >= viewAnimation_.duration();
        setDisplayedView(last ? view_ : interpolateView(viewEaseFrom_, view_, value.toDouble()));
    });
    connect(&viewAnimation_, &QAbstractAnimation::finished, this, [this] { setDisplayedView(view_); });
    // Setting new start or end values on a stopped animation can emit valueChanged too. The state
    // check keeps such a signal from writing an angle into the edit.
    connect(&straightenAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (straightenAnimation_.state() != QAbstractAnimation::Running) return;
        const bool last = straightenAnimation_.currentTime() >= straightenAnimation_.duration();
        EditState next = last ? straightenTarget_ : editState_;
        if (!last) next.crop.setStraightenDegrees(value.toDouble());
        // Without this mark setEditState would take the tick for an outside write and stop the
        // very animation that is making it.
        animationWriting_ = true;
        setEditState(next);
        animationWriting_ = false;
    });
    // An animation stopped midway does not emit finished, so an interrupted one leaves the angle
    // where it was. One that runs to its end writes the whole target once more.
    connect(&straightenAnimation_, &QAbstractAnimation::finished, this, [this] {
        animationWriting_ = true;
        setEditState(straightenTarget_);
        animationWriting_ = false;
    });
    resetAnimation_.setObjectName(QStringLiteral("resetSpring"));
    // With a duration of 0 every tick counts as the last one and writes resetTarget_ outright. The
    // in-between steps appear only when a longer duration is set before the start.
    resetAnimation_.setDuration(0);
    resetAnimation_.setStartValue(0.0);
    resetAnimation_.setEndValue(1.0);
    connect(&resetAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (resetAnimation_.state() != QAbstractAnimation::Running) return;
        const bool last = resetAnimation_.currentTime() >= resetAnimation_.duration();
        animationWriting_ = true;
        setEditState(last ? resetTarget_ : InspectorLogic::tween(resetFrom_, resetTarget_, value.toDouble()));
        animationWriting_ = false;
    });
    connect(&resetAnimation_, &QAbstractAnimation::finished, this, [this] {
        animationWriting_ = true;
        setEditState(resetTarget_);
        animationWriting_ = false;
    });
    // One thread is enough, because a single worker loop takes the heal requests one after the
    // other.
    healPreviewPool_.setMaxThreadCount(1);
    // The starting value for onActivePanelChanged, which acts only when the overlay state differs
    // from the remembered one.
    lastShowHealOverlay_ = showHealOverlay();
    connect(this, &EditorSession::editStateChanged, this, &EditorSession::onEditStateChanged);
    connect(this, &EditorSession::activePanelChanged, this, &EditorSession::onActivePanelChanged);
    connect(this, &EditorSession::editStateChanged, this, &EditorSession::updatePanelHasChanges);
    connect(this, &EditorSession::activePanelChanged, this, &EditorSession::updatePanelHasChanges);
    // displayedImage() prefers the renderer's picture, so a newly rendered one is announced as a
    // change of the displayed image.
    connect(&renderer_, &PreviewRenderer::displayImageChanged, this, &EditorSession::displayedImageChanged);
}

// The pool jobs capture this and post their results to it, so both pools have to be empty before
// the members go away. The heal worker also works off a request that is still queued before it
// ends.
EditorSession::~EditorSession() {
    // Results posted by the jobs are discarded with this object's events.
    healPreviewPool_.waitForDone();
    workPool_.waitForDone();
}

void EditorSession::setEditState(const EditState& state) {
    // Another write (a drag, the slider, undo, another photo) takes over
    // from a running auto-straighten animation.
    if (!animationWriting_ && straightenAnimation_.state() == QAbstractAnimation::Running) straightenAnimation_.stop();
    // A whole edit written from outside replaces a gliding reset.
    if (!animationWriting_ && isResetGliding()) resetAnimation_.stop();
    // Comes after the stops above, so even a write of an equal state ends a running animation.
    // Equal states emit nothing, which spares the handlers a needless pass.
    if (state == editState_) return;
    editState_ = state;
    emit editStateChanged();
}

// Must run before the change it covers. landReset comes first, so whatever it writes to the edit
// is part of the snapshot.
void EditorSession::recordUndoSnapshot() {
    landReset();
    setCropCommitted(false);
    undo_.record(editState_);
}

// Hands the current edit to the undo stack and gets back the one to return to. With nothing to
// undo it answers false and writes no state, though a running animation has been stopped by then.
bool EditorSession::undo() {
    landReset();
    stopAnimations();
    auto back = undo_.undo(editState_);
    if (!back) return false;
    // The handlers of editStateChanged run inside setEditState, so the restoring mark has to be
    // set before that call and cleared after it.
    undo_.setRestoring(true);
    setEditState(*back);
    undo_.setRestoring(false);
    return true;
}

bool EditorSession::redo() {
    landReset();
    stopAnimations();
    auto forward = undo_.redo(editState_);
    if (!forward) return false;
    undo_.setRestoring(true);
    setEditState(*forward);
    undo_.setRestoring(false);
    return true;
}

// The order matters: animations stop before the new edit is written, so no later tick can put the
// old photo's values over it, and the undo history is emptied so that no step leads back into the
// previous photo's edit.
void EditorSession::startPhoto(const EditState& state) {
    stopAnimations();
    undo_.clear();
    setEditState(state);
    resetForNewDocument();
}

// Moves the stored and the displayed view together and ends a running ease. viewChanged comes
// last, when both agree. If the given view is the one already being eased to, the canvas jumps
// there and only displayedViewChanged is emitted.
void EditorSession::setView(const ViewTransform& view) {
    viewAnimation_.stop();
    const bool changed = view != view_;
    view_ = view;
    setDisplayedView(view);
    if (changed) emit viewChanged();
}

// The stored view takes the new value at once and only the displayed one glides after it. Two
// quick zoom-in steps from 1 therefore aim at 1.5 and then 2.25, however far the canvas has come.
// With reduced motion, or when the canvas already shows the wanted view, it is set directly.
void EditorSession::setViewEased(const ViewTransform& view) {
    if (reduceMotion_ || view == displayedView_) {
        setView(view);
        return;
    }
    if (view == view_) return; // already on its way there
    // A step during an ease starts from where the canvas is now.
    viewAnimation_.stop();
    viewEaseFrom_ = displayedView_;
    view_ = view;
    emit viewChanged();
    viewAnimation_.start();
}

void EditorSession::setDisplayedView(const ViewTransform& view) {
    if (view == displayedView_) return;
    displayedView_ = view;
    emit displayedViewChanged();
}

void EditorSession::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    // An ease already under way is finished at once; later eased calls take the direct path.
    if (reduce && isViewEasing()) setView(view_);
    if (reduce) landReset();
    emit reduceMotionChanged();
}

void EditorSession::setViewZoom(double zoom) {
    ViewTransform v = view_;
    v.setZoom(zoom);
    setView(v);
}

void EditorSession::applyZoomDelta(double delta) {
    ViewTransform v = view_;
    v.applyZoomDelta(delta);
    setView(v);
}

void EditorSession::zoomIn() {
    ViewTransform v = view_;
    v.zoomIn();
    setViewEased(v);
}

void EditorSession::zoomOut() {
    ViewTransform v = view_;
    v.zoomOut();
    setViewEased(v);
}

void EditorSession::setZoomPercent(double percent) {
    ViewTransform v = view_;
    v.setZoomPercent(percent);
    setViewEased(v);
}

// Passes on the quarter turns of the current crop, because the pan limit swaps the photo's sides
// when their number is odd.
void EditorSession::applyPanDelta(double dx, double dy, double containerWidth, double containerHeight,
                                  double displayedWidth, double displayedHeight) {
    ViewTransform v = view_;
    v.applyPanDelta({dx, dy}, {containerWidth, containerHeight}, {displayedWidth, displayedHeight},
                    editState_.crop.rotation90);
    setView(v);
}

// Centres the photo but keeps the zoom. Raising documentGeneration_ makes heal searches begun
// before this point drop their strokes, even when the same file is opened again and the URL
// matches.
void EditorSession::resetForNewDocument() {
    ++documentGeneration_;
    ViewTransform v = view_;
    v.pan = {0, 0};
    setView(v);
    setCropCommitted(false);
}

void EditorSession::setHandActive(bool on) {
    if (on == handActive_) return;
    handActive_ = on;
    emit isHandActiveChanged();
}

void EditorSession::setShowOriginal(bool on) {
    if (on == showOriginal_) return;
    showOriginal_ = on;
    emit showOriginalChanged();
    emit displayedImageChanged();
}

void EditorSession::setCropCommitted(bool on) {
    if (on == cropCommitted_) return;
    cropCommitted_ = on;
    emit cropCommittedChanged();
}

void EditorSession::setActivePanel(InspectorPanel panel) {
    if (panel == activePanel_) return;
    activePanel_ = panel;
    persistActivePanel();
    emit activePanelChanged();
}

void EditorSession::setActivePanelValue(int panel) {
    if (const auto p = InspectorPanelEnum::fromEnum(panel)) setActivePanel(*p);
}

// The copy is taken after the snapshot because recordUndoSnapshot calls landReset, which may
// change the edit. Copying earlier would write the older values back. The other commands that
// record first keep this order for the same reason.
void EditorSession::rotate(bool clockwise) {
    recordUndoSnapshot();
    EditState next = editState_;
    CropCommands::rotateQuarter(next.crop, clockwise);
    setEditState(next);
}

void EditorSession::rotateClockwise() { rotate(true); }
void EditorSession::rotateCounterClockwise() { rotate(false); }

// Takes no snapshot, so that a slider drag does not leave an undo step for each value it passes.
// straightenEditingChanged records one when the drag begins.
void EditorSession::setStraightenDegrees(double degrees) {
    landReset();
    EditState next = editState_;
    next.crop.setStraightenDegrees(degrees);
    setEditState(next);
}

QString EditorSession::straightenReadout() const {
    return QString::fromStdString(CropCommands::straightenReadout(straightenDegrees()));
}

void EditorSession::changeCropAspect(const AspectRatio& aspect) {
    recordUndoSnapshot();
    EditState next = editState_;
    CropCommands::changeAspect(next.crop, aspect);
    setEditState(next);
}

void EditorSession::swapCropOrientation(bool wantLandscape) {
    EditState next = editState_;
    // A refused swap returns before the snapshot and adds no undo step.
    if (!CropCommands::swapOrientation(next.crop, wantLandscape)) return;
    recordUndoSnapshot();
    setEditState(next);
}

void EditorSession::toggleFlipH() {
    recordUndoSnapshot();
    EditState next = editState_;
    next.crop.flipH = !next.crop.flipH;
    setEditState(next);
}

void EditorSession::toggleFlipV() {
    recordUndoSnapshot();
    EditState next = editState_;
    next.crop.flipV = !next.crop.flipV;
    setEditState(next);
}

// Like the grid type, the lock is written without a snapshot and makes no undo step of its own.
// Both are still fields of the edit, so a later undo can bring back their earlier values.
void EditorSession::toggleAspectLock() {
    landReset();
    EditState next = editState_;
    next.crop.aspectLocked = !next.crop.aspectLocked;
    setEditState(next);
}

void EditorSession::setGridType(GridType type) {
    landReset();
    EditState next = editState_;
    next.gridType = type;
    setEditState(next);
}

void EditorSession::setGridType(const QString& name) {
    if (const auto type = gridTypeFromDisplayName(name.toStdString())) setGridType(*type);
}

QString EditorSession::gridTypeName() const { return QString::fromStdString(gridTypeDisplayName(editState_.gridType)); }

QStringList EditorSession::gridTypeNames() {
    QStringList names;
    for (GridType type : kAllGridTypes) names << QString::fromStdString(gridTypeDisplayName(type));
    return names;
}

namespace {

// The text form of an aspect that the menu entries carry and aspectOfKey reads back: "free",
// "original", or the two sides joined by a colon, such as "3:2".
QString keyOf(const AspectRatio& aspect) {
    if (aspect.isFree()) return QStringLiteral("free");
    if (aspect.isOriginal()) return QStringLiteral("original");
    return QStringLiteral("%1:%2").arg(aspect.width).arg(aspect.height);
}

// Accepts the two words or exactly two positive whole numbers. "16:9" gives 16 and 9, while "16",
// "4:3:2", "a:3" and "0:1" give nothing.
std::optional<AspectRatio> aspectOfKey(const QString& key) {
    if (key == QLatin1String("free")) return AspectRatio::makeFree();
    if (key == QLatin1String("original")) return AspectRatio::makeOriginal();
    const QStringList sides = key.split(QLatin1Char(':'));
    if (sides.size() != 2) return std::nullopt;
    bool okW = false, okH = false;
    const qint64 w = sides[0].toLongLong(&okW), h = sides[1].toLongLong(&okH);
    // The menu offers positive ratios only.
    if (!okW || !okH || w <= 0 || h <= 0) return std::nullopt;
    return AspectRatio::makeFixed(w, h);
}

QVariantMap menuEntry(const QString& section, const std::string& label, const AspectRatio& aspect) {
    return {{QStringLiteral("section"), section},
            {QStringLiteral("label"), QString::fromStdString(label)},
            {QStringLiteral("key"), keyOf(aspect)}};
}

} // namespace

// An unknown key is logged and leaves both the edit and the undo history alone.
void EditorSession::changeCropAspect(const QString& key) {
    const auto aspect = aspectOfKey(key);
    if (!aspect) {
        log::error(kCropCategory, "Unknown aspect key " + key.toStdString());
        return;
    }
    changeCropAspect(*aspect);
}

QString EditorSession::aspectKey() const { return keyOf(editState_.crop.aspect); }

// Lists the entries in display order. The basic ratios carry an empty section name, the others the
// name of their group.
QVariantList EditorSession::aspectMenuEntries() {
    QVariantList entries;
    for (const AspectRatio& a : AspectPresetGroups::basic()) entries << menuEntry(QString(), a.label(), a);
    for (const AspectRatio& a : AspectPresetGroups::classic())
        entries << menuEntry(QStringLiteral("Classic"), a.label(), a);
    for (const auto& preset : AspectPresetGroups::social())
        entries << menuEntry(QStringLiteral("Social"), preset.label, preset.ratio);
    return entries;
}

bool EditorSession::hasOrientationChoice() const { return CropCommands::hasOrientationChoice(editState_.crop.aspect); }
bool EditorSession::cropIsLandscape() const { return CropCommands::isLandscape(editState_.crop.aspect); }
bool EditorSession::canSwapOrientation() const { return CropCommands::canSwapOrientation(editState_.crop.aspect); }

// Records no snapshot itself; the callers here take one before they get to it. An angle of exactly
// 0 returns early, while a tiny remainder still goes through.
void EditorSession::setLevel() {
    landReset();
    if (editState_.crop.angle == 0) return;
    // Exactly level: write the angle itself, not through the 1e-6 rad
    // change threshold of the crop state.
    EditState next = editState_;
    next.crop.setStraightenDegrees(0);
    next.crop.angle = 0;
    // The angle was assigned directly, so the pan is clamped once more against the crop as it now
    // stands.
    next.crop.imagePanOffset = next.crop.clampPanOffset(next.crop.imagePanOffset);
    setEditState(next);
}

// The snapshot at the start of a drag covers the whole drag. At its end an angle that snaps to 0
// is levelled without a second snapshot, so one undo returns to the angle before the drag.
void EditorSession::straightenEditingChanged(bool began) {
    if (began) {
        recordUndoSnapshot();
        return;
    }
    if (CropCommands::snappedStraighten(straightenDegrees()) == 0) setLevel();
}

// First half of a reset in two steps. True means the snapshot has been taken and
// finishStraightenReset is to follow; an angle within the threshold, on either side of 0, gives
// false and records nothing.
bool EditorSession::beginStraightenReset() {
    if (std::abs(straightenDegrees()) <= CropCommands::kResetThresholdDegrees) return false;
    recordUndoSnapshot();
    return true;
}

void EditorSession::finishStraightenReset() { setLevel(); }

void EditorSession::resetStraighten() {
    if (beginStraightenReset()) setLevel();
}

// ---- The open photo, the preview and the heal preview ----

void EditorSession::setCommands(EditorCommands* commands) {
    // Drops the old connections even when the same object is set again, since connecting twice
    // would turn the photo two quarters for one command.
    if (commands_) disconnect(commands_, nullptr, this, nullptr);
    commands_ = commands;
    if (!commands) return;
    connect(commands, &EditorCommands::rotate90CW, this, &EditorSession::rotateClockwise);
    connect(commands, &EditorCommands::rotate90CCW, this, &EditorSession::rotateCounterClockwise);
}

void EditorSession::setDocument(ImageDocument* document) {
    if (document == document_) return;
    if (document_) disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    // The image and the URL are kept here as well, so onDocumentURLChanged can tell a real change
    // from a repeated signal.
    documentImage_ = document ? document->qimage() : QImage();
    documentURL_ = document ? document->fileURL() : QUrl();
    if (document) {
        connect(document, &ImageDocument::imageChanged, this, &EditorSession::onDocumentImageChanged);
        connect(document, &ImageDocument::fileURLChanged, this, &EditorSession::onDocumentURLChanged);
        connect(document, &ImageDocument::loadFailedChanged, this, &EditorSession::onDocumentLoadFailed);
        // Qt calls slots in the order they were connected, so onDocumentImageChanged has already
        // taken over the new image when onDocumentImageLoaded runs.
        if (editStore_)
            storeImageConnection_ =
                connect(document, &ImageDocument::imageChanged, this, &EditorSession::onDocumentImageLoaded);
    }
    emit documentChanged();
    emit displayedImageChanged();
    // The starting values: a decoded photo is rendered, and its spots healed.
    if (!documentImage_.isNull()) requestPreviewRender();
    refreshHealPreviewIfLoaded();
}

void EditorSession::onDocumentImageChanged() {
    documentImage_ = document_ ? document_->qimage() : QImage();
    emit displayedImageChanged();
    // Without a picture there is nothing to render or heal, but the change has been announced so
    // the canvas can follow.
    if (documentImage_.isNull()) return;
    requestPreviewRender();
    // A newly decoded photo that already has spots gets its heal preview at
    // once, not only after the next change of its spots.
    refreshHealPreviewIfLoaded();
}

void EditorSession::onDocumentURLChanged() {
    const QUrl url = document_ ? document_->fileURL() : QUrl();
    if (url == documentURL_) return;
    documentURL_ = url;
    // Another photo: nothing animated for the last one may land on it.
    stopAnimations();
    const QString name = url.isEmpty() ? QStringLiteral("nil") : url.fileName();
    log::debug(kViewCategory,
               "doc URL changed to " + log::priv(name.toStdString()) + " — resetting view state");
    // The rendered picture and the healed copy both belong to the previous photo. A heal pass for
    // it may still be running; publishHealPreview compares its URL with the current one and drops
    // it.
    renderer_.reset();
    setHealPreview(nullptr);
    resetForNewDocument();
}

void EditorSession::onEditStateChanged() {
    // Only tone values and heal spots lead to work here. Turning or flipping the crop changes
    // neither, so it starts no render and no heal pass.
    const EditState& e = editState_;
    bool render = false;
    if (!(e.levels == lastLevels_) || !(e.effectsState == lastEffects_)) {
        lastLevels_ = e.levels;
        lastEffects_ = e.effectsState;
        render = true;
    }
    // Compared by value: a stroke undone and another painted in its place
    // leaves the count alone, yet the preview must follow.
    if (e.healState.spots != lastSpots_) {
        lastSpots_ = e.healState.spots;
        refreshHealPreviewIfLoaded();
    }
    if (render) requestPreviewRender();
}

// The overlay decides whether the healed copy or the plain photo is the render source. Switching
// between two panels that agree on it needs no new render.
void EditorSession::onActivePanelChanged() {
    const bool heal = showHealOverlay();
    if (heal == lastShowHealOverlay_) return;
    lastShowHealOverlay_ = heal;
    requestPreviewRender();
    emit displayedImageChanged();
}

QImage EditorSession::baseImage() const {
    if (showHealOverlay() && !showOriginal_ && !healPreview_.isNull()) return healPreview_;
    return documentImage_;
}

// While the original is shown, baseImage() leaves out the healed copy, so this answers the
// untouched photo. Otherwise the rendered picture is used, or the unrendered base until there is
// one.
QImage EditorSession::displayedImage() const {
    const QImage base = baseImage();
    if (showOriginal_) return base;
    return renderer_.hasDisplayImage() ? renderer_.displayImage() : base;
}

void EditorSession::requestPreviewRender() {
    // Ignores showOriginal_ on purpose of the later switch back: renders go on while the original
    // is shown, so the edited picture is at hand afterwards.
    const QImage source = showHealOverlay() && !healPreview_.isNull() ? healPreview_ : documentImage_;
    renderer_.requestRender(source, editState_.levels, editState_.effectsState);
}

void EditorSession::refreshHealPreviewIfLoaded() {
    if (document_ && document_->image()) refreshHealPreview(document_->image());
}

void EditorSession::refreshHealPreview(std::shared_ptr<const Rgba8Image> photo) {
    // With no spots the plain photo is the right source, so the worker is not needed.
    if (editState_.healState.spots.empty()) {
        setHealPreview(nullptr);
        requestPreviewRender();
        return;
    }
    // The worker gets its own copy of the spots, the URL and the number, and a shared hold on the
    // photo, so it reads none of the session's edit from another thread.
    HealRequest request{std::move(photo), editState_.healState.spots, document_ ? document_->fileURL() : QUrl(),
                        ++healGeneration_};
    bool startWorker = false;
    {
        std::lock_guard lock(healQueue_->mutex);
        healQueue_->pending = std::move(request); // supersedes a queued, unstarted one
        // Checked and set under the lock that the worker holds when it clears the flag. A new
        // request is therefore either found by the running worker or starts a new one, and never
        // left lying between the two.
        if (!healQueue_->workerRunning) startWorker = healQueue_->workerRunning = true;
    }
    if (!startWorker) return;
    healPreviewPool_.start([this, queue = healQueue_] {
        // Works until the queue is empty. If requests 6 and 7 arrive while 5 is being healed, 7
        // replaces 6 and only 7 is run next.
        for (;;) {
            HealRequest job;
            {
                std::lock_guard lock(queue->mutex);
                if (!queue->pending) {
                    queue->workerRunning = false;
                    return;
                }
                job = std::move(*queue->pending);
                queue->pending.reset();
            }
            // Runs outside the lock, so a new request can be queued without waiting for the pass
            // to end.
            auto result = HealEngine::applyHealSpots(job.spots, job.photo);
            if (!result) log::error(kViewCategory, "applyHealSpots returned no image — the healed copy could not be allocated");
            QMetaObject::invokeMethod(
                this, [this, url = job.url, g = job.generation, result] { publishHealPreview(url, g, result); },
                Qt::QueuedConnection);
        }
    });
}

// Runs on this object's thread. A null result that passes both checks clears the preview, and the
// render then falls back to the plain photo.
void EditorSession::publishHealPreview(const QUrl& url, std::uint64_t generation,
                                       std::shared_ptr<const Rgba8Image> result) {
    const QUrl current = document_ ? document_->fileURL() : QUrl();
    if (current != url) return;
    // A newer request has been made since, so this result shows an older set of spots.
    if (generation != healGeneration_) return;
    setHealPreview(std::move(result));
    requestPreviewRender();
}

void EditorSession::setHealPreview(std::shared_ptr<const Rgba8Image> image) {
    // Compares the pointers, not the pixels: clearing an already empty preview does nothing, while
    // a newly made copy counts as a change even if it looks the same.
    if (image == healPreviewPixels_) return;
    healPreviewPixels_ = std::move(image);
    healPreview_ = ImageDocument::sharedQImage(healPreviewPixels_);
    // The renderer's downscaled copy belongs to the previous source.
    renderer_.clearCache();
    emit healPreviewChanged();
    emit displayedImageChanged();
}

// ---- Automatic straightening ----

void EditorSession::autoStraighten() {
    if (!document_ || !document_->image()) return;
    // The job holds the photo through its own shared pointer, so the pixels stay alive if another
    // photo is opened meanwhile.
    auto photo = document_->image();
    const QUrl url = document_->fileURL();
    ++outstanding_;
    (void)QtConcurrent::run(&workPool_, [this, photo, url] {
        HorizonDetector::Result result = HorizonDetector::detect(photo->view());
        QMetaObject::invokeMethod(
            this,
            [this, url, result = std::move(result)] {
                --outstanding_;
                applyAutoStraighten(url, result);
            },
            Qt::QueuedConnection);
    });
}

void EditorSession::applyAutoStraighten(const QUrl& url, const HorizonDetector::Result& result) {
    if (result.error) {
        log::error(kCropCategory, "Auto-straighten failed: " + *result.error);
        return;
    }
    // The user has moved to another photo: the angle is not this one's.
    if ((document_ ? document_->fileURL() : QUrl()) != url) return;
    // The detector saw the pixels unflipped. The flips are read now, not when the job started,
    // because the user may have flipped the photo while it ran.
    const auto degrees =
        HorizonDetector::straightenDegrees(result.observations, editState_.crop.flipH, editState_.crop.flipV);
    if (!degrees) return;
    // Taken once before the animation starts, so the whole movement is a single undo step. A
    // failed or empty detection has returned by now and leaves no step.
    recordUndoSnapshot();
    EditState next = editState_;
    next.crop.setStraightenDegrees(CropCommands::roundedToTenth(*degrees));
    animateStraightenTo(next);
}

// Stores the full target before starting, since ticks may be delivered from within start(). When
// the angle is the same there is nothing to animate and the target is written directly, other
// changed fields included.
void EditorSession::animateStraightenTo(const EditState& target) {
    straightenAnimation_.stop();
    straightenTarget_ = target;
    const double from = editState_.crop.straightenDegrees();
    const double to = target.crop.straightenDegrees();
    if (from == to) {
        setEditState(target);
        return;
    }
    straightenAnimation_.setStartValue(from);
    straightenAnimation_.setEndValue(to);
    straightenAnimation_.start();
}

// ---- Heal strokes ----

void EditorSession::setHealSearching(bool on) {
    if (on == healSearching_) return;
    healSearching_ = on;
    emit isHealSearchingChanged();
}

void EditorSession::startHealSearch(HealSearchJob job) {
    // A stroke without segments, or one made before a photo is decoded, starts no job and leaves
    // the searching state alone.
    if (!document_ || !document_->image() || job.segments.empty()) return;
    auto photo = document_->image();
    auto mask = document_->skinMask();
    const QUrl url = document_->fileURL();
    // Kept with the job and compared when it returns, together with the URL.
    const std::uint64_t generation = documentGeneration_;
    setHealSearching(true);
    ++outstanding_;
    (void)QtConcurrent::run(&workPool_, [this, photo, mask, url, generation, job = std::move(job)] {
        auto offsets = HealSearch::searchOffsets(job, photo->view(), mask.get());
        QMetaObject::invokeMethod(
            this,
            [this, url, generation, job, offsets = std::move(offsets)] {
                // Counted down before the early returns below, so a dropped stroke cannot keep
                // waitForBackgroundWork waiting.
                --outstanding_;
                setHealSearching(false);
                // The stroke was painted on another photo (or on an earlier
                // opening of this one): it never lands on this edit.
                if ((document_ ? document_->fileURL() : QUrl()) != url || generation != documentGeneration_) {
                    log::info(kHealCategory, "heal search finished after the photo changed — stroke dropped");
                    return;
                }
                auto spots = HealSearch::spotsFor(job, offsets);
                if (!spots) {
                    log::error(kHealCategory, "findBestSourcePatch returned nil for every segment — stroke dropped");
                    return;
                }
                appendHealSpots(*spots);
            },
            Qt::QueuedConnection);
    });
}

// All spots of one stroke go in behind one snapshot, so a single undo removes them together. The
// changed list then makes onEditStateChanged ask for a new heal preview.
void EditorSession::appendHealSpots(const std::vector<HealSpot>& spots) {
    if (spots.empty()) return;
    recordUndoSnapshot();
    EditState next = editState_;
    next.healState.spots.insert(next.healState.spots.end(), spots.begin(), spots.end());
    setEditState(next);
}

// For the GUI thread. It has to process events while it waits, because outstanding_ falls only in
// queued calls and the straighten animation advances only with the event loop. It does not wait
// for the view's ease.
void EditorSession::waitForBackgroundWork() {
    const auto idle = [this] {
        std::lock_guard lock(healQueue_->mutex);
        return !healQueue_->workerRunning && outstanding_ == 0 &&
               straightenAnimation_.state() != QAbstractAnimation::Running;
    };
    while (!idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // The heal worker posts its result before it clears workerRunning, so the last one may still
    // be in the event queue when the loop ends. This pass delivers it.
    QCoreApplication::processEvents();
}

} // namespace zarid
