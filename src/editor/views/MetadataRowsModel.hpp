#pragma once
// The Info panel's list: the sections of the photo's metadata, read on a
// worker thread. A read is keyed by (file URL, the document's save count):
// a new save count is a fresh panel (sections cleared, `loading` again), a
// new URL under the same save count keeps the previous photo's sections
// until its own read has finished. A read for an earlier key is dropped.
// A file that yields no record shows the bare "Image" section, like an
// empty record.
#include <QAbstractListModel>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "editor/MetadataSections.hpp"

namespace zarid {

class MetadataRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(qint64 saveCount READ saveCount WRITE setSaveCount NOTIFY saveCountChanged)
    // The last path component of the URL: the text shown and the rating key.
    Q_PROPERTY(QString fileName READ fileName NOTIFY urlChanged)
    // No record shown yet and a read is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, RowsRole };
    using Reader = std::function<std::optional<ImageMetadata>(const std::filesystem::path&)>;

    explicit MetadataRowsModel(QObject* parent = nullptr);
    ~MetadataRowsModel() override;

    // For tests: a reader instead of ImageMetadata::read (called on the worker).
    void setReader(Reader reader) { reader_ = std::move(reader); }

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    qint64 saveCount() const { return saveCount_; }
    void setSaveCount(qint64 count);
    QString fileName() const;
    bool loading() const { return loading_; }
    const std::vector<MetadataSection>& sections() const { return sections_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void urlChanged();
    void saveCountChanged();
    void loadingChanged();

private:
    void startRead();
    void publish(std::uint64_t generation, std::vector<MetadataSection> sections);
    void setLoading(bool on);
    void setSections(std::vector<MetadataSection> sections);

    QUrl url_;
    qint64 saveCount_ = 0;
    bool loading_ = false;
    bool hasRecord_ = false;
    std::uint64_t generation_ = 0;
    std::vector<MetadataSection> sections_;
    Reader reader_;
    QThreadPool pool_;
};

} // namespace zarid
