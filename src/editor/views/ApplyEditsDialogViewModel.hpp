#pragma once
// The apply edits dialog's choice: write the pending edits into the export
// folder (preselected, the originals stay) or over the originals. The host
// fills in the count and the export folder, presents the dialog, and on
// `applied` reads `chosenMode()`; on `cancelled` it takes the dialog away.
#include <QObject>

#include "TwoOptionDialogModel.hpp"
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "edit/ApplyMode.hpp"

namespace zarid {

class ApplyEditsDialogViewModel : public zarid::TwoOptionDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window builds the apply edits dialog's model")
    Q_PROPERTY(int pendingCount READ pendingCount WRITE setPendingCount NOTIFY contentChanged)
    Q_PROPERTY(QString exportFolderName READ exportFolderName WRITE setExportFolderName NOTIFY contentChanged)
    Q_PROPERTY(QString exportTargetFolder READ exportTargetFolder WRITE setExportTargetFolder NOTIFY contentChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY contentChanged)

public:
    enum class Mode { exportFolder, overwrite };
    Q_ENUM(Mode)

    explicit ApplyEditsDialogViewModel(QObject* parent = nullptr);

    int pendingCount() const { return pendingCount_; }
    void setPendingCount(int count);
    QString exportFolderName() const { return exportFolderName_; }
    void setExportFolderName(const QString& name);
    QString exportTargetFolder() const { return exportTargetFolder_; }
    void setExportTargetFolder(const QString& path);

    // "1 image", "0 images", "2 images".
    QString countText() const;
    QString accessibilityLabel() const;

    Mode selection() const { return static_cast<Mode>(selectedIndex()); }
    // The mode `apply` hands back: an export into the target folder, or overwrite.
    ApplyMode chosenMode() const;

    // "%lld image" for exactly one, "%lld images" otherwise.
    static QString imageCount(qint64 count);

signals:
    void contentChanged();

private:
    int pendingCount_ = 0;
    QString exportFolderName_;
    QString exportTargetFolder_;
};

} // namespace zarid
