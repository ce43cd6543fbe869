#pragma once
// The editor's window state for the open photo: the working edit, its undo
// history, the canvas zoom and pan, the pan tool, before/after, whether the
// crop is committed and which inspector panel is active. The canvas, the
// crop panel, the toolbar and the inspector all read and write through it,
// so every undoable action records exactly one snapshot here
// (recordUndoSnapshot) immediately before it writes. GUI thread only.
#include <QObject>
#include <QString>

#include "editor/EditState.hpp"
#include "editor/ViewTransform.hpp"
#include "editor/services/UndoHistory.hpp"

namespace zarid {

class EditorSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(double viewZoom READ viewZoom WRITE setViewZoom NOTIFY viewChanged)
    Q_PROPERTY(double viewPanX READ viewPanX NOTIFY viewChanged)
    Q_PROPERTY(double viewPanY READ viewPanY NOTIFY viewChanged)
    Q_PROPERTY(bool isHandActive READ isHandActive WRITE setHandActive NOTIFY isHandActiveChanged)
    Q_PROPERTY(bool showOriginal READ showOriginal WRITE setShowOriginal NOTIFY showOriginalChanged)
    Q_PROPERTY(bool cropCommitted READ cropCommitted WRITE setCropCommitted NOTIFY cropCommittedChanged)
    Q_PROPERTY(QString activePanel READ activePanel WRITE setActivePanel NOTIFY activePanelChanged)
    Q_PROPERTY(UndoHistory* undoHistory READ undoHistory CONSTANT)
    // Crop panel read-outs.
    Q_PROPERTY(double straightenDegrees READ straightenDegrees WRITE setStraightenDegrees NOTIFY editStateChanged)
    Q_PROPERTY(QString straightenReadout READ straightenReadout NOTIFY editStateChanged)
    Q_PROPERTY(bool aspectLocked READ aspectLocked NOTIFY editStateChanged)
    Q_PROPERTY(bool flipH READ flipH NOTIFY editStateChanged)
    Q_PROPERTY(bool flipV READ flipV NOTIFY editStateChanged)
    Q_PROPERTY(int rotation90 READ rotation90 NOTIFY editStateChanged)

public:
    explicit EditorSession(QObject* parent = nullptr);

    // ---- The working edit ----
    const EditState& editState() const { return editState_; }
    // Writes the edit; editStateChanged only when it really changed.
    void setEditState(const EditState& state);
    UndoHistory* undoHistory() { return &undo_; }

    // The hook every view calls once per user action, immediately before
    // it writes: the crop stops being committed and one snapshot is kept.
    Q_INVOKABLE void recordUndoSnapshot();
    Q_INVOKABLE bool undo();
    Q_INVOKABLE bool redo();
    // A photo was opened: its edit, an empty history, pan back to (0, 0),
    // the crop not committed. The zoom stays.
    void startPhoto(const EditState& state);

    // ---- Canvas view ----
    double viewZoom() const { return view_.zoom; }
    double viewPanX() const { return view_.pan.x; }
    double viewPanY() const { return view_.pan.y; }
    const ViewTransform& viewTransform() const { return view_; }
    void setViewZoom(double zoom);
    Q_INVOKABLE void applyZoomDelta(double delta);
    // Pan by (dx, dy) points in a canvas of the given size; the photo is
    // displayedWidth x displayedHeight points at zoom 1 (unturned).
    Q_INVOKABLE void applyPanDelta(double dx, double dy, double containerWidth, double containerHeight,
                                   double displayedWidth, double displayedHeight);
    // Another photo opened: pan back to (0, 0), the crop not committed.
    Q_INVOKABLE void resetForNewDocument();

    bool isHandActive() const { return handActive_; }
    void setHandActive(bool on);
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool on);
    bool cropCommitted() const { return cropCommitted_; }
    void setCropCommitted(bool on);
    QString activePanel() const { return activePanel_; }
    void setActivePanel(const QString& panel);

    // ---- Quarter turns (the Rotate commands and the crop panel's buttons) ----
    Q_INVOKABLE void rotateClockwise();
    Q_INVOKABLE void rotateCounterClockwise();

    // ---- Crop panel ----
    double straightenDegrees() const { return editState_.crop.straightenDegrees(); }
    // The slider's writes (no snapshot: the drag's start records it).
    void setStraightenDegrees(double degrees);
    QString straightenReadout() const;
    bool aspectLocked() const { return editState_.crop.aspectLocked; }
    bool flipH() const { return editState_.crop.flipH; }
    bool flipV() const { return editState_.crop.flipV; }
    int rotation90() const { return static_cast<int>(editState_.crop.rotation90); }

    // A menu choice: always one snapshot, also for the aspect in effect.
    void changeCropAspect(const AspectRatio& aspect);
    // Portrait / Landscape: a snapshot only when the orientation changes.
    Q_INVOKABLE void swapCropOrientation(bool wantLandscape);
    Q_INVOKABLE void toggleFlipH();
    Q_INVOKABLE void toggleFlipV();
    // No snapshot.
    Q_INVOKABLE void toggleAspectLock();
    void setGridType(GridType type);
    // The slider's editing: a snapshot when it begins; at its end an angle
    // below 0.2° snaps to level without another snapshot.
    Q_INVOKABLE void straightenEditingChanged(bool began);
    // Double click on the "Straighten" label: back to level, one snapshot,
    // only when the angle exceeds 0.01°.
    Q_INVOKABLE void resetStraighten();

signals:
    void editStateChanged();
    void viewChanged();
    void isHandActiveChanged();
    void showOriginalChanged();
    void cropCommittedChanged();
    void activePanelChanged();

private:
    void setView(const ViewTransform& view);
    void rotate(bool clockwise);

    EditState editState_;
    UndoHistory undo_;
    ViewTransform view_;
    bool handActive_ = false;
    bool showOriginal_ = false;
    bool cropCommitted_ = false;
    QString activePanel_ = QStringLiteral("info");
};

} // namespace zarid
