/*
 * Starts camera jobs on the device's worker and folds their answers back into the status, slot
 * names and warnings that the interface reads. Probe and upload follow one pattern: check on the
 * GUI thread, copy what the job needs, post it, and let it answer through an UploadToCameraRelay.
 * The relay's signals lead to probeFinished() and uploadFinished() on the GUI thread, so the
 * members need no lock. A probe has to end before an upload may start.
 */
#include "UploadToCameraDialogViewModel.hpp"

#include "UploadToCameraRelay.hpp"
#include "camera/FujifilmPTPProperties.hpp"
#include "camera/FujifilmSlotReader.hpp"
#include "camera/UnicodeText.hpp"
#include "core/Log.hpp"
#include "metadata/SpecData.hpp"

namespace zarid {

namespace {
constexpr const char* kUploadToCameraDialogViewModelCategory = "UploadToCameraDialog";
}

// The dialog is the context object of each connection: signals emitted on the worker are queued to
// the dialog's thread, and the connections end with the dialog, so the captured pointer is not
// used after it is gone. Call this on the GUI thread, where the relay then lives.
std::shared_ptr<UploadToCameraRelay> UploadToCameraRelay::make(UploadToCameraDialogViewModel* dialog) {
    // Queued signals copy their arguments through the meta-type system, so the outcome type has to
    // be registered before the first one is sent.
    qRegisterMetaType<zarid::UploadWorkflow::Outcome>();
    auto* relay = new UploadToCameraRelay;
    connect(relay, &UploadToCameraRelay::writing, dialog,
            [dialog](const QString& label) { dialog->setStatus(UploadStatus::writing(label.toStdString())); });
    connect(relay, &UploadToCameraRelay::warning, dialog, [dialog](const QString& label, const QString& reason) {
        dialog->warnings_.push_back({label.toStdString(), reason.toStdString()});
        emit dialog->changed();
    });
    connect(relay, &UploadToCameraRelay::uploadFinished, dialog,
            [dialog](const UploadWorkflow::Outcome& o) { dialog->uploadFinished(o); });
    connect(relay, &UploadToCameraRelay::probeFinished, dialog,
            [dialog](bool ok, const QStringList& names, bool setupError, const QString& failure) {
                std::map<int, std::string> map;
                // The names come flat as number, name, number, name: "1", "Soft", "2", "Mono"
                // becomes {1: Soft, 2: Mono}. The bound i + 1 keeps a number without a name from
                // causing a read past the end.
                for (int i = 0; i + 1 < names.size(); i += 2) map[names[i].toInt()] = names[i + 1].toStdString();
                dialog->probeFinished(ok, map, setupError, failure);
            });
    // The job on the worker may drop the last reference, so the relay is deleted by the event loop
    // of its own thread instead of on the spot.
    return std::shared_ptr<UploadToCameraRelay>(relay, [](UploadToCameraRelay* r) { r->deleteLater(); });
}

UploadToCameraDialogViewModel::UploadToCameraDialogViewModel(CameraConnectionStore& connection, Recipe recipe,
                                                             Options options, QObject* parent)
    : QObject(parent), connection_(connection), recipe_(std::move(recipe)), options_(std::move(options)) {
    slotName_ = FujifilmPTPProperties::sanitizedSlotName(recipe_.name);
    connect(&connection_, &CameraConnectionStore::stateChanged, this, &UploadToCameraDialogViewModel::changed);
    autoClose_.setSingleShot(true);
    autoClose_.setInterval(static_cast<int>(options_.autoCloseDelay.count()));
    connect(&autoClose_, &QTimer::timeout, this, [this] {
        if (status_.kind == UploadStatus::Kind::done) dismiss();
    });
}

UploadToCameraDialogViewModel::~UploadToCameraDialogViewModel() = default;

QString UploadToCameraDialogViewModel::accessibilityLabel() const {
    return QString::fromStdString("Upload to Camera dialog for " + recipe_.name);
}

QString UploadToCameraDialogViewModel::cameraName() const { return connection_.cameraDisplayName(); }

QString UploadToCameraDialogViewModel::subtitle() const {
    const auto& s = connection_.state();
    switch (s.kind) {
    case CameraConnectionStore::StateKind::connecting: return QString::fromStdString("Connecting to " + s.text + "\u2026");
    case CameraConnectionStore::StateKind::ready:
        return QString::fromStdString(recipe_.name + " \u2192 " + (s.camera ? s.camera->displayName : std::string()));
    case CameraConnectionStore::StateKind::disconnected: return QStringLiteral("No camera connected");
    case CameraConnectionStore::StateKind::wrongMode:
    case CameraConnectionStore::StateKind::error: return QString::fromStdString(s.text);
    }
    return {};
}

void UploadToCameraDialogViewModel::setSelectedSlot(int slot) {
    // Slots count from 1; 0, which selectedSlot() returns for no choice, is refused here, so a
    // choice can be changed but not taken back.
    if (slot < 1 || slot > FujifilmSlotReader::kSlotCount || selectedSlot_ == slot) return;
    selectedSlot_ = slot;
    emit changed();
}

void UploadToCameraDialogViewModel::setSlotName(const QString& text) {
    const std::string cleaned = FujifilmPTPProperties::sanitizedSlotName(text.toStdString());
    // Always notify: the field must show the cleaned text even when it equals the old one.
    slotName_ = cleaned;
    emit changed();
}

QString UploadToCameraDialogViewModel::slotNameCaption() const {
    return QStringLiteral("SLOT NAME (%1 CHARS)").arg(SpecData::fujifilmPTP().slotNameMaxLength);
}

std::string UploadToCameraDialogViewModel::slotLabel(int slot, const std::map<int, std::string>& names, bool isLoading) {
    // A name that was read wins over the loading state, and one made of blanks only is trimmed to
    // nothing and shown as "(empty)".
    if (const auto it = names.find(slot); it != names.end()) {
        const std::string t = unicode::trimmed(it->second);
        return t.empty() ? "(empty)" : t;
    }
    return isLoading ? "(loading\u2026)" : "(unknown)";
}

QStringList UploadToCameraDialogViewModel::slotLabels() const {
    QStringList out;
    for (int s = 1; s <= FujifilmSlotReader::kSlotCount; ++s)
        out << QString::fromStdString(slotLabel(s, slotNames_, isProbingSlots_));
    return out;
}

QString UploadToCameraDialogViewModel::warningCountLine() const {
    const int n = status_.warningCount;
    return QString::fromStdString(std::to_string(n) + " field" + (n == 1 ? "" : "s") + " differ from the recipe:");
}

QVariantList UploadToCameraDialogViewModel::warningList() const {
    QVariantList out;
    for (const auto& w : warnings_)
        out << QVariantMap{{"label", QString::fromStdString(w.label)}, {"reason", QString::fromStdString(w.reason)}};
    return out;
}

// needsSetup is not accepted here; upload() lets it through by way of canRetry(). A failed upload
// can be started again directly.
bool UploadToCameraDialogViewModel::canUpload() const {
    // Never while the probe holds the camera.
    return selectedSlot_ && !isProbingSlots_ && connection_.stateKind() == CameraConnectionStore::StateKind::ready &&
           (status_.kind == UploadStatus::Kind::idle || status_.kind == UploadStatus::Kind::failed);
}

bool UploadToCameraDialogViewModel::canRetry() const {
    if (connection_.stateKind() != CameraConnectionStore::StateKind::ready || isProbingSlots_) return false;
    // A refused probe can be repeated before a slot is chosen; any other retry is an upload and
    // needs one.
    if (status_.kind == UploadStatus::Kind::needsSetup && status_.text == UploadWorkflow::kProbeField) return true;
    return selectedSlot_.has_value();
}

QString UploadToCameraDialogViewModel::closeTitle() const {
    return status_.kind == UploadStatus::Kind::done && status_.warningCount > 0 ? QStringLiteral("Done")
                                                                                 : QStringLiteral("Cancel");
}

// Off while writing and during setup. A clean finish closes by itself, so of the finished states
// only one with warnings, which stays open to be read, needs the button.
bool UploadToCameraDialogViewModel::closeEnabled() const {
    switch (status_.kind) {
    case UploadStatus::Kind::writing:
    case UploadStatus::Kind::needsSetup: return false;
    case UploadStatus::Kind::done: return status_.warningCount > 0;
    default: return true;
    }
}

void UploadToCameraDialogViewModel::setHelpSheetPresented(bool shown) {
    if (shown == isHelpSheetPresented_) return;
    isHelpSheetPresented_ = shown;
    emit changed();
}

void UploadToCameraDialogViewModel::setStatus(UploadStatus status) {
    if (status == status_) return;
    status_ = std::move(status);
    emit changed();
}

void UploadToCameraDialogViewModel::dismiss() { emit dismissed(); }

void UploadToCameraDialogViewModel::probeSlots() {
    const auto& device = connection_.connectedDevice();
    if (connection_.stateKind() != CameraConnectionStore::StateKind::ready || !device) return;
    if (!slotNames_.empty() || isProbingSlots_) return;
    // Set before the job is posted, so a second call and canUpload() see it at once. Only
    // probeFinished() clears it, so each way out of the job has to emit that signal, or uploading
    // stays blocked.
    isProbingSlots_ = true;
    emit changed();
    auto relay = UploadToCameraRelay::make(this);
    // The job holds copies and no pointer to the dialog, which may be closed before the job runs;
    // the store's device may also change meanwhile.
    connection_.workerFor(*device).post([relay, factory = connection_.linkFactory(), device = *device,
                                         sleeper = options_.sleeper, timeout = options_.timeout] {
        auto link = factory ? factory(device) : nullptr;
        if (!link) {
            emit relay->probeFinished(false, {}, false, QString::fromUtf8(PTPLinkText::failed));
            return;
        }
        PTPSession session(std::move(link), device.key, timeout);
        QStringList names;
        try {
            session.open();
            for (const auto& info : FujifilmSlotReader::readSlots(session, sleeper))
                names << QString::number(info.slot) << QString::fromStdString(info.name);
            session.close();
            emit relay->probeFinished(true, names, false, {});
        } catch (const PTPSessionError& e) {
            session.close();
            emit relay->probeFinished(false, {}, e.isSetupError(), QString::fromStdString(e.description()));
        } catch (const std::exception& e) {
            session.close();
            emit relay->probeFinished(false, {}, false, QString::fromUtf8(e.what()));
        }
    });
}

// Takes the probe's three endings. On success the names are stored, and the status is cleared only
// if it was the probe's own refusal, so an upload's result is not wiped. A plain failure leaves
// the status alone: the slots read "(unknown)" and an upload is still possible.
void UploadToCameraDialogViewModel::probeFinished(bool ok, const std::map<int, std::string>& names, bool setupError,
                                                  const QString& failure) {
    isProbingSlots_ = false;
    if (ok) {
        slotNames_ = names;
        if (status_.kind == UploadStatus::Kind::needsSetup && status_.text == UploadWorkflow::kProbeField)
            status_ = UploadStatus::idle();
    } else if (setupError) {
        status_ = UploadStatus::needsSetup(UploadWorkflow::kProbeField);
    } else {
        log::error(kUploadToCameraDialogViewModelCategory, "Slot probe failed: " + failure.toStdString());
    }
    emit changed();
}

void UploadToCameraDialogViewModel::upload() {
    if (!canUpload() && !(status_.kind == UploadStatus::Kind::needsSetup && canRetry())) return;
    const auto& device = connection_.connectedDevice();
    // canRetry() is true for a refused probe even with no slot chosen, so the slot is checked
    // before it is dereferenced.
    if (!selectedSlot_ || !device) {
        setStatus(UploadStatus::failed(UploadWorkflow::kNoCameraReason));
        return;
    }
    autoClose_.stop();
    const int slot = *selectedSlot_;
    const auto& camera = connection_.state().camera;
    auto plan = UploadWorkflow::plan(recipe_.settings, {camera ? camera->compatLevel : std::nullopt}, slot, slotName_);
    // Starts the list over with the plan's warnings; those the worker reports later are appended.
    // Two from the plan and one from the run make the 3 that uploadFinished() passes on.
    warnings_ = plan.warnings;
    // A value this body does not take fails the upload here, before the camera is touched.
    if (plan.refused) {
        // Assigned directly: setStatus() sends no signal for an equal status, and the new warnings
        // would then go unnoticed.
        status_ = UploadStatus::failed(plan.refused->reason);
        emit changed();
        return;
    }
    emit changed();
    auto relay = UploadToCameraRelay::make(this);
    connection_.workerFor(*device).post([relay, factory = connection_.linkFactory(), device = *device,
                                         plan = std::move(plan), slot, sleeper = options_.sleeper,
                                         timeout = options_.timeout] {
        auto link = factory ? factory(device) : nullptr;
        if (!link) {
            emit relay->uploadFinished(UploadWorkflow::Failed{PTPLinkText::failed});
            return;
        }
        PTPSession session(std::move(link), device.key, timeout);
        UploadWorkflow::Observer observer{
            [&relay](const std::string& label) { emit relay->writing(QString::fromStdString(label)); },
            [&relay](const FujifilmRecipeWriter::Warning& w) {
                emit relay->warning(QString::fromStdString(w.label), QString::fromStdString(w.reason));
            }};
        const auto outcome = UploadWorkflow::run(session, plan, slot, observer, sleeper);
        // Sent last, on the same thread as the warnings. Queued signals to one receiver keep their
        // order, so warnings_ is complete when uploadFinished() counts it.
        emit relay->uploadFinished(outcome);
    });
}

void UploadToCameraDialogViewModel::uploadFinished(const UploadWorkflow::Outcome& outcome) {
    setStatus(UploadWorkflow::finalStatus(outcome, static_cast<int>(warnings_.size())));
    // Only a clean upload closes by itself; an unverified one has warnings.
    if (status_ == UploadStatus::done(0)) autoClose_.start();
}

void UploadToCameraDialogViewModel::retry() {
    if (!canRetry()) return;
    if (status_.kind == UploadStatus::Kind::needsSetup && status_.text == UploadWorkflow::kProbeField) {
        // probeSlots() returns early while there are any names, so the map is emptied first.
        slotNames_.clear();
        probeSlots();
        return;
    }
    upload();
}

} // namespace zarid
