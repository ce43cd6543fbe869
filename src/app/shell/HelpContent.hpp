#pragma once
// The help window's eight sections (title, icon and text) with the keyboard
// shortcut list, and the shortcut overlay's two columns of groups. Keys are
// spelled as a Linux keyboard names them ("Ctrl+", "Shift+", "Alt+"); the
// texts are shown verbatim. Save and aspect-swap keys are not listed: no
// command is bound to them.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zarid::app {

struct ShortcutRow {
    QString key;
    QString description;
};

struct HelpSection {
    QString id;    // "library", "metadata", … "shortcuts"
    QString title;
    QString icon;  // a symbol name of the icon table
    QString text;  // paragraphs separated by one empty line; empty for "shortcuts"
};

struct ShortcutGroup {
    QString title;
    std::vector<ShortcutRow> rows;
};

const std::vector<HelpSection>& helpSections();
const std::vector<ShortcutRow>& helpShortcuts();
// [0] the left column, [1] the right.
const std::vector<std::vector<ShortcutGroup>>& overlayColumns();

// The same for QML: lists of plain maps.
class HelpContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{id, title, icon, text}]
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // [{key, description}]
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
    // [[{title, rows: [{key, description}]}]]: the left and the right column.
    Q_PROPERTY(QVariantList overlayColumns READ overlayColumnsList CONSTANT)

public:
    explicit HelpContent(QObject* parent = nullptr) : QObject(parent) {}
    QVariantList sections() const;
    QVariantList shortcuts() const;
    QVariantList overlayColumnsList() const;
};

} // namespace zarid::app
