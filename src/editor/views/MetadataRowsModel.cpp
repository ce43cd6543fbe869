/*
 * Feeds the metadata sections of one photo to a list view. A change of URL or save count starts a
 * read on the worker pool, which turns the record into sections and posts them back to the model's
 * own thread. A generation number ties each result to the request that started it, so a late
 * result for an older request is discarded.
 */
#include "editor/views/MetadataRowsModel.hpp"

#include <QVariantMap>

namespace zarid {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

MetadataRowsModel::MetadataRowsModel(QObject* parent)
    : QAbstractListModel(parent), reader_([](const std::filesystem::path& f) { return ImageMetadata::read(f); }) {
    // Two threads let the read for a new photo begin while one slow earlier read is still running.
    pool_.setMaxThreadCount(2);
}

// The tasks capture this, so they must end before the members they lead back to are destroyed.
MetadataRowsModel::~MetadataRowsModel() {
    // Results still queued for this object go with its events.
    pool_.waitForDone();
}

QString MetadataRowsModel::fileName() const { return url_.fileName(); }

void MetadataRowsModel::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    emit urlChanged();
    startRead();
}

void MetadataRowsModel::setSaveCount(qint64 count) {
    if (count == saveCount_) return;
    saveCount_ = count;
    emit saveCountChanged();
    // A fresh panel: the record goes and is read again.
    hasRecord_ = false;
    setSections({});
    startRead();
}

void MetadataRowsModel::startRead() {
    // Counted up before the URL is checked, so switching to a non-local URL also invalidates a
    // read still under way.
    const std::uint64_t generation = ++generation_;
    if (!url_.isLocalFile()) {
        hasRecord_ = false;
        setSections({});
        setLoading(false);
        return;
    }
    setLoading(!hasRecord_);
    const std::filesystem::path file = url_.toLocalFile().toStdString();
    // The task takes its own copies of the path and the reader, so the worker reads no member of
    // the model.
    pool_.start([this, generation, file, reader = reader_] {
        const std::optional<ImageMetadata> record = reader(file);
        std::vector<MetadataSection> sections = metadataSections(record.value_or(ImageMetadata{}));
        // Queued to the model's thread, where generation_ is also changed; that is why it needs no
        // lock.
        QMetaObject::invokeMethod(
            this, [this, generation, s = std::move(sections)]() mutable { publish(generation, std::move(s)); },
            Qt::QueuedConnection);
    });
}

void MetadataRowsModel::publish(std::uint64_t generation, std::vector<MetadataSection> sections) {
    if (generation != generation_) return; // an earlier photo or save
    hasRecord_ = true;
    setSections(std::move(sections));
    setLoading(false);
}

void MetadataRowsModel::setLoading(bool on) {
    if (on == loading_) return;
    loading_ = on;
    emit loadingChanged();
}

void MetadataRowsModel::setSections(std::vector<MetadataSection> sections) {
    // Equal sections skip the reset, which would make the views rebuild their rows.
    if (sections == sections_) return;
    beginResetModel();
    sections_ = std::move(sections);
    endResetModel();
}

int MetadataRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(sections_.size());
}

QVariant MetadataRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(sections_.size())) return {};
    const MetadataSection& s = sections_[size_t(index.row())];
    switch (role) {
    case TitleRole:
        return text(s.title);
    case RowsRole: {
        QVariantList rows;
        for (const MetadataRow& r : s.rows)
            rows.append(QVariantMap{{QStringLiteral("label"), text(r.label)}, {QStringLiteral("value"), text(r.value)}});
        return rows;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MetadataRowsModel::roleNames() const {
    return {{TitleRole, "title"}, {RowsRole, "rows"}};
}

} // namespace zarid
