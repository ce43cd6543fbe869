#pragma once
// Reports, once, when the gallery's first screen is drawn: the first frame
// after every cell visible in `view` shows the picture its request brought
// (or the failed or cloud-only state). One debug-level line in com.zarid.Gallery with the number
// of cells; start-up timing reads it.
// It watches frames only until then.
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class GalleryFirstScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item whose area is the screen (the gallery's clipped content).
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    // How many photos the gallery lists (a shorter listing fills no screen).
    Q_PROPERTY(int photoCount READ photoCount WRITE setPhotoCount NOTIFY photoCountChanged)
    Q_PROPERTY(bool reported READ reported NOTIFY reportedChanged)

public:
    explicit GalleryFirstScreen(QObject* parent = nullptr);

    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    int photoCount() const { return photoCount_; }
    void setPhotoCount(int count);
    bool reported() const { return reported_; }

    // How many thumbnail cells show in `view`'s area, and whether the screen
    // is complete: each of them settled, and the cells reaching the area's
    // bottom unless all `photoCount` photos show. 0 cells is never complete.
    struct Screen {
        int cells = 0;
        bool complete = false;
    };
    static Screen screenOf(QQuickItem* view, int photoCount);

signals:
    void viewChanged();
    void photoCountChanged();
    void reportedChanged();

private:
    void watchWindow(QQuickWindow* window);
    void frameDrawn();

    QPointer<QQuickItem> view_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frames_;
    int photoCount_ = 0;
    bool reported_ = false;
    int pendingCells_ = 0; // complete before the last frame: reported after the next one
};

} // namespace zarid
