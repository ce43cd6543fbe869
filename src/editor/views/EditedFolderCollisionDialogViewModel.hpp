#pragma once
// The choice when the export folder exists already: write into it (merge,
// preselected) or into the next numbered folder beside it. The host passes
// both folders, presents the dialog, and on `applied` reads `chosenFolder()`.
// The model neither creates nor inspects either folder.
#include <QObject>

#include "TwoOptionDialogModel.hpp"
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class EditedFolderCollisionDialogViewModel : public zarid::TwoOptionDialogModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window builds the folder collision dialog's model")
    Q_PROPERTY(QString existingFolder READ existingFolder WRITE setExistingFolder NOTIFY contentChanged)
    Q_PROPERTY(QString nextNumberedFolder READ nextNumberedFolder WRITE setNextNumberedFolder NOTIFY contentChanged)
    Q_PROPERTY(QString existingFolderName READ existingFolderName NOTIFY contentChanged)
    Q_PROPERTY(QString nextFolderName READ nextFolderName NOTIFY contentChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY contentChanged)

public:
    enum class Mode { reuse, newFolder };
    Q_ENUM(Mode)

    explicit EditedFolderCollisionDialogViewModel(QObject* parent = nullptr);

    QString existingFolder() const { return existingFolder_; }
    void setExistingFolder(const QString& path);
    QString nextNumberedFolder() const { return nextNumberedFolder_; }
    void setNextNumberedFolder(const QString& path);
    // The last path components, shown as they are.
    QString existingFolderName() const;
    QString nextFolderName() const;
    QString accessibilityLabel() const;

    Mode selection() const { return static_cast<Mode>(selectedIndex()); }
    // The existing folder for reuse, the numbered one otherwise.
    QString chosenFolder() const;


    static QString lastComponent(const QString& path);

signals:
    void contentChanged();

private:
    QString existingFolder_;
    QString nextNumberedFolder_;
};

} // namespace zarid
