#pragma once
// The library's preview panel: the selected file's name, its picture
// (decoded by the PreviewLoader, published only while that file is still
// selected), the video to play when it is a video, its stars and flag, and
// the inline rename that the host starts through `renamingFile`.
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "library/views/PreviewLoader.hpp"

namespace zarid {

class PhotoLibrary;
class PhotoOperations;

class PreviewPanelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedPath READ selectedPath NOTIFY selectionChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY selectionChanged)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY previewChanged)
    Q_PROPERTY(QUrl videoUrl READ videoUrl NOTIFY previewChanged)
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewChanged)
    Q_PROPERTY(bool hasPreviewImage READ hasPreviewImage NOTIFY previewChanged)
    Q_PROPERTY(bool previewLoadFailed READ previewLoadFailed NOTIFY previewChanged)
    Q_PROPERTY(int currentRating READ currentRating NOTIFY ratingChanged)
    Q_PROPERTY(QString currentFlag READ currentFlag NOTIFY ratingChanged)
    // The file under an inline rename (the host's), empty when none runs.
    Q_PROPERTY(QString renamingFile READ renamingFile WRITE setRenamingFile NOTIFY renamingFileChanged)
    Q_PROPERTY(bool isRenamingSelected READ isRenamingSelected NOTIFY renamingFileChanged)
    // False while the panel is off screen: no decode, no player.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    PreviewPanelViewModel(PhotoLibrary& library, PhotoOperations& operations, PreviewLoader::Decoder decoder = {},
                          QObject* parent = nullptr);

    bool hasSelection() const { return !selectedPath_.isEmpty(); }
    QString selectedPath() const { return selectedPath_; }
    QString fileName() const;
    bool isVideo() const { return isVideo_; }
    QUrl videoUrl() const { return isVideo_ ? QUrl::fromLocalFile(selectedPath_) : QUrl(); }
    QImage previewImage() const { return previewImage_; }
    bool hasPreviewImage() const { return !previewImage_.isNull(); }
    bool previewLoadFailed() const { return previewLoadFailed_; }
    int currentRating() const;
    QString currentFlag() const;
    QString renamingFile() const { return renamingFile_; }
    void setRenamingFile(const QString& path);
    bool isRenamingSelected() const;
    bool active() const { return active_; }
    void setActive(bool active);
    PreviewLoader& loader() { return loader_; }

    Q_INVOKABLE void tapStar(int n);
    Q_INVOKABLE void tapFlag(const QString& flag);
    // The rename field's ends. The new stem goes to the file the field was
    // opened on, whatever is selected by then, while that rename is still
    // the pending one.
    Q_INVOKABLE void commitRename(const QString& originalPath, const QString& stem);
    // Also how a pending rename is called off from outside; leaving the
    // folder does it. The field goes, and its loss of focus commits nothing.
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void requestDelete() { emit deleteRequested(); }

signals:
    void selectionChanged();
    void previewChanged();
    void ratingChanged();
    void renamingFileChanged();
    void activeChanged();
    void deleteRequested();

private:
    void selectionMoved();
    void startPreview();
    void loaded(const QString& path, const QImage& image);

    PhotoLibrary& library_;
    PhotoOperations& operations_;
    PreviewLoader loader_;
    QString selectedPath_;
    bool isVideo_ = false;
    QImage previewImage_;
    bool previewLoadFailed_ = false;
    QString renamingFile_;
    bool active_ = true;
};

} // namespace zarid
