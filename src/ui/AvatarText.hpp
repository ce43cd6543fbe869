#pragma once
// The texts of a round avatar: its initials and its default label for
// assistive technologies, both taken from a display or user name.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class AvatarText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AvatarText(QObject* parent = nullptr) : QObject(parent) {}

    // Two user-perceived characters, upper-cased with full case mapping:
    // the first of the first two space-separated words, or the first two of
    // a single word; "?" for a name without anything but horizontal space.
    Q_INVOKABLE static QString initials(const QString& fallbackName);
    // "Avatar for <name>" with the name trimmed, or "Avatar".
    Q_INVOKABLE static QString defaultAccessibilityLabel(const QString& fallbackName);
    // The name without horizontal space (spaces, tabs, …) at either end;
    // line breaks stay.
    static QString trimmedName(const QString& name);
};

} // namespace zarid
