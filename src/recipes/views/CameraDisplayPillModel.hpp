#pragma once
// The texts of a camera display pill for one catalogue body: the two-line
// pill text, the spoken name, the remove button's label and the picture
// folder. An id the catalogue does not know gives empty texts and no folder.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class CameraDisplayPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString modelID READ modelID WRITE setModelID NOTIFY modelIDChanged)
    Q_PROPERTY(bool known READ known NOTIFY modelIDChanged)
    // "FUJIFILM" a line break and "X100V".
    Q_PROPERTY(QString pillText READ pillText NOTIFY modelIDChanged)
    // "FUJIFILM X100V".
    Q_PROPERTY(QString spokenName READ spokenName NOTIFY modelIDChanged)
    // "Remove FUJIFILM X100V workspace".
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY modelIDChanged)
    Q_PROPERTY(QString bodySlug READ bodySlug NOTIFY modelIDChanged)

public:
    explicit CameraDisplayPillModel(QObject* parent = nullptr);

    const QString& modelID() const { return modelID_; }
    void setModelID(const QString& id);
    bool known() const;
    QString pillText() const;
    QString spokenName() const;
    QString removeLabel() const;
    QString bodySlug() const;

signals:
    void modelIDChanged();

private:
    QString modelID_;
};

} // namespace zarid
