#pragma once
// The library's layout choices kept in the user's settings: the gallery zoom
// ("thumbnailScale", 0.5 … 2.0, default 1), the layout ("gridMode": "grid"
// or "justified"), and whether the navigator ("showNavigator") and the
// preview panel ("showLibraryPreview") show (both default true). A stored
// value that cannot be read as its type reads as the default.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QSettings;

namespace zarid {

class LibraryLayoutSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(double thumbnailScale READ thumbnailScale WRITE setThumbnailScale NOTIFY thumbnailScaleChanged FINAL)
    Q_PROPERTY(QString gridMode READ gridMode WRITE setGridMode NOTIFY gridModeChanged FINAL)
    Q_PROPERTY(bool showNavigator READ showNavigator WRITE setShowNavigator NOTIFY showNavigatorChanged FINAL)
    Q_PROPERTY(bool showLibraryPreview READ showLibraryPreview WRITE setShowLibraryPreview NOTIFY showLibraryPreviewChanged FINAL)

public:
    // Reads the stored values; writes go back at once. Without settings the
    // application's are used.
    explicit LibraryLayoutSettings(QSettings* settings = nullptr, QObject* parent = nullptr);

    double thumbnailScale() const { return thumbnailScale_; }
    void setThumbnailScale(double scale); // clamped to 0.5 … 2.0
    QString gridMode() const { return gridMode_; }
    void setGridMode(const QString& mode); // other texts are ignored
    bool showNavigator() const { return showNavigator_; }
    void setShowNavigator(bool show);
    bool showLibraryPreview() const { return showLibraryPreview_; }
    void setShowLibraryPreview(bool show);

signals:
    void thumbnailScaleChanged();
    void gridModeChanged();
    void showNavigatorChanged();
    void showLibraryPreviewChanged();

private:
    QSettings& settings() const;
    QSettings* settings_;
    double thumbnailScale_ = 1.0;
    QString gridMode_ = QStringLiteral("grid");
    bool showNavigator_ = true;
    bool showLibraryPreview_ = true;
};

} // namespace zarid
