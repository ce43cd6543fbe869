#pragma once
// The logic behind the kit's QML controls, as the singleton `UiKit`: alert
// focus order, selection-tag matching, the title-bar area's window actions
// and the product's legal pages.
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include "ui/TitlebarDoubleClickAction.hpp"



namespace zarid {

class UiKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl termsURL READ termsURL CONSTANT)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)
    Q_PROPERTY(QString siteHost READ siteHost CONSTANT)
    Q_PROPERTY(QUrl feedbackBoardURL READ feedbackBoardURL CONSTANT)
    Q_PROPERTY(QUrl problemReportBoardURL READ problemReportBoardURL CONSTANT)

public:
    explicit UiKit(QObject* parent = nullptr);

    static QUrl termsURL();
    static QUrl privacyURL();
    // The product site's host, shown before a username in profile addresses.
    static QString siteHost();
    // The outside feedback service's pages for ideas and for problem reports.
    static QUrl feedbackBoardURL();
    static QUrl problemReportBoardURL();

    // Alert focus over the buttons' style names ("primary", "secondary", "danger").
    Q_INVOKABLE int alertDefaultFocus(const QStringList& styles) const;
    // The focus after Tab or Shift+Tab; -1 stands for "no button has focus"
    // on input and for "nothing to focus" on output.
    Q_INVOKABLE int alertNextFocus(const QStringList& styles, int current, bool backwards) const;

    // Whether a row tagged `value` is the selection. A selection of optional
    // type (`selectionIsOptional`, unset being undefined or null) finds the row
    // only when the row asked for it with `optionalMatch`.
    Q_INVOKABLE bool tagMatches(const QVariant& value, const QVariant& selection, bool selectionIsOptional,
                                bool optionalMatch) const;

    // Width over height of an icon's artwork, for images sized by their height.
    Q_INVOKABLE double iconAspectRatio(const QString& name) const;

    // Lets the window manager move the window with the pointer.
    Q_INVOKABLE void startWindowMove(QWindow* window) const;
    // The desktop's title-bar double-click action on the window.
    Q_INVOKABLE void titlebarDoubleClick(QWindow* window) const;

    // The desktop's setting, read each time (KDE's kwinrc, GNOME's gsettings);
    // zoom when neither says anything.
    static TitlebarDoubleClickAction desktopDoubleClickAction();
    static void perform(TitlebarDoubleClickAction action, QWindow* window);
};

} // namespace zarid
