#pragma once
// Carries a camera job's results from the worker thread to a dialog: the job
// emits, the dialog receives queued on the GUI thread, and a dialog that has
// gone meanwhile simply receives nothing.
#include <QObject>
#include <QString>
#include <memory>

#include "camera/UploadWorkflow.hpp"

Q_DECLARE_METATYPE(zarid::UploadWorkflow::Outcome)

namespace zarid {

class UploadToCameraDialogViewModel;

class UploadToCameraRelay : public QObject {
    Q_OBJECT
public:
    // A relay on the GUI thread, connected to `dialog`, deleted there once the
    // job lets go of it.
    static std::shared_ptr<UploadToCameraRelay> make(UploadToCameraDialogViewModel* dialog);

signals:
    void writing(const QString& label);
    void warning(const QString& label, const QString& reason);
    void uploadFinished(const zarid::UploadWorkflow::Outcome& outcome);
    void probeFinished(bool ok, const QStringList& names, bool setupError, const QString& failure);
};

} // namespace zarid
