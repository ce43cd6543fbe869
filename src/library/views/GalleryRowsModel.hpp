#pragma once
// The gallery's rows as a list model over the library's filtered photos:
// the justified layout's packed rows, or the standard grid's rows of equal
// columns. Each row is a run of listing positions (its first and how many)
// with its height; its cells read their photos from the listing (a
// PhotoRangeModel each row). The views are lists of rows because a list
// view reuses the rows that scroll away, cells and all, where Qt's GridView
// makes every cell that scrolls in anew. A new packing (another width, zoom,
// column count or listing) is applied as row data changes, removals and
// insertions, never a reset, so the view keeps its scroll position; a
// selection change changes no row.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "library/views/GalleryLayout.hpp"

namespace zarid {

class FilteredPhotoModel;

class GalleryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the gallery view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIdRole = Qt::UserRole + 1, RowHeightRole, FirstPositionRole, PhotoCountRole };

    enum class Packing {
        Justified, // rows fill the width at about the target height
        Columns,   // rows of the standard grid's columns; the view sizes them (height and cell widths 0)
    };

    explicit GalleryRowsModel(FilteredPhotoModel& photos, QObject* parent = nullptr);
    GalleryRowsModel(FilteredPhotoModel& photos, Packing packing, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // Justified: packs the photos for this width and zoom (a width that is
    // not positive keeps the rows as they are).
    void setGeometry(double width, double zoom);
    // Columns: packs the photos into rows of `columns` (less than 1 keeps
    // the rows as they are).
    void setColumns(int columns);
    // Packs again with the current geometry (the listing changed).
    void repack();

    const std::vector<gallery::JustifiedRow>& rows() const { return rows_; }
    // The row holding listing position `position`, or -1.
    Q_INVOKABLE int rowOf(int position) const;

signals:
    void countChanged();
    // The first row's identity changed (another folder or filter).
    void firstRowChanged();

private:
    void apply(std::vector<gallery::JustifiedRow> next);
    void photosChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    FilteredPhotoModel& photos_;
    Packing packing_ = Packing::Justified;
    std::vector<gallery::JustifiedRow> rows_;
    std::vector<std::size_t> rowOf_;
    double width_ = 0;
    double zoom_ = 1;
    int columns_ = 0;
};

} // namespace zarid
