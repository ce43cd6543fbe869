#pragma once
// The picture of one camera body from the backend's public "camera-bodies"
// storage: the address from the slug, colour and size, loaded by a
// RemotePictureLoader and decoded (cropped to its visible pixels unless
// `trims` is off) on a worker thread, never the GUI thread. No address, a failed download or an answer
// that is not a usable picture ends in `showsFallback` (the camera symbol)
// with a log line, never an error.
//
// Only the newest address counts: an answer that arrives for an earlier
// address is dropped, so a colour change never ends on the old colour's
// picture. Nothing arrives after the model is gone.
#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/RemotePicture.hpp"

namespace zarid {

class CameraBodyPictureModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The catalogue body's folder; empty: no picture.
    Q_PROPERTY(QString bodySlug READ bodySlug WRITE setBodySlug NOTIFY bodySlugChanged)
    // The body colour id ("black", "silver", …), as stored in a profile.
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    // "sm" or "lg"; anything else gives no address.
    Q_PROPERTY(QString size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool trims READ trims WRITE setTrims NOTIFY trimsChanged)
    // The backend's base address; empty: the process's (defaultBaseURL).
    Q_PROPERTY(QUrl baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)
    Q_PROPERTY(QUrl address READ address NOTIFY addressChanged)
    // None (no address), Loading, Loaded or Failed.
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY statusChanged)
    // No address, or the load failed.
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY statusChanged)

public:
    enum class Status { None, Loading, Loaded, Failed };
    Q_ENUM(Status)

    explicit CameraBodyPictureModel(QObject* parent = nullptr);
    ~CameraBodyPictureModel() override;

    const QString& bodySlug() const { return bodySlug_; }
    void setBodySlug(const QString& slug);
    const QString& color() const { return color_; }
    void setColor(const QString& color);
    const QString& size() const { return size_; }
    void setSize(const QString& size);
    bool trims() const { return trims_; }
    void setTrims(bool trims);
    const QUrl& baseURL() const { return baseURL_; }
    void setBaseURL(const QUrl& url);

    const QUrl& address() const { return address_; }
    Status status() const { return status_; }
    const QImage& picture() const { return picture_; }
    bool showsFallback() const { return status_ == Status::None || status_ == Status::Failed; }

    // The address for these inputs, or nothing.
    static std::optional<QUrl> addressFor(const QUrl& baseURL, const QString& slug, const QString& color,
                                          const QString& size);
    // Decodes data into a picture, cropped when `trims`; nothing (with the log
    // line naming `fileName`) when it is not one. Safe on any thread.
    static std::optional<QImage> decode(const QByteArray& data, bool trims, const QString& fileName);

    // The base address used when a model has none of its own. Until the
    // application sets it: the configured backend (settings and environment).
    static QUrl defaultBaseURL();
    static void setDefaultBaseURL(const QUrl& url);

    void classBegin() override;
    void componentComplete() override;

signals:
    void bodySlugChanged();
    void colorChanged();
    void sizeChanged();
    void trimsChanged();
    void baseURLChanged();
    void addressChanged();
    void statusChanged();

private:
    void inputsChanged();
    void setState(Status status, QImage picture = {});

    QString bodySlug_;
    QString color_;
    QString size_ = QStringLiteral("sm");
    bool trims_ = true;
    QUrl baseURL_;
    QUrl address_;
    Status status_ = Status::None;
    QImage picture_;
    bool constructing_ = false;
    RemotePictureLoader loader_;
};

} // namespace zarid
