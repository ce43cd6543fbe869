#include "editor/services/EditorSession.hpp"

#include <cmath>

#include "editor/CropCommands.hpp"

namespace zarid {

EditorSession::EditorSession(QObject* parent) : QObject(parent) {}

void EditorSession::setEditState(const EditState& state) {
    if (state == editState_) return;
    editState_ = state;
    emit editStateChanged();
}

void EditorSession::recordUndoSnapshot() {
    setCropCommitted(false);
    undo_.record(editState_);
}

bool EditorSession::undo() {
    auto back = undo_.undo(editState_);
    if (!back) return false;
    undo_.setRestoring(true);
    setEditState(*back);
    undo_.setRestoring(false);
    return true;
}

bool EditorSession::redo() {
    auto forward = undo_.redo(editState_);
    if (!forward) return false;
    undo_.setRestoring(true);
    setEditState(*forward);
    undo_.setRestoring(false);
    return true;
}

void EditorSession::startPhoto(const EditState& state) {
    undo_.clear();
    setEditState(state);
    resetForNewDocument();
}

void EditorSession::setView(const ViewTransform& view) {
    if (view == view_) return;
    view_ = view;
    emit viewChanged();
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

void EditorSession::applyPanDelta(double dx, double dy, double containerWidth, double containerHeight,
                                  double displayedWidth, double displayedHeight) {
    ViewTransform v = view_;
    v.applyPanDelta({dx, dy}, {containerWidth, containerHeight}, {displayedWidth, displayedHeight},
                    editState_.crop.rotation90);
    setView(v);
}

void EditorSession::resetForNewDocument() {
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
}

void EditorSession::setCropCommitted(bool on) {
    if (on == cropCommitted_) return;
    cropCommitted_ = on;
    emit cropCommittedChanged();
}

void EditorSession::setActivePanel(const QString& panel) {
    if (panel == activePanel_) return;
    activePanel_ = panel;
    emit activePanelChanged();
}

void EditorSession::rotate(bool clockwise) {
    recordUndoSnapshot();
    EditState next = editState_;
    CropCommands::rotateQuarter(next.crop, clockwise);
    setEditState(next);
}

void EditorSession::rotateClockwise() { rotate(true); }
void EditorSession::rotateCounterClockwise() { rotate(false); }

void EditorSession::setStraightenDegrees(double degrees) {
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

void EditorSession::toggleAspectLock() {
    EditState next = editState_;
    next.crop.aspectLocked = !next.crop.aspectLocked;
    setEditState(next);
}

void EditorSession::setGridType(GridType type) {
    EditState next = editState_;
    next.gridType = type;
    setEditState(next);
}

void EditorSession::straightenEditingChanged(bool began) {
    if (began) {
        recordUndoSnapshot();
        return;
    }
    const double snapped = CropCommands::snappedStraighten(straightenDegrees());
    if (snapped == 0 && straightenDegrees() != 0) {
        // Exactly level: write the angle itself, not through the 1e-6 rad
        // change threshold of the crop state.
        EditState next = editState_;
        next.crop.setStraightenDegrees(0);
        next.crop.angle = 0;
        next.crop.imagePanOffset = next.crop.clampPanOffset(next.crop.imagePanOffset);
        setEditState(next);
    }
}

void EditorSession::resetStraighten() {
    if (std::abs(straightenDegrees()) <= CropCommands::kResetThresholdDegrees) return;
    recordUndoSnapshot();
    setStraightenDegrees(0);
}

} // namespace zarid
