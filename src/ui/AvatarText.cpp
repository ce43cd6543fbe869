/*
 * Derives an avatar's texts from a name without keeping state: initials() and
 * defaultAccessibilityLabel() both trim the name first and fall back to a fixed text when nothing
 * is left.
 */
#include "ui/AvatarText.hpp"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace zarid {

namespace {

// A tab is a control character in Unicode, not a space separator, so it needs its own test.
bool isHorizontalSpace(QChar c) {
    if (c == u'\t') return true;
    return c.category() == QChar::Separator_Space;
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count) {
    // Counting grapheme boundaries keeps surrogate pairs and combining marks whole; a text with
    // fewer characters is returned complete.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString AvatarText::trimmedName(const QString& name) {
    qsizetype start = 0, end = name.size();
    while (start < end && isHorizontalSpace(name[start])) ++start;
    while (end > start && isHorizontalSpace(name[end - 1])) --end;
    return name.mid(start, end - start);
}

QString AvatarText::initials(const QString& fallbackName) {
    const QString name = trimmedName(fallbackName);
    if (name.isEmpty()) return QStringLiteral("?");
    // Splits at U+0020 alone: "Ann\tLee" counts as one word and gives "AN", while "Ann  Lee" gives
    // "AL".
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    const QString letters = words.size() >= 2 ? leadingCharacters(words[0], 1) + leadingCharacters(words[1], 1)
                                              : leadingCharacters(name, 2);
    return letters.toUpper();
}

QString AvatarText::defaultAccessibilityLabel(const QString& fallbackName) {
    const QString name = trimmedName(fallbackName);
    return name.isEmpty() ? QStringLiteral("Avatar") : QStringLiteral("Avatar for ") + name;
}

} // namespace zarid
