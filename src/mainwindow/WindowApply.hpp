#pragma once
// The window's batch apply: the runner and the toolbar's apply bar (its
// "Apply" opens the apply dialog, its stop cancels the run), the count of
// the open folder's pending edits, and what follows a run's end: the result
// alert (after a run that was not stopped), the thumbnails and aspect ratios
// of the rewritten files, and the open photo's edit rebuilt from its file
// when the run overwrote it. GUI thread only.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "apply/BatchApplyRunner.hpp"
#include "editor/views/ApplyBarViewModel.hpp"

namespace zarid {

class EditorSession;
class ImageDocument;
class PhotoLibrary;
class WindowDialogs;

namespace mainwindow {
class ApplyFlow;
class LibraryActions;
} // namespace mainwindow

class WindowApply : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(zarid::BatchApplyRunner* runner READ runner CONSTANT)
    Q_PROPERTY(zarid::ApplyBarViewModel* bar READ bar CONSTANT)
    Q_PROPERTY(int pendingEditCount READ pendingEditCount NOTIFY pendingEditCountChanged)

public:
    struct Services {
        PhotoLibrary* library = nullptr;   // required
        ImageDocument* document = nullptr; // required
        EditorSession* session = nullptr;  // required
        BatchApplyRunner::Options options;
        std::function<bool()> editorShown;       // the editor mode is up
        std::function<void()> thumbnailsChanged; // files were rewritten
    };

    explicit WindowApply(Services services, QObject* parent = nullptr);

    // The apply dialog's flow and the window's dialogs, made over the runner,
    // and the library actions that rebuild the open folder's node after a run.
    void attach(mainwindow::ApplyFlow& flow, WindowDialogs& dialogs, mainwindow::LibraryActions& actions);

    BatchApplyRunner* runner() const { return runner_.get(); }
    ApplyBarViewModel* bar() const { return bar_; }
    int pendingEditCount() const;
    Q_INVOKABLE void requestApply();
    Q_INVOKABLE void stopApply();
    void handleBatchPhaseChange(BatchApplyRunner::Phase from, BatchApplyRunner::Phase to);

signals:
    void pendingEditCountChanged();

private:
    Services services_;
    std::unique_ptr<BatchApplyRunner> runner_;
    ApplyBarViewModel* bar_ = nullptr;
    BatchApplyRunner::Phase lastPhase_ = BatchApplyRunner::Phase::idle;
    mainwindow::ApplyFlow* flow_ = nullptr;
    WindowDialogs* dialogs_ = nullptr;
    mainwindow::LibraryActions* actions_ = nullptr;
};

} // namespace zarid
