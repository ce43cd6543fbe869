#pragma once
// The comparison table's state: the compared recipes (the basket's first
// four), the number of columns (3, or 4 with four recipes), the flat list of
// section headers and setting rows with their labels, zebra indices and one
// value per recipe, the authors' avatars, the descriptions, and the row
// under the pointer. Everything is derived again whenever the basket or the
// profile changes.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/views/CompareStore.hpp"

namespace zarid {

class CompareViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model for the comparison table")
    Q_PROPERTY(zarid::CompareStore* compareStore READ compareStore WRITE setCompareStore NOTIFY compareStoreChanged)
    Q_PROPERTY(zarid::CurrentProfileSource* profileSource READ profileSource WRITE setProfileSource NOTIFY
                   profileSourceChanged)
    // [recipeValue], at most four.
    Q_PROPERTY(QVariantList recipes READ recipes NOTIFY tableChanged)
    Q_PROPERTY(int recipeCount READ recipeCount NOTIFY tableChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY tableChanged)
    // [{id, isHeader, title, icon, isSystemImage, label, zebraIndex, values: [text per recipe]}].
    Q_PROPERTY(QVariantList flatItems READ flatItems NOTIFY tableChanged)
    // Per recipe: the avatar to show (the user's own for their recipes).
    Q_PROPERTY(QStringList authorAvatarURLs READ authorAvatarURLs NOTIFY tableChanged)
    // Per recipe: the description trimmed (empty when none).
    Q_PROPERTY(QStringList descriptions READ descriptions NOTIFY tableChanged)
    Q_PROPERTY(QString hoveredRowID READ hoveredRowID NOTIFY hoveredRowIDChanged)

public:
    explicit CompareViewModel(QObject* parent = nullptr);

    CompareStore* compareStore() const { return store_; }
    void setCompareStore(CompareStore* store);
    CurrentProfileSource* profileSource() const { return profiles_; }
    void setProfileSource(CurrentProfileSource* source);

    QVariantList recipes() const;
    int recipeCount() const;
    int columnCount() const { return recipeCount() == 4 ? 4 : 3; }
    QVariantList flatItems() const;
    QStringList authorAvatarURLs() const;
    QStringList descriptions() const;
    const QString& hoveredRowID() const { return hovered_; }

    // The pointer entered a setting row / left it. A leave clears the
    // highlight only while it still names that row, so an enter of the next
    // row that comes before the previous row's leave keeps the next row lit.
    Q_INVOKABLE void rowEntered(const QString& id);
    Q_INVOKABLE void rowExited(const QString& id);

signals:
    void compareStoreChanged();
    void profileSourceChanged();
    void tableChanged();
    void hoveredRowIDChanged();

private:
    std::vector<Recipe> compared() const;

    QPointer<CompareStore> store_;
    QPointer<CurrentProfileSource> profiles_;
    QMetaObject::Connection storeConnection_;
    QMetaObject::Connection profileConnection_;
    QString hovered_;
};

} // namespace zarid
