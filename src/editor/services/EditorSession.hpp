#pragma once
// The editor's window state for the open photo: the working edit, its undo
// history, the canvas zoom and pan, the pan tool, before/after, whether the
// crop is committed and which inspector panel is active. The canvas, the
// crop panel, the toolbar and the inspector all read and write through it,
// so every undoable action records exactly one snapshot here
// (recordUndoSnapshot) immediately before it writes. GUI thread only.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "edit/EditState.hpp"
#include "edit/UndoableState.hpp"
#include "editor/HealStrokeBuilder.hpp"
#include "editor/HorizonDetector.hpp"
#include "editor/InspectorPanel.hpp"
#include "editor/ViewTransform.hpp"
#include "editor/services/FolderEditStore.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/services/InspectorPanelEnum.hpp"
#include "editor/services/PreviewRenderer.hpp"
#include "editor/services/UndoHistory.hpp"

namespace zarid {

class EditorCommands;

class EditorSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(double viewZoom READ viewZoom WRITE setViewZoom NOTIFY viewChanged)
    Q_PROPERTY(double viewPanX READ viewPanX NOTIFY viewChanged)
    Q_PROPERTY(double viewPanY READ viewPanY NOTIFY viewChanged)
    // The bottom-left toolbar: zoom buttons' enabled state, the read-out.
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY viewChanged)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY viewChanged)
    Q_PROPERTY(double zoomPercent READ zoomPercent WRITE setZoomPercent NOTIFY viewChanged)
    // What the canvas draws: the stored view, or on its way to it while the
    // toolbar's zoom eases.
    Q_PROPERTY(double displayedZoom READ displayedZoom NOTIFY displayedViewChanged)
    Q_PROPERTY(double displayedPanX READ displayedPanX NOTIFY displayedViewChanged)
    Q_PROPERTY(double displayedPanY READ displayedPanY NOTIFY displayedViewChanged)
    // The desktop asks for less motion: the toolbar's zoom jumps.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool isHandActive READ isHandActive WRITE setHandActive NOTIFY isHandActiveChanged)
    Q_PROPERTY(bool showOriginal READ showOriginal WRITE setShowOriginal NOTIFY showOriginalChanged)
    Q_PROPERTY(bool cropCommitted READ cropCommitted WRITE setCropCommitted NOTIFY cropCommittedChanged)
    Q_PROPERTY(zarid::InspectorPanelEnum::Panel activePanel READ activePanelValue WRITE setActivePanelValue
               NOTIFY activePanelChanged)
    Q_PROPERTY(UndoHistory* undoHistory READ undoHistory CONSTANT)
    // Crop panel read-outs.
    Q_PROPERTY(double straightenDegrees READ straightenDegrees WRITE setStraightenDegrees NOTIFY editStateChanged)
    Q_PROPERTY(QString straightenReadout READ straightenReadout NOTIFY editStateChanged)
    Q_PROPERTY(bool aspectLocked READ aspectLocked NOTIFY editStateChanged)
    Q_PROPERTY(bool flipH READ flipH NOTIFY editStateChanged)
    Q_PROPERTY(bool flipV READ flipV NOTIFY editStateChanged)
    Q_PROPERTY(int rotation90 READ rotation90 NOTIFY editStateChanged)
    // The aspect as the menu's key: "original", "free" or "w:h".
    Q_PROPERTY(QString aspectKey READ aspectKey NOTIFY editStateChanged)
    // The aspect menu: {section, label, key} in menu order; section is "",
    // "Classic" or "Social".
    Q_PROPERTY(QVariantList aspectMenuEntries READ aspectMenuEntries CONSTANT)
    // The orientation row: shown for a fixed ratio with unequal sides.
    Q_PROPERTY(bool hasOrientationChoice READ hasOrientationChoice NOTIFY editStateChanged)
    Q_PROPERTY(bool cropIsLandscape READ cropIsLandscape NOTIFY editStateChanged)
    Q_PROPERTY(bool canSwapOrientation READ canSwapOrientation NOTIFY editStateChanged)
    // The grid by its display name ("Thirds", "Golden Ratio", "Diagonal", "None").
    Q_PROPERTY(QString gridType READ gridTypeName NOTIFY editStateChanged)
    Q_PROPERTY(QStringList gridTypeNames READ gridTypeNames CONSTANT)
    // Tools derived from the active inspector panel.
    Q_PROPERTY(bool showCropOverlay READ showCropOverlay NOTIFY activePanelChanged)
    Q_PROPERTY(bool showHealOverlay READ showHealOverlay NOTIFY activePanelChanged)
    Q_PROPERTY(ImageDocument* document READ document NOTIFY documentChanged)
    Q_PROPERTY(PreviewRenderer* previewRenderer READ previewRenderer CONSTANT)
    Q_PROPERTY(bool hasHealPreview READ hasHealPreview NOTIFY healPreviewChanged)
    Q_PROPERTY(bool isHealSearching READ isHealSearching NOTIFY isHealSearchingChanged)
    // The inspector's footer: Reset of the active panel.
    Q_PROPERTY(bool activePanelHasChanges READ activePanelHasChanges NOTIFY activePanelHasChangesChanged)
    // Light: the ten slider values by row name ("Exposure" ... "Vibrance")
    // and the tone curve as a list of points.
    Q_PROPERTY(QVariantMap lightValues READ lightValues NOTIFY editStateChanged)
    Q_PROPERTY(QVariantList manualCurve READ manualCurve NOTIFY editStateChanged)
    Q_PROPERTY(bool curveModified READ curveModified NOTIFY editStateChanged)
    // Effects: every setting by its key ("sharpnessAmount", "grainSize", ...).
    Q_PROPERTY(QVariantMap effectValues READ effectValues NOTIFY editStateChanged)
    // Heal: the brush (written without undo steps) and the stroke count.
    Q_PROPERTY(double healBrushRadius READ healBrushRadius WRITE setHealBrushRadius NOTIFY editStateChanged)
    Q_PROPERTY(double healOpacity READ healOpacity WRITE setHealOpacity NOTIFY editStateChanged)
    Q_PROPERTY(int healStrokeCount READ healStrokeCount NOTIFY editStateChanged)

