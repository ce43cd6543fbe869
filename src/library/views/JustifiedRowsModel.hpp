#pragma once
// The justified layout's rows as a list model over the library's filtered
// photos: each row lists its photos (with everything a cell shows) and its
// height. A new packing (another width, zoom or listing) is applied as row
// data changes, removals and insertions, never a reset, so the view keeps its
// scroll position; a selection change touches only the rows that hold the
// flipped photos.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "library/views/GalleryLayout.hpp"

namespace zarid {

class FilteredPhotoModel;

class JustifiedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the gallery view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIdRole = Qt::UserRole + 1, RowHeightRole, ItemsRole, FirstPositionRole };

    explicit JustifiedRowsModel(FilteredPhotoModel& photos, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // Packs the photos for this width and zoom (a width that is not positive
    // keeps the rows as they are).
    void setGeometry(double width, double zoom);
    // Packs again with the current geometry (the listing changed).
    void repack();

    const std::vector<gallery::JustifiedRow>& rows() const { return rows_; }
    // The row holding listing position `position`, or -1.
    int rowOf(int position) const;

signals:
    void countChanged();
    // The first row's identity changed (another folder or filter).
    void firstRowChanged();

private:
    void apply(std::vector<gallery::JustifiedRow> next);
    void photosChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    FilteredPhotoModel& photos_;
    std::vector<gallery::JustifiedRow> rows_;
    std::vector<std::size_t> rowOf_;
    double width_ = 0;
    double zoom_ = 1;
};

} // namespace zarid
