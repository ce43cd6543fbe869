#pragma once
// The logic of the inline rename fields: a folder's name in its sidebar row
// (`parentPath` and `originalName` set) or a photo's base name in the
// preview panel (`photoPath` set). The typed name is checked on every
// change with the library's name rules and the reason shown; the field ends
// exactly once, on the first of Return, Escape or loss of focus, with
// `committed` (a trimmed, accepted, changed name) or `cancelled`.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class RenameFieldController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString parentPath READ parentPath WRITE setParentPath NOTIFY inputsChanged)
    Q_PROPERTY(QString originalName READ originalName WRITE setOriginalName NOTIFY inputsChanged)
    Q_PROPERTY(QString photoPath READ photoPath WRITE setPhotoPath NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString validationError READ validationError NOTIFY validationErrorChanged)
    Q_PROPERTY(bool didExit READ didExit NOTIFY didExitChanged)
    // The photo's extension with a leading ".", letter case kept; empty for folders.
    Q_PROPERTY(QString extensionLabel READ extensionLabel NOTIFY inputsChanged)
    // The photo's full file name (its accessible value).
    Q_PROPERTY(QString fileName READ fileName NOTIFY inputsChanged)

public:
    explicit RenameFieldController(QObject* parent = nullptr);

    QString parentPath() const { return parentPath_; }
    void setParentPath(const QString& path);
    QString originalName() const { return originalName_; }
    void setOriginalName(const QString& name);
    QString photoPath() const { return photoPath_; }
    void setPhotoPath(const QString& path);
    QString text() const { return text_; }
    void setText(const QString& text); // each change runs the check
    QString validationError() const { return validationError_; }
    bool didExit() const { return didExit_; }
    QString extensionLabel() const;
    QString fileName() const;

    // The current name the field starts from (the photo's base name).
    QString currentName() const;
    Q_INVOKABLE void check();
    Q_INVOKABLE void submit();    // Return
    Q_INVOKABLE void escape();    // Escape
    Q_INVOKABLE void focusLost(); // the field lost the keyboard focus

signals:
    void inputsChanged();
    void textChanged();
    void validationErrorChanged();
    void didExitChanged();
    void committed(const QString& name);
    void cancelled();

private:
    void commit();
    void setValidationError(const QString& error);
    void exit();
    bool isPhoto() const { return !photoPath_.isEmpty(); }

    QString parentPath_;
    QString originalName_;
    QString photoPath_;
    QString text_;
    QString validationError_;
    bool didExit_ = false;
};

// The name check of the new-subfolder dialog: the trimmed name against the
// library's folder-name rules in `parentPath`; `created` only with a name
// that passes.
class SubfolderNameController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString parentPath READ parentPath WRITE setParentPath NOTIFY parentPathChanged)
    Q_PROPERTY(QString parentName READ parentName NOTIFY parentPathChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString validationError READ validationError NOTIFY validationErrorChanged)

public:
    explicit SubfolderNameController(QObject* parent = nullptr);
    QString parentPath() const { return parentPath_; }
    void setParentPath(const QString& path);
    QString parentName() const;
    QString name() const { return name_; }
    void setName(const QString& name);
    QString validationError() const { return validationError_; }

    Q_INVOKABLE void check();
    Q_INVOKABLE void submit();

signals:
    void parentPathChanged();
    void nameChanged();
    void validationErrorChanged();
    void created(const QString& name);

private:
    QString parentPath_;
    QString name_ = QStringLiteral("Untitled folder");
    QString validationError_;
};

} // namespace zarid
