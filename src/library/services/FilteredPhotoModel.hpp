#pragma once
// The library's filtered listing as a Qt list model. A new listing is
// applied as row removals, insertions and data changes (never a reset when
// the photos that stay keep their order), so a gallery keeps its scroll
// position.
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
    };

    explicit FilteredPhotoModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(items_.size()); }

    const std::vector<PhotoItem>& items() const { return items_; }
    // Brings the model to `next` with the fewest signals it can.
    void apply(const std::vector<PhotoItem>& next);

signals:
    void countChanged();

private:
    void emitChanged(int first, int last);
    std::vector<PhotoItem> items_;
};

} // namespace zarid
