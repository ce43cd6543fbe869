#pragma once
// The state behind the workspace pill of the top bar and its popover: the
// user's camera rows, the "All" and brand rows with their marks, the model
// menu of the marked brand, what each click writes, the pill's label and
// body picture, and the fall-back to all brands for a user without cameras.
// It reads the signed-in profile through a CurrentProfileSource and writes
// only the scope, and only on the user's choices (and the fall-back). The
// recipes view model makes one for each pill with the application's profile.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "backend/Profile.hpp"
#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/views/BrowsingScopeValue.hpp"

namespace zarid {

class CameraSelectorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model for each workspace pill")
    Q_PROPERTY(zarid::BrowsingScopeValue scope READ scope WRITE setScope NOTIFY scopeChanged)

    // Popover: rows of the user's catalogue cameras in profile order:
    // {id, name, selected}.
    Q_PROPERTY(QVariantList cameraRows READ cameraRows NOTIFY rowsChanged)
    Q_PROPERTY(bool hasCameras READ hasCameras NOTIFY rowsChanged)
    Q_PROPERTY(QString addButtonTitle READ addButtonTitle NOTIFY rowsChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY rowsChanged)
    // {brand, name, selected, models: ["All", names…], currentModelIndex}; the
    // index is 0 for no model, -1 for a model id the menu does not hold.
    Q_PROPERTY(QVariantList brandRows READ brandRows NOTIFY rowsChanged)

    // Pill.
    Q_PROPERTY(QString pillText READ pillText NOTIFY rowsChanged)
    // False only for the "—" of a scope that resolves to nothing.
    Q_PROPERTY(bool pillTextTrailing READ pillTextTrailing NOTIFY rowsChanged)
    // The resolved body's picture folder; empty: the camera symbol.
    Q_PROPERTY(QString pictureSlug READ pictureSlug NOTIFY rowsChanged)
    Q_PROPERTY(QString pictureColor READ pictureColor NOTIFY rowsChanged)
    Q_PROPERTY(QString spokenName READ spokenName NOTIFY rowsChanged)

public:
    // Follows `source`'s profile (no profile, no cameras, when null).
    explicit CameraSelectorModel(CurrentProfileSource* source, QObject* parent = nullptr);

    CurrentProfileSource* profileSource() const { return source_; }
    const BrowsingScopeValue& scope() const { return scope_; }
    void setScope(const BrowsingScopeValue& scope);

    QVariantList cameraRows() const;
    bool hasCameras() const;
    QString addButtonTitle() const;
    bool allSelected() const { return scope_.scope().kind() == RecipeBrowsingScope::Kind::allBrands; }
    QVariantList brandRows() const;

    QString pillText() const;
    bool pillTextTrailing() const;
    QString pictureSlug() const;
    QString pictureColor() const;
    QString spokenName() const;

    // What the clicks write.
    Q_INVOKABLE void chooseCamera(const QString& id);
    Q_INVOKABLE void chooseAll();
    Q_INVOKABLE void chooseBrand(const QString& brand);
    // The entry of the brand's model menu: 0 is "All", then the catalogue models.
    Q_INVOKABLE void chooseModel(const QString& brand, int index);
    // The pill came on screen: runs the fall-back check.
    Q_INVOKABLE void appeared();

    // The user has no cameras: no profile, or an empty camera list (known ids or not).
    bool userHasNoCameras() const;
    // The body colour stored for a model id, "black" without one.
    static QString bodyColor(const Profile* profile, const QString& modelID);

signals:
    void scopeChanged();
    void rowsChanged();
    // A choice (or the fall-back) asks the owner of the scope to store this
    // value; the model takes it itself when the owner did not.
    void scopeWritten(const zarid::BrowsingScopeValue& scope);

private:
    void profileChanged();
    void write(RecipeBrowsingScope scope);
    void fallBackIfNoCameras();
    const Profile* profile() const { return profile_ ? &*profile_ : nullptr; }

    QPointer<CurrentProfileSource> source_;
    std::optional<Profile> profile_;
    BrowsingScopeValue scope_;
    std::optional<bool> lastNoCameras_;
};

} // namespace zarid
