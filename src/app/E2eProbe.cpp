/*
 * Turns the running window into a JSON snapshot that tests can poll. A repeating timer calls
 * write, which walks the item tree through collect, reads the library, gallery, editor and alert
 * state from the AppViewModel, and replaces the output file. Each tick builds the whole object
 * anew, so nothing carries over from one snapshot to the next. It all runs in the thread the probe
 * lives in, between other events, and only reads the application's state.
 */
#include "app/E2eProbe.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>

#include "app/AppViewModel.hpp"
#include "editor/InspectorPanel.hpp"
#include "editor/views/EditorCanvasItem.hpp"

namespace zarid {

namespace {

void collect(QQuickItem* item, QJsonObject& out) {
    // Returning here drops the whole subtree, which loses nothing: in Qt Quick a child of an
    // invisible item is invisible too.
    if (!item || !item->isVisible()) return;
    const QString name = item->objectName();
    if (!name.isEmpty() && item->width() > 0 && item->height() > 0) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // With a repeated objectName the first item met, parents before children, keeps the entry.
        if (!out.contains(name)) out.insert(name, QJsonArray{r.x(), r.y(), r.width(), r.height()});
    }
    // The editor canvas's crop rectangle, where its handles are.
    if (auto* canvas = qobject_cast<EditorCanvasItem*>(item); canvas && canvas->showCropChrome()) {
        const Rect c = canvas->layout().cropScreenRect;
        const QRectF r = item->mapRectToScene(QRectF(c.minX(), c.minY(), c.width(), c.height()));
        // Unlike named items, a later canvas showing its crop overwrites an earlier one's entry.
        out.insert(QStringLiteral("cropRect"), QJsonArray{r.x(), r.y(), r.width(), r.height()});
    }
    // Children are visited even when this item has no name or no size, since a plain container may
    // hold named ones.
    for (QQuickItem* child : item->childItems()) collect(child, out);
}

} // namespace

E2eProbe::E2eProbe(QString file, QQuickWindow& window, AppViewModel& app, QObject* parent)
    : QObject(parent), file_(std::move(file)), window_(&window), app_(app) {
    connect(&timer_, &QTimer::timeout, this, &E2eProbe::write);
    timer_.start(150);
}

void E2eProbe::write() {
    // The QPointer turns null once the window is destroyed; the last snapshot then stays on disk.
    if (!window_) return;
    QJsonObject items;
    // Items only once the window is on screen: before that a click at their
    // place lands beside the window, which then never takes the keyboard.
    if (window_->isExposed()) collect(window_->contentItem(), items);
    QJsonObject state;
    PhotoLibrary* library = app_.library();
    state.insert(QStringLiteral("currentFolder"), library->currentFolderPath());
    state.insert(QStringLiteral("imageCount"), library->imageCount());
    state.insert(QStringLiteral("selectedPath"), library->selectedImagePath());
    state.insert(QStringLiteral("selectionCount"), library->selectionCount());
    state.insert(QStringLiteral("isScanning"), library->isScanning());
    state.insert(QStringLiteral("galleryState"), app_.gallery()->state());
    state.insert(QStringLiteral("countText"), app_.gallery()->countText());
    state.insert(QStringLiteral("gridMode"), app_.layoutSettings()->gridMode());
    state.insert(QStringLiteral("sources"), static_cast<int>(library->sources().size()));
    state.insert(QStringLiteral("listSelection"), app_.navigator()->listSelection());
    state.insert(QStringLiteral("renamingFolder"), app_.navigator()->renamingFolder());
    state.insert(QStringLiteral("previewHasImage"), app_.preview()->hasPreviewImage());
    EditorSession* session = app_.session();
    const CropState& crop = session->editState().crop;
    state.insert(QStringLiteral("editorOpen"), app_.editorOpen());
    state.insert(QStringLiteral("editorHasImage"), app_.document().hasImage());
    state.insert(QStringLiteral("editorFile"), app_.document().fileURL().toLocalFile());
    const std::string_view panel = InspectorPanels::rawValue(session->activePanel());
    // A string_view need not end in a null character, so its length is passed along.
    state.insert(QStringLiteral("activePanel"), QString::fromUtf8(panel.data(), qsizetype(panel.size())));
    state.insert(QStringLiteral("crop"), QJsonArray{crop.cropPixels.minX(), crop.cropPixels.minY(),
                                                    crop.cropPixels.width(), crop.cropPixels.height()});
    state.insert(QStringLiteral("rotation90"), static_cast<int>(crop.rotation90));
    state.insert(QStringLiteral("undoCount"), session->undoHistory()->undoCount());
    // The application's alert, else the main window's own alert layer.
    QString alertTitle = app_.alertTitle();
    if (alertTitle.isEmpty())
        if (MainView* view = app_.mainView()) alertTitle = view->handlers().dialogs().alertTitle();
    state.insert(QStringLiteral("alertTitle"), alertTitle);
    // The window has the keyboard (a click in it activates it).
    state.insert(QStringLiteral("windowActive"), window_->isActive());
    // Item rectangles are relative to this origin. With the window at x 200, an item at x 40 and
    // 100 wide has its centre at screen x 200 + 40 + 50 = 290.
    const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
    QJsonObject root{{QStringLiteral("items"), items},
                     {QStringLiteral("state"), state},
                     {QStringLiteral("window"), QJsonArray{origin.x(), origin.y(), window_->width(), window_->height()}}};
    // QSaveFile writes a temporary file and renames it on commit, so a reader finds either the
    // previous snapshot or the new one, not half of one. A failed open just skips this tick.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    out.commit();
}

} // namespace zarid
