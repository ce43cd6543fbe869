#pragma once
// The texts of the recipe card preview the editor shows: the name as shown,
// the visibility badge and the summary a screen reader hears. The singleton
// `RecipeCardPreviewTexts` gives them to QML; no state.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <string_view>

#include "bodies/CameraBrand.hpp"
#include "recipes/RecipeVisibility.hpp"

namespace zarid {

namespace RecipeCardPreview {
// The name as typed, or "Untitled" when it is empty (blanks are kept).
std::string shownName(std::string_view name);
// "PUBLIC" for published, "PRIVATE" for personal; empty for a draft or none.
std::string visibilityBadge(std::optional<RecipeVisibility> visibility);
// "Blue, Ricoh, by Ann, Public": the shown name, the brand's title and the
// author, then "Public" or "Private" when the visibility has a badge.
std::string summary(std::string_view name, CameraBrand brand, std::string_view author,
                    std::optional<RecipeVisibility> visibility);
} // namespace RecipeCardPreview

class RecipeCardPreviewTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RecipeCardPreviewTexts(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString shownName(const QString& name) const;
    // `visibility` is a raw value ("draft", "personal", "published") or empty.
    Q_INVOKABLE QString visibilityBadge(const QString& visibility) const;
    // `brand` is "fujifilm" or "ricoh" (anything else counts as Fujifilm).
    Q_INVOKABLE QString summary(const QString& name, const QString& brand, const QString& author,
                                const QString& visibility) const;
};

} // namespace zarid
