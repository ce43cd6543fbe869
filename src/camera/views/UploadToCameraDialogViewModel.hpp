/*
 * Declares the state behind an upload dialog: a chosen slot, a name for it, the status and the
 * warnings, exposed to QML as properties. The usual path is probeSlots(), then setSelectedSlot()
 * and setSlotName(), then upload(); the answers come back through the private probeFinished() and
 * uploadFinished(). Properties other than the constant ones share the signal changed, so a change
 * to a member they read has to be followed by it. dismiss() only emits dismissed; the owner does
 * the closing.
 */
#pragma once
// The upload dialog: reads the camera's slot names when it opens, lets the
// user pick a slot and a name, runs the upload on the camera's worker thread
// and shows where it stands. Everything here happens on the GUI thread; the
// camera's answers arrive as queued signals.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <map>
#include <optional>

#include "camera/FujifilmRecipeWriter.hpp"
#include "camera/Sleeper.hpp"
#include "camera/UploadWorkflow.hpp"
#include "camera/services/CameraConnectionStore.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

class UploadToCameraDialogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by UploadToCameraButtonController")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString cameraName READ cameraName NOTIFY changed)
    Q_PROPERTY(int selectedSlot READ selectedSlot WRITE setSelectedSlot NOTIFY changed)
    Q_PROPERTY(QString slotName READ slotName WRITE setSlotName NOTIFY changed)
    Q_PROPERTY(QString slotNameCaption READ slotNameCaption CONSTANT)
    Q_PROPERTY(QStringList slotLabels READ slotLabels NOTIFY changed)
    Q_PROPERTY(bool isProbingSlots READ isProbingSlots NOTIFY changed)
    Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY changed)
    // The status kinds as flags, for QML.
    Q_PROPERTY(bool isWriting READ isWriting NOTIFY changed)
    Q_PROPERTY(bool isDone READ isDone NOTIFY changed)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY changed)
    Q_PROPERTY(bool needsSetup READ needsSetup NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString setupNote READ setupNote NOTIFY changed)
    Q_PROPERTY(int warningCount READ warningCount NOTIFY changed)
    Q_PROPERTY(QString warningCountLine READ warningCountLine NOTIFY changed)
    Q_PROPERTY(QVariantList warnings READ warningList NOTIFY changed)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)
    Q_PROPERTY(bool closeEnabled READ closeEnabled NOTIFY changed)
    Q_PROPERTY(bool scrimDismissible READ scrimDismissible NOTIFY changed)
    Q_PROPERTY(bool isHelpSheetPresented READ isHelpSheetPresented WRITE setHelpSheetPresented NOTIFY changed)

public:
    // Has to list the kinds in the order of UploadStatus::Kind, because statusKind() casts from
    // one to the other.
    enum class StatusKind { idle, writing, done, failed, needsSetup };
    Q_ENUM(StatusKind)

    struct Options {
        Sleeper sleeper = realSleeper();
        std::chrono::milliseconds timeout = PTPSession::kDefaultTimeout;
        std::chrono::milliseconds autoCloseDelay = UploadWorkflow::kAutoCloseDelay;
    };

    // The store is held by reference and must outlive the dialog; the recipe is a private copy.
    UploadToCameraDialogViewModel(CameraConnectionStore& connection, Recipe recipe, Options options,
                                  QObject* parent = nullptr);
    ~UploadToCameraDialogViewModel() override;

    QString title() const { return QStringLiteral("Upload to Camera"); }
    QString accessibilityLabel() const;
    QString subtitle() const;
    QString cameraName() const;
    // 0 stands for no choice, since real slots start at 1.
    int selectedSlot() const { return selectedSlot_.value_or(0); }
    void setSelectedSlot(int slot);
    QString slotName() const { return QString::fromStdString(slotName_); }
    void setSlotName(const QString& text);
    QString slotNameCaption() const;
    QStringList slotLabels() const;
    bool isProbingSlots() const { return isProbingSlots_; }
    const UploadStatus& status() const { return status_; }
    StatusKind statusKind() const { return static_cast<StatusKind>(status_.kind); }
    bool isWriting() const { return status_.kind == UploadStatus::Kind::writing; }
    bool isDone() const { return status_.kind == UploadStatus::Kind::done; }
    bool isFailed() const { return status_.kind == UploadStatus::Kind::failed; }
    bool needsSetup() const { return status_.kind == UploadStatus::Kind::needsSetup; }
    QString statusText() const { return QString::fromStdString(status_.text); }
    QString setupNote() const { return QString::fromStdString(status_.setupNote); }
    int warningCount() const { return status_.warningCount; }
    QString warningCountLine() const;
    const std::vector<FujifilmRecipeWriter::Warning>& warnings() const { return warnings_; }
    QVariantList warningList() const;
    bool canUpload() const;
    bool canRetry() const;
    QString closeTitle() const;
    bool closeEnabled() const;
    // Wider than closeEnabled(), which is also false during setup and after a clean finish; here
    // only writing blocks.
    bool scrimDismissible() const { return status_.kind != UploadStatus::Kind::writing; }
    bool isHelpSheetPresented() const { return isHelpSheetPresented_; }
    void setHelpSheetPresented(bool shown);

    // The text of a slot row: its trimmed name, "(empty)", "(loading…)" or "(unknown)".
    static std::string slotLabel(int slot, const std::map<int, std::string>& names, bool isLoading);

    // When the dialog comes on screen: reads the slot names.
    Q_INVOKABLE void probeSlots();
    Q_INVOKABLE void upload();
    // The setup card's "Try Again": probes again after a refused probe, else uploads.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    // The dialog wants to close.
    void dismissed();

private:
    // The relay's connections call the private setStatus(), probeFinished() and uploadFinished()
    // and append to warnings_.
    friend class UploadToCameraRelay;
    void setStatus(UploadStatus status);
    // names is used only when ok is true. Otherwise setupError decides: true asks for setup, false
    // just logs the failure text.
    void probeFinished(bool ok, const std::map<int, std::string>& names, bool setupError, const QString& failure);
    void uploadFinished(const UploadWorkflow::Outcome& outcome);

    CameraConnectionStore& connection_;
    const Recipe recipe_;
    const Options options_;
    // Empty until the first valid choice; a failed upload does not reset it, so a retry writes to
    // the same slot.
    std::optional<int> selectedSlot_;
    // Always holds sanitized text: the constructor and setSlotName() both pass it through
    // sanitizedSlotName().
    std::string slotName_;
    UploadStatus status_;
    // The plan's warnings first, then those reported during the run; replaced at the next upload.
    std::vector<FujifilmRecipeWriter::Warning> warnings_;
    bool isHelpSheetPresented_ = false;
    // Filled by a successful probe; a slot without an entry has no known name. retry() empties it
    // to probe again.
    std::map<int, std::string> slotNames_;
    // True from the posting of a probe until its answer; canUpload() and canRetry() are false
    // meanwhile.
    bool isProbingSlots_ = false;
    // Started only when an upload ends with no warnings; upload() stops it.
    QTimer autoClose_;
};

} // namespace zarid
