/*
 * Takes one JPEG export at a time from the button press through the file dialog, the question
 * about replacing and the render to the written file. The current step is held in dialogOpen_,
 * pendingReplace_ and exporting_, and begin() refuses a new export while one of them is set.
 * start() copies the inputs on the controller's thread and hands them to a one-thread pool; the
 * outcome comes back through a queued call to finish(), which frees the controller and reports.
 * Failures end in showAlert(), whose message also decides whether the alert is open.
 */
#include "ExportController.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>


#include "TemplateState.hpp"
#include "core/Log.hpp"
#include "edit/PendingEdit.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "templates/ExportFileWriter.hpp"
#include "templates/ExportJpeg.hpp"
#include "templates/ExportNaming.hpp"
#include "templates/engine/TemplateExporter.hpp"

namespace zarid {

namespace {

constexpr const char* kExportControllerCategory = "Export";

// Gives no path for a missing document, an empty URL or one that is not local; begin() passes that
// on to ExportNaming, which then works without a source file.
std::optional<std::filesystem::path> documentFile(const ImageDocument* document) {
    if (!document || document->fileURL().isEmpty() || !document->fileURL().isLocalFile()) return std::nullopt;
    return std::filesystem::path(document->fileURL().toLocalFile().toStdString());
}

QString writeFailure(const std::error_code& ec) {
    if (ec == std::errc::file_exists) return QString::fromUtf8(ExportController::kExists);
    return QString::fromStdString(ec.message());
}

} // namespace

// Empty callbacks are replaced here, so later code calls clock, picturesFolder and editState
// without a test. beforeWrite gets no default and is tested before its call.
ExportController::ExportController(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    pool_.setMaxThreadCount(1);
    if (!options_.clock) options_.clock = [] { return std::time(nullptr); };
    if (!options_.picturesFolder)
        options_.picturesFolder = []() -> std::optional<std::filesystem::path> {
            const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            if (pictures.isEmpty()) return std::nullopt;
            return std::filesystem::path(pictures.toStdString());
        };
    if (!options_.editState) options_.editState = [] { return EditState{}; };
}

// The job holds `this` and posts to it, so the object must outlive the job. A finish() call still
// queued at this point is discarded with the object, and no exportFinished follows.
ExportController::~ExportController() { pool_.waitForDone(); }

// Waiting for the pool alone is not enough: finish() is still queued on this object then, and
// sendPostedEvents delivers it before this returns. Call it on the controller's thread.
void ExportController::waitForIdle() {
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void ExportController::exportTemplate() { begin(Kind::templateCard); }
void ExportController::exportBorderedPhoto() { begin(Kind::borderedPhoto); }

void ExportController::begin(Kind kind) {
    if (exporting_ || dialogOpen_ || pendingReplace_) return;
    const bool hasImage = options_.document && options_.document->hasImage();
    const bool hasOverride = options_.state && !options_.state->slot1Override().isNull();
    // A picture put into slot 1 can stand in for the open photo on a card, but not in the framed
    // photo, which start() feeds from the document's image.
    if (!hasImage && !(kind == Kind::templateCard && hasOverride)) {
        showAlert(QString::fromUtf8(kNoImage));
        return;
    }
    // Kept until start(), since the dialog's answer carries a file but not which export it is for.
    kind_ = kind;
    const auto file = documentFile(options_.document);
    const auto folder = ExportNaming::startFolder(file, options_.picturesFolder());
    dialogFolder_ = folder ? QUrl::fromLocalFile(QString::fromStdString(folder->string())) : QUrl();
    if (kind == Kind::templateCard && options_.state) {
        const TemplateState& s = *options_.state;
        dialogFileName_ = QString::fromStdString(
            ExportNaming::templateFileName(file, s.templateSize(), s.selectedTemplate(), s.selectedCameraColor()));
    } else {
        dialogFileName_ = QString::fromStdString(ExportNaming::borderFileName(file));
    }
    dialogOpen_ = true;
    emit dialogChanged();
}

QUrl ExportController::dialogSelectedFile() const {
    // Without a start folder the URL stays empty, because QDir takes an empty path as the working
    // directory.
    if (dialogFolder_.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(dialogFolder_.toLocalFile()).filePath(dialogFileName_));
}

void ExportController::dialogCancelled() {
    if (!dialogOpen_) return;
    dialogOpen_ = false;
    emit dialogChanged();
}

void ExportController::fileChosen(const QUrl& file) {
    if (!dialogOpen_) return;
    // Cleared before the signal, so a further answer from a dialog that closes in response finds
    // none open and is ignored.
    dialogOpen_ = false;
    emit dialogChanged();
    // Qt's own QML dialog answers a typed name as a bare absolute path (no
    // "file" scheme); the desktops' dialogs answer file URLs.
    QString path;
    if (file.isLocalFile()) path = file.toLocalFile();
    else if (file.scheme().isEmpty() && QDir::isAbsolutePath(file.path())) path = file.path();
    if (path.isEmpty()) {
        // A place this program cannot write to as a file: said, not dropped.
        log::error(kExportControllerCategory, "export: the dialog answered no local file");
        showAlert(writeFailure(std::make_error_code(std::errc::operation_not_supported)));
        return;
    }
    // The extension comes first, so the existence test and the question concern the name that is
    // written: "trip" is looked up as "trip.jpg".
    const auto destination = ExportNaming::withJpegExtension(path.toStdString());
    std::error_code ec;
    // This overload returns false on an error instead of throwing, so a path that cannot be
    // examined goes on to the writer with replace false.
    if (std::filesystem::exists(destination, ec)) {
        pendingReplace_ = destination;
        emit replaceConfirmationChanged();
        return;
    }
    start(destination, false);
}

QString ExportController::replaceTitle() const {
    if (!pendingReplace_) return {};
    return QStringLiteral("“%1” already exists. Do you want to replace it?")
        .arg(QString::fromStdString(pendingReplace_->filename().string()));
}

void ExportController::confirmReplace() {
    if (!pendingReplace_) return;
    // Copied because reset() destroys the stored path before start() needs it.
    const auto destination = *pendingReplace_;
    pendingReplace_.reset();
    emit replaceConfirmationChanged();
    start(destination, true);
}

void ExportController::cancelReplace() {
    if (!pendingReplace_) return;
    pendingReplace_.reset();
    emit replaceConfirmationChanged();
}

void ExportController::dismissAlert() {
    if (alertMessage_.isEmpty()) return;
    alertMessage_.clear();
    emit alertChanged();
}

void ExportController::showAlert(const QString& message) {
    alertMessage_ = message;
    emit alertChanged();
}

void ExportController::setExporting(bool exporting) {
    if (exporting == exporting_) return;
    exporting_ = exporting;
    emit isExportingChanged();
}

void ExportController::start(const std::filesystem::path& destination, bool replace) {
    // Everything the export reads is captured now; the worker sees no later change.
    TemplateExporter::PhotoInput photo;
    // Without an open image `photo` stays as constructed, which begin() lets through for a card
    // with a slot 1 override.
    if (const ImageDocument* doc = options_.document; doc && doc->hasImage()) {
        photo.image = doc->image();
        photo.colorSpace = doc->colorSpace();
        // A document without metadata counts as having its orientation applied.
        photo.orientationApplied = !doc->metadata() || doc->metadata()->orientationApplied;
        if (doc->metadata()) photo.subsampling = doc->metadata()->subsampling;
        const EditState edit = options_.editState();
        photo.hasEdits = edit.hasEdits();
        photo.edit = PendingEdit::from(edit, Date::now());
    }
    const std::string stamp = ExportJpeg::timestamp(options_.clock());
    const Kind kind = kind_;
    std::optional<CardInputs> inputs;
    TemplateCard card;
    TemplateSize size = TemplateSize::post;
    CardImage override;
    BorderState border;
    if (options_.state) {
        inputs = options_.state->cardInputs();
        card = options_.state->selectedCard();
        size = options_.state->templateSize();
        override = options_.state->slot1Override();
        border = options_.state->borderState();
    }
    const auto beforeWrite = options_.beforeWrite;
    // Set before the job is queued and cleared in finish(), so the flag also covers the wait
    // between the end of the job and the handling of its result.
    setExporting(true);
    // Captures by value, as the locals of start() are gone when the job runs.
    pool_.start([=, this] {
        const TemplateExporter::Result result =
            kind == Kind::templateCard
                ? TemplateExporter::card(card, size, inputs.value_or(CardInputs{}), override, photo, stamp)
                : TemplateExporter::framedPhoto(photo, border, stamp);
        QString failure;
        // Points into `result`, which lives until the lambda ends; null when the render gave an
        // error.
        const std::vector<std::uint8_t>* bytes = std::get_if<std::vector<std::uint8_t>>(&result);
        if (const auto* error = std::get_if<TemplateExporter::ExportError>(&result))
            failure = QString::fromUtf8(TemplateExporter::description(*error));
        if (failure.isEmpty() && bytes) {
            if (beforeWrite) beforeWrite(destination);
            if (const auto ec = ExportFileWriter::write(destination, *bytes, replace)) {
                failure = writeFailure(ec);
                log::error(kExportControllerCategory, "export: write failed for " + log::priv(destination.filename().string()) + ": " +
                                          ec.message());
            }
        }
        // The job changes no members itself: the queued call runs finish() on the controller's
        // thread, where the signals are sent and the library and template state are used.
        QMetaObject::invokeMethod(this, [this, destination, failure] { finish(destination, failure); },
                                  Qt::QueuedConnection);
    });
}

void ExportController::finish(const std::filesystem::path& destination, const QString& failure) {
    // Cleared first, so a slot connected to exportFinished can already begin the next export.
    setExporting(false);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(destination.string()));
    if (!failure.isEmpty()) {
        showAlert(failure);
        emit exportFinished(false, url);
        return;
    }
    // The folder the library shows lists the new file; the selection stays.
    if (options_.library && options_.sources) {
        const auto& current = options_.library->currentFolderURL();
        // Compares the spelling of the paths only: /a/./b equals /a/b once normalised, while a
        // symbolic link to the same folder does not match and causes no rescan.
        if (current && current->lexically_normal() == destination.parent_path().lexically_normal())
            options_.sources->scanFolder(*current, options_.library->selectedImageURL());
    }
    if (options_.state) {
        // A newer export replaces the toast and restarts its wait.
        options_.state->setLastSavedExportURL({});
        // The setter ignores an equal URL, so without the clearing above a second export to the
        // same file would send no signal.
        options_.state->setLastSavedExportURL(url);
    }
    emit exportFinished(true, url);
}

} // namespace zarid
