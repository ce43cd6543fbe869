#pragma once
// The rows of the split dialog's two lists: the plan's buckets (name and
// detail) and the folders a running split created (name, merged). Rows that
// are added at the end arrive as insertions, so the list keeps its place.
#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace zarid {

class SplitRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the split dialog's view model")

public:
    struct Row {
        QString name;
        QString detail;
        bool merged = false;
        bool operator==(const Row&) const = default;
    };
    enum Roles { NameRole = Qt::UserRole + 1, DetailRole, MergedRole };

    explicit SplitRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    void setRows(std::vector<Row> rows);

private:
    std::vector<Row> rows_;
};

} // namespace zarid
