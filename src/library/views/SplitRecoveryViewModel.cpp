/*
 * Holds what the recovery dialog shows about an interrupted split and builds its two texts, the
 * folder's name and the progress line, from values fixed at construction.
 */
#include "SplitRecoveryViewModel.hpp"

namespace zarid {

SplitRecoveryViewModel::SplitRecoveryViewModel(std::filesystem::path folder, SplitProgressJournal::Header header,
                                               std::int64_t alreadyMovedCount, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), header_(std::move(header)), moved_(alreadyMovedCount) {}

QString SplitRecoveryViewModel::folderName() const {
    // A path ending in a separator has an empty filename, so "/photos/trip/" goes through its
    // parent "/photos/trip" to give "trip".
    const auto f = folder_.has_filename() ? folder_ : folder_.parent_path();
    return QString::fromStdString(f.filename().string());
}

QString SplitRecoveryViewModel::progressLineFor(std::int64_t moved, std::int64_t total) {
    return QString::number(moved) + QStringLiteral(" of ") + QString::number(total) +
           QLatin1String(moved == 1 ? " group" : " groups") + QStringLiteral(" already moved.");
}

} // namespace zarid
