/*
 * Builds short labels for the library views and keeps a video slider's position apart from the
 * player's while it is dragged. Player ticks and slider writes both end in setCurrentTime, but a
 * tick is dropped during a drag. Ending the drag sends the held position out as a seek request.
 */
#include "library/views/LibraryTexts.hpp"

#include <QStringList>

#include <cmath>

#include "library/views/GalleryRules.hpp"

namespace zarid {

QString LibraryTexts::formatTime(double seconds) const { return QString::fromStdString(gallery::formatTime(seconds)); }

QString LibraryTexts::deleteFolderSubtitle(const QString& folderName, qint64 photoCount) const {
    return QString::fromStdString(gallery::deleteFolderSubtitle(folderName.toStdString(), photoCount));
}

QString LibraryTexts::starLabel(int n) const {
    return QString::number(n) + (n == 1 ? QStringLiteral(" star") : QStringLiteral(" stars"));
}

QString LibraryTexts::starRatingLabel(int n) const { return QString::number(n) + QStringLiteral(" star rating"); }

QString LibraryTexts::ratingBadgeLabel(const QString& flag, int rating) const {
    QStringList parts;
    if (flag == QLatin1String("pick")) parts << QStringLiteral("Picked");
    else if (flag == QLatin1String("reject")) parts << QStringLiteral("Rejected");
    if (rating > 0) parts << starLabel(rating);
    // The comma appears only between two parts: "pick" with 0 gives "Picked", no flag with 3 gives
    // "3 stars".
    return parts.join(QStringLiteral(", "));
}

void VideoScrubController::setCurrentTime(double seconds) {
    // NaN never equals itself, so unreplaced it would pass the next test and signal on each call.
    if (!std::isfinite(seconds)) seconds = 0;
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void VideoScrubController::setDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0 || seconds == duration_) return;
    duration_ = seconds;
    emit durationChanged();
}

void VideoScrubController::tick(double seconds) {
    if (isScrubbing_) return;
    setCurrentTime(std::isfinite(seconds) ? seconds : 0);
}

void VideoScrubController::editingChanged(bool editing) {
    // Emitted while the flag is still set, so a tick arriving from within a directly connected
    // handler cannot overwrite the position.
    if (!editing) emit seekRequested(currentTime_);
    if (editing == isScrubbing_) return;
    isScrubbing_ = editing;
    emit isScrubbingChanged();
}

} // namespace zarid