public:
    explicit EditorSession(QObject* parent = nullptr);
    // Waits for the background jobs (their results are dropped).
    ~EditorSession() override;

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

    // ---- Loading and saving the working edit (EditorSessionStore.cpp) ----
    // Runs a function once control is back in the event loop.
    using Queue = std::function<void(std::function<void()>)>;
    // The folder's store the edit is loaded from and saved to (not owned;
    // null stops both). Each photo the document decodes loads its stored
    // edit with an empty history; each change of the undoable part of the
    // edit is saved for the photo it was loaded for, unless `saveGate`
    // refuses (it says whether edits made now are the user's edits of that
    // photo) or the load has not ended: the writes of a load are not the
    // user's, and it ends when `queue` runs (a Qt zero timer when empty).
    // Setting a store forgets the photo loaded last, so the document's
    // photo is loaded again from the new store.
    void setEditStore(FolderEditStore* store, std::function<bool(const QUrl& photo)> saveGate = {},
                      Queue queue = {});
    FolderEditStore* editStore() const { return editStore_; }
    // The photo whose edit was loaded last (empty before the first load).
    const QUrl& lastLoadedDocumentURL() const { return lastLoadedDocumentURL_; }
    // True from a load until the queued end of it.
    bool suppressAutoSave() const { return suppressAutoSave_; }
    // Loads the stored edit of the photo at `url` into the session.
    void loadEditStateForDocument(const QUrl& url);
    // Saves the working edit for the photo it was loaded for (see setEditStore).
    void storePendingEdit();
    // The photo's file changed under the session (an apply rewrote it): its
    // next decode loads the edit again, even for the same URL.
    void forgetLoadedDocument() { lastLoadedDocumentURL_ = QUrl(); }
    // The editor lets go of its photo (the editor was left, the folder
    // changes, the photo went away): running resets stop where they are, the
    // history is emptied, the renderer and the heal preview are reset and the
    // document unloaded. Nothing is loaded or stored afterwards until the
    // document decodes a photo again.
    void closePhoto();
    // The pending edit of the loaded photo was written by someone else (Paste
    // Edits, an apply): the session takes the stored edit, with an empty
    // history, unless it is the one the session holds.
    void storedEditChanged();
    // Every running reset stops where it is and writes nothing more: the
    // session's own glides (the footer's Reset, the straighten glide), and
    // the panels' springs (a row title's or a slider's, a curve point's, the
    // straighten level), which listen to animationsStopped. Undo, redo,
    // another photo and every whole edit put in place from outside call it,
    // so no spring writes over a restored edit or onto the next photo.
    Q_INVOKABLE void stopAnimations();

    // ---- Canvas view ----
    double viewZoom() const { return view_.zoom; }
    double viewPanX() const { return view_.pan.x; }
    double viewPanY() const { return view_.pan.y; }
    const ViewTransform& viewTransform() const { return view_; }
    void setViewZoom(double zoom);
    Q_INVOKABLE void applyZoomDelta(double delta);
    // The toolbar's steps (x 1.5, / 1.5) and typed percentage; clamped to
    // 0.1 ... 10, the pan back to (0, 0) at 1 or less. The stored view takes
    // the new value at once (the read-out shows it); the canvas eases to it
    // from where it is, over kViewEaseMs with viewEaseCurve(), unless
    // reduceMotion. Every other write (the wheel, pinch, the pan tool,
    // another photo) shows at once and ends a running ease.
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    void setZoomPercent(double percent);
    bool canZoomIn() const { return view_.canZoomIn(); }
    bool canZoomOut() const { return view_.canZoomOut(); }
    double zoomPercent() const { return view_.zoom * 100; }
    static constexpr int kViewEaseMs = 150;
    static QEasingCurve viewEaseCurve();
    const ViewTransform& displayedView() const { return displayedView_; }
    double displayedZoom() const { return displayedView_.zoom; }
    double displayedPanX() const { return displayedView_.pan.x; }
    double displayedPanY() const { return displayedView_.pan.y; }
    bool isViewEasing() const { return viewAnimation_.state() == QAbstractAnimation::Running; }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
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
    InspectorPanel activePanel() const { return activePanel_; }
    void setActivePanel(InspectorPanel panel);
    InspectorPanelEnum::Panel activePanelValue() const { return InspectorPanelEnum::toEnum(activePanel_); }
    // A value that is no panel is ignored.
    void setActivePanelValue(int panel);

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
    // The same by the menu's key; an unknown key changes nothing.
    Q_INVOKABLE void changeCropAspect(const QString& key);
    QString aspectKey() const;
    static QVariantList aspectMenuEntries();
    bool hasOrientationChoice() const;
    bool cropIsLandscape() const;
    bool canSwapOrientation() const;
    // Portrait / Landscape: a snapshot only when the orientation changes.
    Q_INVOKABLE void swapCropOrientation(bool wantLandscape);
    Q_INVOKABLE void toggleFlipH();
    Q_INVOKABLE void toggleFlipV();
    // No snapshot.
    Q_INVOKABLE void toggleAspectLock();
    void setGridType(GridType type);
    // By display name; an unknown name changes nothing.
    Q_INVOKABLE void setGridType(const QString& name);
    QString gridTypeName() const;
    static QStringList gridTypeNames();
    // The slider's editing: a snapshot when it begins; at its end an angle
    // below 0.2° snaps to level without another snapshot.
    Q_INVOKABLE void straightenEditingChanged(bool began);
    // Double click on the "Straighten" label: back to level, one snapshot,
    // only when the angle exceeds 0.01°.
    Q_INVOKABLE void resetStraighten();
    // The same in two halves, for a reset the panel animates: the first
    // records the snapshot and says whether a reset is due; the angle is
    // then animated through straightenDegrees, and the second sets it
    // exactly level.
    Q_INVOKABLE bool beginStraightenReset();
    Q_INVOKABLE void finishStraightenReset();

    // ---- The open photo and its derived images ----
    // The document the canvas shows (not owned); its image and URL drive the
    // preview and the heal preview.
    void setDocument(ImageDocument* document);
    ImageDocument* document() const { return document_; }
    PreviewRenderer* previewRenderer() { return &renderer_; }
    bool showCropOverlay() const { return activePanel_ == InspectorPanel::crop; }
    bool showHealOverlay() const { return activePanel_ == InspectorPanel::heal; }

    // The decoded photo with the edit's heal spots (null when there are none
    // or none has been computed yet).
    QImage healPreviewImage() const { return healPreview_; }
    bool hasHealPreview() const { return !healPreview_.isNull(); }
    std::uint64_t healPreviewGeneration() const { return healGeneration_; }
    // The image the canvas draws under the tools: with the heal tool on and
    // before/after off, the heal preview when there is one; the photo
    // otherwise.
    QImage baseImage() const;
    // What the canvas shows: the base image for before/after, else the
    // rendered preview when there is one, else the base image.
    QImage displayedImage() const;

    // Asks the renderer for a preview of the current source and edit.
    Q_INVOKABLE void requestPreviewRender();
    // Recomputes the heal preview when a photo is decoded.
    void refreshHealPreviewIfLoaded();

    // ---- Automatic straightening (the crop panel's Auto button) ----
    // Detects the horizon of the decoded photo off the GUI thread and, when
    // the same photo is still open, applies the angle as one undo step.
    Q_INVOKABLE void autoStraighten();

    // ---- Heal strokes ----
    // Runs the source search of an automatic stroke in the background; the
    // spots land on the edit only while the same photo is still open.
    void startHealSearch(HealSearchJob job);
    // One committed stroke: one snapshot, then the spots appended in one write.
    void appendHealSpots(const std::vector<HealSpot>& spots);
    bool isHealSearching() const { return healSearching_; }

    // ---- Inspector panels (EditorSessionPanels.cpp) ----
    // The active panel persisted as its stored text under
    // "activeInspectorPanel": read at once (unknown text reads as Info),
    // written on every change. Not owned; null stops persisting.
    void setSettings(QSettings* settings);
    bool activePanelHasChanges() const;
    // Reset of the footer: one snapshot, then the panel's part of the edit
    // rewritten. Nothing (false) when the panel has nothing to reset.
    Q_INVOKABLE bool resetActivePanel();
    // The spring the footer's Reset and the curve's reset glide on (the
    // application gives the theme's panel spring). The reset's snapshot is
    // taken at the press; the edit then moves from where it was to the
    // reset frame by frame (InspectorLogic::tween) and ends exactly on it.
    // Without a duration, or while reduceMotion, a reset lands at once. Any
    // other change of the edit made through the session (a slider, undo, a
    // crop button) lands a gliding reset first; a whole new edit (another
    // photo) stops it.
    void setResetSpring(int durationMs, const QEasingCurve& easing);
    bool isResetGliding() const { return resetAnimation_.state() == QAbstractAnimation::Running; }

    QVariantMap lightValues() const;
    // A slider's write; no snapshot (the gesture's start records it). An
    // unknown name or a value that is not finite changes nothing.
    Q_INVOKABLE void setLightValue(const QString& name, double value);
    QVariantList manualCurve() const;
    // The curve editor's writes (points as QPointF); no snapshot.
    Q_INVOKABLE void setManualCurve(const QVariantList& points);
    bool curveModified() const { return editState_.levels.isCurveModified(); }
    // The curve's reset button: one snapshot, the five-point identity curve.
    Q_INVOKABLE bool resetToneCurve();

    QVariantMap effectValues() const;
    Q_INVOKABLE void setEffectValue(const QString& key, double value);

    double healBrushRadius() const { return editState_.healBrushRadius; }
    void setHealBrushRadius(double radius);
    double healOpacity() const { return editState_.healOpacity; }
    void setHealOpacity(double opacity);
    int healStrokeCount() const { return static_cast<int>(editState_.healState.strokeCount()); }
    // Undo Last and Clear All: one snapshot each, nothing without spots.
    Q_INVOKABLE bool undoLastHealStroke();
    Q_INVOKABLE bool clearHealSpots();

    // The Rotate commands; the session performs the turns they announce.
    void setCommands(EditorCommands* commands);

    // Blocks until every background job has finished and delivered; tests.
    void waitForBackgroundWork();

