#pragma once
// The library's filtered listing as a Qt list model. A new listing is
// applied as row removals, insertions and data changes (never a reset when
// the photos that stay keep their order), so a gallery keeps its scroll
// position.
#include <functional>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "library/PhotoItem.hpp"

namespace zarid {

class FilteredPhotoModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        UrlRole = Qt::UserRole + 1, // file URL
        PathRole,
        FileNameRole,
        ActualIndexRole,
        AspectRatioRole,
        RatingRole,
        FlagRole, // "pick", "reject" or ""
        KindRole, // "jpeg", … or ""
        HasPendingEditRole,
        IsEditableRole,
        IsSelectedRole, // in the multi-selection or the selected photo
    };

    explicit FilteredPhotoModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(items_.size()); }

    const std::vector<PhotoItem>& items() const { return items_; }
    // Brings the model to `next` with the fewest signals it can.
    void apply(const std::vector<PhotoItem>& next);

    // Whether a photo (by id) is selected; the model asks it for new rows
    // and when told which photos may have flipped.
    void setSelectionTest(std::function<bool(const std::string&)> test) { selectionTest_ = std::move(test); }
    // Re-reads the selection of the rows given (the photos whose selection
    // may have changed) and signals only the rows that flipped.
    void refreshSelection(const std::vector<int>& rows);
    // Re-reads the selection of every row; signals only the rows that flipped.
    void refreshAllSelection();
    bool isRowSelected(int row) const { return row >= 0 && row < count() && selected_[static_cast<std::size_t>(row)]; }

signals:
    void countChanged();

private:
    void emitChanged(int first, int last);
    bool selectedNow(const PhotoItem& item) const { return selectionTest_ && selectionTest_(item.id); }
    std::vector<PhotoItem> items_;
    std::vector<char> selected_; // one per row
    std::function<bool(const std::string&)> selectionTest_;
};

} // namespace zarid
