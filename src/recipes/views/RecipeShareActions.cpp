/*
 * Copies, opens or mails a recipe's public link. Every action first passes the link through
 * isWebLink, so one without a host or with another scheme is refused before the clipboard or the
 * desktop gets it. email hands the address built by mailtoURL to the desktop; no state is kept
 * between calls.
 */
#include "recipes/views/RecipeShareActions.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrlQuery>

namespace zarid {

RecipeShareActions::RecipeShareActions(QObject* parent) : QObject(parent) {}

bool RecipeShareActions::isWebLink(const QUrl& link) {
    return link.isValid() && !link.host().isEmpty() && (link.scheme() == "https" || link.scheme() == "http");
}

bool RecipeShareActions::copyLink(const QUrl& link) const {
    if (!isWebLink(link)) return false;
    // Allocated only after the link check, so a refused link leaves nothing to free; setMimeData
    // then passes ownership to the clipboard.
    auto* data = new QMimeData;
    data->setText(link.toString(QUrl::FullyEncoded));
    data->setUrls({link});
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool RecipeShareActions::openInBrowser(const QUrl& link) const {
    if (!isWebLink(link)) return false;
    return QDesktopServices::openUrl(link);
}

QUrl RecipeShareActions::mailtoURL(const QString& recipeName, const QUrl& link) const {
    if (!isWebLink(link)) return {};
    QUrlQuery query;
    // Every reserved character of a value is encoded, so "&", "=", "?",
    // "#" or line breaks in a name stay inside the subject.
    auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    query.setQueryItems({{QStringLiteral("subject"), encoded(recipeName)},
                         {QStringLiteral("body"), encoded(link.toString(QUrl::FullyEncoded))}});
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setQuery(query);
    return mail;
}

bool RecipeShareActions::email(const QString& recipeName, const QUrl& link) const {
    const QUrl mail = mailtoURL(recipeName, link);
    // mailtoURL gives an empty URL for a refused link, and the && then keeps the desktop from
    // being called.
    return !mail.isEmpty() && QDesktopServices::openUrl(mail);
}

} // namespace zarid