signals:
    void editStateChanged();
    void animationsStopped();
    void viewChanged();
    void displayedViewChanged();
    void reduceMotionChanged();
    void isHandActiveChanged();
    void showOriginalChanged();
    void cropCommittedChanged();
    void activePanelChanged();
    void documentChanged();
    void healPreviewChanged();
    void displayedImageChanged();
    void isHealSearchingChanged();
    void activePanelHasChangesChanged();

private:
    void setView(const ViewTransform& view);
    void setViewEased(const ViewTransform& view);
    void setDisplayedView(const ViewTransform& view);
    void setLevel();
    void rotate(bool clockwise);
    void onEditStateChanged();
    void onDocumentImageChanged();
    void onDocumentURLChanged();
    void onActivePanelChanged();
    void updatePanelHasChanges();
    void persistActivePanel();
    // Applies `change` to a copy of the edit; when it reports a change, one
    // snapshot (if `undoable`) and the copy written.
    bool editWith(bool undoable, const std::function<bool(EditState&)>& change);
    void refreshHealPreview(std::shared_ptr<const Rgba8Image> photo);
    void publishHealPreview(const QUrl& url, std::uint64_t generation, std::shared_ptr<const Rgba8Image> result);
    void applyAutoStraighten(const QUrl& url, const HorizonDetector::Result& result);
    // Eases the straighten angle to `target`'s over 0.3 s; `target` is written
    // exactly at the end. Any other write of the edit stops it where it is.
    void animateStraightenTo(const EditState& target);
    void setHealPreview(std::shared_ptr<const Rgba8Image> image);
    void setHealSearching(bool on);
    // A reset's end: glides there on the reset spring, or writes it at once.
    void glideTo(const EditState& target);
    // A gliding reset jumps to its end.
    void landReset();

    EditState editState_;
    UndoHistory undo_;
    ViewTransform view_;
    bool handActive_ = false;
    bool showOriginal_ = false;
    bool cropCommitted_ = false;
    InspectorPanel activePanel_ = InspectorPanel::info;
    QPointer<QSettings> settings_;
    // The working edit's store.
    FolderEditStore* editStore_ = nullptr;
    std::function<bool(const QUrl&)> saveGate_;
    Queue queue_;
    bool suppressAutoSave_ = false;
    std::uint64_t loadGeneration_ = 0;
    QUrl lastLoadedDocumentURL_;
    // The stored edit the session last loaded or wrote for that photo: a
    // different stored edit came from elsewhere. Compared only when the
    // store tells of a change the session did not make.
    std::optional<PendingEdit> lastStored_;
    bool storingEdit_ = false;
    UndoableState lastUndoable_;
    QMetaObject::Connection storeImageConnection_;
    QMetaObject::Connection storeEditConnection_;
    void onDocumentImageLoaded();
    void onDocumentLoadFailed();
    // The working edit of the photo let go of: emptied, with its history,
    // resets and derived images; nothing is stored for it any more.
    void releasePhotoEdit();
    void onEditStateStored();
    bool lastPanelHasChanges_ = false;

    QPointer<ImageDocument> document_;
    QPointer<EditorCommands> commands_;
    PreviewRenderer renderer_;
    // What the triggers compare against: the values of the last change.
    LevelsState lastLevels_;
    EffectsState lastEffects_;
    std::vector<HealSpot> lastSpots_;
    bool lastShowHealOverlay_ = false;
    QUrl documentURL_;
    QImage documentImage_; // one QImage per decoded photo, so the renderer's cache holds
    // Raised whenever another photo opens: heal searches started before are
    // dropped even when the same file is opened again.
    std::uint64_t documentGeneration_ = 0;

    // The heal preview: the newest request waits in `pending`; one worker at
    // a time takes it, so a newer request supersedes a queued one and at
    // most one full-size copy is in work.
    struct HealRequest {
        std::shared_ptr<const Rgba8Image> photo;
        std::vector<HealSpot> spots;
        QUrl url;
        std::uint64_t generation = 0;
    };
    struct HealQueue {
        std::mutex mutex;
        std::optional<HealRequest> pending;
        bool workerRunning = false;
    };
    std::shared_ptr<HealQueue> healQueue_ = std::make_shared<HealQueue>();
    std::shared_ptr<const Rgba8Image> healPreviewPixels_;
    QImage healPreview_;
    std::uint64_t healGeneration_ = 0;
    bool healSearching_ = false;
    int outstanding_ = 0; // background jobs whose result has not been delivered
    QThreadPool healPreviewPool_;
    QThreadPool workPool_; // auto-straighten and heal searches
    QVariantAnimation straightenAnimation_;
    EditState straightenTarget_;
    bool animationWriting_ = false;
    ViewTransform displayedView_;
    ViewTransform viewEaseFrom_;
    QVariantAnimation viewAnimation_{this}; // objectName "viewEase" (tests set its time)
    QVariantAnimation resetAnimation_{this}; // 0 ... 1 on the reset spring; objectName "resetSpring"
    EditState resetFrom_;
    EditState resetTarget_;
    bool reduceMotion_ = false;
};

} // namespace zarid
