#pragma once
// Small display texts of the library views, for QML (the singleton
// `LibraryTexts`): no state.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class LibraryTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LibraryTexts(QObject* parent = nullptr) : QObject(parent) {}

    // "mm:ss"; "00:00" for a time that is not a finite, non-negative number.
    Q_INVOKABLE QString formatTime(double seconds) const;
    // "Trips · 2 photos".
    Q_INVOKABLE QString deleteFolderSubtitle(const QString& folderName, qint64 photoCount) const;
    // "1 star", "2 stars" (the filter's star buttons).
    Q_INVOKABLE QString starLabel(int n) const;
    // "3 star rating" (the preview's star buttons).
    Q_INVOKABLE QString starRatingLabel(int n) const;
    // What the rating badge announces: "Picked, 5 stars", "Rejected, 1 star",
    // "3 stars"; empty for an unflagged photo without stars. `flag` is
    // "pick", "reject" or "".
    Q_INVOKABLE QString ratingBadgeLabel(const QString& flag, int rating) const;
};

// The video scrubber's rule: the player's ticks move the position except
// while the user drags; releasing seeks once to where the drag ended.
class VideoScrubController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool isScrubbing READ isScrubbing NOTIFY isScrubbingChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY durationChanged)

public:
    explicit VideoScrubController(QObject* parent = nullptr) : QObject(parent) {}
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }
    void setDuration(double seconds); // a value that is not finite and positive is ignored
    bool isScrubbing() const { return isScrubbing_; }
    double sliderMaximum() const { return duration_ > 0.01 ? duration_ : 0.01; }

    // A position from the player (seconds); ignored while scrubbing.
    Q_INVOKABLE void tick(double seconds);
    // The scrubber's editing flag: true when a drag begins, false when it ends.
    Q_INVOKABLE void editingChanged(bool editing);

signals:
    void currentTimeChanged();
    void durationChanged();
    void isScrubbingChanged();
    // Seek the player to this position (seconds).
    void seekRequested(double seconds);

private:
    double currentTime_ = 0;
    double duration_ = 0;
    bool isScrubbing_ = false;
};

} // namespace zarid
