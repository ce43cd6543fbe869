#pragma once
// The camera picker's state and its save: the bodies and colours picked since
// the sheet opened, whether they differ from what it opened with, and the
// write of the ordered list to the profile. Bodies saved before keep their
// places; new ones follow in catalogue order.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>
#include <vector>

#include "backend/services/ProfileService.hpp"

namespace zarid {

class CameraPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the account view model")
    Q_PROPERTY(zarid::ProfileService* profileService READ profileService WRITE setProfileService NOTIFY profileServiceChanged)
    // What the sheet opened with; setting one also resets the picks to it.
    Q_PROPERTY(QStringList initialSelection READ initialSelection WRITE setInitialSelection NOTIFY initialChanged)
    Q_PROPERTY(QVariantMap initialColors READ initialColors WRITE setInitialColors NOTIFY initialChanged)
    Q_PROPERTY(QStringList selected READ selected NOTIFY picksChanged)
    Q_PROPERTY(QVariantMap selectedColors READ selectedColors NOTIFY picksChanged)
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY picksChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged)

public:
    explicit CameraPickerModel(QObject* parent = nullptr);

    ProfileService* profileService() const { return profiles_; }
    void setProfileService(ProfileService* service);
    const QStringList& initialSelection() const { return initialSelection_; }
    void setInitialSelection(const QStringList& ids);
    const QVariantMap& initialColors() const { return initialColors_; }
    void setInitialColors(const QVariantMap& colors);
    const QStringList& selected() const { return selected_; }
    const QVariantMap& selectedColors() const { return selectedColors_; }
    bool hasChanges() const;
    bool canSave() const { return !isSaving_ && hasChanges(); }
    bool isSaving() const { return isSaving_; }
    const QString& saveError() const { return saveError_; }

    // The multi-select's edit: the new picks and colours.
    Q_INVOKABLE void setPicks(const QStringList& selected, const QVariantMap& colors);
    // Writes the ordered list and the colours; `saved` follows a success.
    QFuture<void> saveCameras();
    Q_INVOKABLE void save() { saveCameras(); }

    // The stored ids that are picked, in their stored order, then the picked
    // catalogue bodies not among them in catalogue order; anything else drops.
    static std::vector<std::string> orderedCameras(const std::vector<std::string>& stored, const QStringList& selected);
    // Set and map equality: order plays no part.
    static bool samePicks(const QStringList& a, const QVariantMap& aColors, const QStringList& b,
                          const QVariantMap& bColors);
    static std::map<std::string, std::string> colorMap(const QVariantMap& colors);

signals:
    void profileServiceChanged();
    void initialChanged();
    void picksChanged();
    void stateChanged();
    // After a successful save, with the saved picks; the host closes the sheet.
    void saved(const QStringList& selection);

private:
    void setState(bool saving, const QString& error);

    QPointer<ProfileService> profiles_;
    QStringList initialSelection_;
    QVariantMap initialColors_;
    QStringList selected_;
    QVariantMap selectedColors_;
    bool isSaving_ = false;
    QString saveError_;
};

} // namespace zarid
