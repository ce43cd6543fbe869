#pragma once
// The share popover's three actions for a recipe's public link. The link
// and the mail are built with QUrl / QUrlQuery encoding, so a recipe name
// holding "&", "?" or line breaks cannot add mail headers or change the link.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class RecipeShareActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RecipeShareActions(QObject* parent = nullptr);

    // "Copy Link": the link as text and as text/uri-list. False for a link
    // that is not http or https.
    Q_INVOKABLE bool copyLink(const QUrl& link) const;
    // "Open in Browser": only http and https links.
    Q_INVOKABLE bool openInBrowser(const QUrl& link) const;
    // "Email": mailto: with the name as the subject and the link as the body.
    Q_INVOKABLE bool email(const QString& recipeName, const QUrl& link) const;
    // The mailto: address email opens; empty for a link that is not http(s).
    Q_INVOKABLE QUrl mailtoURL(const QString& recipeName, const QUrl& link) const;

    static bool isWebLink(const QUrl& link);
};

} // namespace zarid
