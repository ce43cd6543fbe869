#pragma once
// A run of consecutive photos of the filtered listing as a list model of its
// own: the photos at positions first … first + count − 1 (as many of them as
// the listing has), with the listing's roles and their `position`. A row of
// the gallery's standard grid shows one. Moving the run (a reused row shows
// other photos) changes the rows it keeps in place, adding or removing only
// at the end, so a view rebinds its cells instead of making them again; a
// change of the listing's data inside the run is passed on for those rows.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "library/services/FilteredPhotoModel.hpp"

namespace zarid {

class PhotoRangeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::FilteredPhotoModel* photos READ photos WRITE setPhotos NOTIFY photosChanged FINAL)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY firstChanged FINAL)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged FINAL)

public:
    // The listing's roles, and this one.
    static constexpr int PositionRole = FilteredPhotoModel::IsSelectedRole + 100;

    explicit PhotoRangeModel(QObject* parent = nullptr);

    FilteredPhotoModel* photos() const { return photos_; }
    void setPhotos(FilteredPhotoModel* photos);
    int first() const { return first_; }
    void setFirst(int first);
    // The photos asked for; rowCount() is fewer where the listing ends.
    int count() const { return count_; }
    void setCount(int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void photosChanged();
    void firstChanged();
    void countChanged();

private:
    // How many rows the run has in the listing as it is now.
    int available() const;
    // Brings the rows shown to the run; `moved` when the photos under the
    // rows that stay may differ.
    void sync(bool moved);
    void sourceChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    QPointer<FilteredPhotoModel> photos_;
    int first_ = 0;
    int count_ = 0;
    int shown_ = 0; // rows the views know of
};

} // namespace zarid
