#pragma once
// The two exports of the inspector's Export button: the selected template
// card (2160 pixels wide, sRGB, 4:4:4) and the open photo rendered with its
// edit inside the frame (its own size plus the frame, in its colour space
// with its profile), both JPEG quality 95 with the four export tags.
//
// Flow: export…() checks there is a photo, then asks the view for a file
// (dialogOpen with dialogFolder and dialogFileName); the view's FileDialog
// answers with fileChosen() or dialogCancelled(). ".jpg" is added when the
// name has no JPEG extension; an existing file asks for confirmation
// (replaceConfirmationOpen). The inputs are captured then, and the render,
// encode and write run on a worker while isExporting holds. On success the
// folder the library shows is rescanned (selection kept) and the template
// state's lastSavedExportURL set, which shows the toast; every failure shows
// "Couldn't save export" with its reason and writes nothing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "edit/EditState.hpp"

namespace zarid {

class ImageDocument;
class LibrarySources;
class PhotoLibrary;
class TemplateState;

class ExportController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(QUrl dialogFolder READ dialogFolder NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogFileName READ dialogFileName NOTIFY dialogChanged)
    Q_PROPERTY(QUrl dialogSelectedFile READ dialogSelectedFile NOTIFY dialogChanged)
    Q_PROPERTY(bool replaceConfirmationOpen READ replaceConfirmationOpen NOTIFY replaceConfirmationChanged)
    Q_PROPERTY(QString replaceTitle READ replaceTitle NOTIFY replaceConfirmationChanged)
    Q_PROPERTY(bool alertOpen READ alertOpen NOTIFY alertChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)

public:
    enum class Kind { templateCard, borderedPhoto };

    struct Options {
        ImageDocument* document = nullptr;
        TemplateState* state = nullptr;
        PhotoLibrary* library = nullptr;
        LibrarySources* sources = nullptr;
        // The editor's working edit (untouched when empty).
        std::function<EditState()> editState;
        // The folder to start in without an open file (the Pictures folder when empty).
        std::function<std::optional<std::filesystem::path>()> picturesFolder;
        // The export's time stamp (now when empty).
        std::function<std::time_t()> clock;
        // Called on the worker just before the file is written (tests).
        std::function<void(const std::filesystem::path&)> beforeWrite;
    };

    // The failure texts.
    static constexpr const char* kAlertTitle = "Couldn't save export";
    static constexpr const char* kNoImage = "There's no image loaded to export.";
    static constexpr const char* kNoPhoto = "Couldn't prepare the photo for export.";
    static constexpr const char* kExists = "An item with that name already exists.";

    explicit ExportController(Options options, QObject* parent = nullptr);
    ~ExportController() override;

    Q_INVOKABLE void exportTemplate();
    Q_INVOKABLE void exportBorderedPhoto();
    Q_INVOKABLE void fileChosen(const QUrl& file);
    Q_INVOKABLE void dialogCancelled();
    Q_INVOKABLE void confirmReplace();
    Q_INVOKABLE void cancelReplace();
    Q_INVOKABLE void dismissAlert();

    bool isExporting() const { return exporting_; }
    bool dialogOpen() const { return dialogOpen_; }
    QUrl dialogFolder() const { return dialogFolder_; }
    QString dialogFileName() const { return dialogFileName_; }
    QUrl dialogSelectedFile() const;
    bool replaceConfirmationOpen() const { return pendingReplace_.has_value(); }
    QString replaceTitle() const;
    bool alertOpen() const { return !alertMessage_.isEmpty(); }
    QString alertTitle() const { return QString::fromUtf8(kAlertTitle); }
    QString alertMessage() const { return alertMessage_; }
    // Waits for a running export (tests).
    void waitForIdle();

signals:
    void isExportingChanged();
    void dialogChanged();
    void replaceConfirmationChanged();
    void alertChanged();
    // After every export that ran: whether a file was written.
    void exportFinished(bool written, const QUrl& file);

private:
    void begin(Kind kind);
    void start(const std::filesystem::path& destination, bool replace);
    void finish(const std::filesystem::path& destination, const QString& failure);
    void showAlert(const QString& message);
    void setExporting(bool exporting);

    Options options_;
    Kind kind_ = Kind::templateCard;
    bool dialogOpen_ = false;
    QUrl dialogFolder_;
    QString dialogFileName_;
    std::optional<std::filesystem::path> pendingReplace_;
    QString alertMessage_;
    bool exporting_ = false;
    QThreadPool pool_;
};

} // namespace zarid
