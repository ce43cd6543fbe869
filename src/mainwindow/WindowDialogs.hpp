#pragma once
// The main window's alerts, dialogs and prompts as QML sees them: the alert
// and dialog layers (DialogHostModel, holding the handlers' DialogState), the
// flags of the confirmation alerts, the view models of the dialogs that have
// one (made while their row shows, dropped when it goes), the dialogs the
// window's other owners show (each holds the keys while up) and the keyboard
// shortcut overlay. The preview's inline rename is no dialog: its field
// holds the keys while it has the focus, as any text field does. GUI thread
// only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

#include "editor/views/ApplyEditsDialogViewModel.hpp"
#include "editor/views/EditedFolderCollisionDialogViewModel.hpp"
#include "library/views/DownloadFromiCloudViewModel.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"
#include "mainwindow/handlers/MainWindowHandlers.hpp"

namespace zarid {

class DownloadRunner;
class SplitRunner;

class WindowDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // The alert and dialog layers (DialogHostModel): which alert and which
    // dialog row show, their texts and buttons.
    Q_PROPERTY(QObject* host READ hostObject CONSTANT)
    // The dialogs' models while their row shows; null otherwise.
    Q_PROPERTY(zarid::ApplyEditsDialogViewModel* applyDialog READ applyDialog NOTIFY modelsChanged)
    Q_PROPERTY(zarid::EditedFolderCollisionDialogViewModel* collisionDialog READ collisionDialog NOTIFY modelsChanged)
    Q_PROPERTY(zarid::SplitRecoveryViewModel* recoveryDialog READ recoveryDialog NOTIFY modelsChanged)
    Q_PROPERTY(zarid::SplitByDateViewModel* splitDialog READ splitDialog NOTIFY modelsChanged)
    Q_PROPERTY(zarid::DownloadFromiCloudViewModel* downloadDialog READ downloadDialog NOTIFY modelsChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert WRITE setShowDeleteAlert NOTIFY changed)
    Q_PROPERTY(bool showResetAlert READ showResetAlert WRITE setShowResetAlert NOTIFY changed)
    Q_PROPERTY(bool showApplyAlert READ showApplyAlert WRITE setShowApplyAlert NOTIFY changed)
    Q_PROPERTY(bool showApplyCompleteAlert READ showApplyCompleteAlert WRITE setShowApplyCompleteAlert NOTIFY changed)
    Q_PROPERTY(QString applyCompleteMessage READ applyCompleteMessage NOTIFY changed)
    Q_PROPERTY(bool showShortcutOverlay READ showShortcutOverlay WRITE setShowShortcutOverlay NOTIFY changed)

public:
    // The dialogs of the window's other owners: each holds the keys while
    // shown (apply collision and error, interrupted apply, new subfolder,
    // split and its recovery, download, delete folder, the export's prompts).
    enum class Dialog { collision, applyError, resume, newSubfolder, subfolderAction, split, splitRecovery, download, deleteFolder,
                        exportPrompt };

    WindowDialogs(mainwindow::MainWindowHandlers& handlers, SplitRunner& splitRunner, DownloadRunner& downloadRunner,
                  QObject* parent = nullptr);

    mainwindow::DialogHostModel& host() const { return handlers_.dialogs(); }
    QObject* hostObject() const { return &handlers_.dialogs(); }
    const mainwindow::DialogState& state() const { return handlers_.dialogs().state(); }
    // True while any alert, dialog, prompt, rename or the overlay is up.
    bool isPresented() const;

    ApplyEditsDialogViewModel* applyDialog() const { return applyDialog_; }
    EditedFolderCollisionDialogViewModel* collisionDialog() const { return collisionDialog_; }
    SplitRecoveryViewModel* recoveryDialog() const { return recoveryDialog_; }
    SplitByDateViewModel* splitDialog() const { return splitDialog_; }
    DownloadFromiCloudViewModel* downloadDialog() const { return downloadDialog_; }

    bool showDeleteAlert() const { return state().showDeleteAlert; }
    void setShowDeleteAlert(bool on);
    bool showNonEditableAlert() const { return state().showNonEditableAlert; }
    bool showResetAlert() const { return state().showResetAlert; }
    void setShowResetAlert(bool on);
    bool showApplyAlert() const { return state().showApplyAlert; }
    void setShowApplyAlert(bool on);
    bool showApplyCompleteAlert() const { return state().showApplyCompleteAlert; }
    void setShowApplyCompleteAlert(bool on);
    const std::optional<mainwindow::ApplyCompletionSummary>& applyCompleteSummary() const {
        return state().applyCompleteSummary;
    }
    QString applyCompleteMessage() const;
    // The result alert of a finished run.
    void showApplyComplete(mainwindow::ApplyCompletionSummary summary);

    bool showShortcutOverlay() const { return showShortcutOverlay_; }
    void setShowShortcutOverlay(bool on);
    Q_INVOKABLE void dismissShortcutOverlay() { setShowShortcutOverlay(false); }

    void setDialogShown(Dialog dialog, bool shown);
    bool dialogShown(Dialog dialog) const;

signals:
    void changed();
    void modelsChanged();

private:
    void setFlag(bool mainwindow::DialogState::*flag, bool on);
    void onHostChanged();
    bool followApplyDialog(const QString& row);
    bool followCollisionDialog(const QString& row);
    bool followRecoveryDialog(const QString& row);
    bool followSplitDialog(const QString& row);
    bool followDownloadDialog(const QString& row);

    mainwindow::MainWindowHandlers& handlers_;
    SplitRunner& splitRunner_;
    DownloadRunner& downloadRunner_;
    ApplyEditsDialogViewModel* applyDialog_ = nullptr;
    EditedFolderCollisionDialogViewModel* collisionDialog_ = nullptr;
    SplitRecoveryViewModel* recoveryDialog_ = nullptr;
    SplitByDateViewModel* splitDialog_ = nullptr;
    DownloadFromiCloudViewModel* downloadDialog_ = nullptr;
    bool showShortcutOverlay_ = false;
    std::uint32_t shown_ = 0; // bits of Dialog
};

} // namespace zarid
