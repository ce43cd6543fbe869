/*
 * Builds the card preview's texts from plain C++ strings and enums, and wraps the same functions
 * for QML. Each wrapper converts its QString arguments, turns raw names into enums where needed,
 * calls its namesake in RecipeCardPreview and converts the answer back.
 */
#include "recipes/views/RecipeCardPreviewTexts.hpp"

#include "recipes/views/RecipeEditorRules.hpp"

namespace zarid {

namespace RecipeCardPreview {

std::string shownName(std::string_view name) { return name.empty() ? std::string("Untitled") : std::string(name); }

std::string visibilityBadge(std::optional<RecipeVisibility> visibility) {
    // An empty optional equals neither value, so it needs no check of its own and falls through to
    // the empty text, as a draft does.
    if (visibility == RecipeVisibility::published) return "PUBLIC";
    if (visibility == RecipeVisibility::personal) return "PRIVATE";
    return {};
}

std::string summary(std::string_view name, CameraBrand brand, std::string_view author,
                    std::optional<RecipeVisibility> visibility) {
    // An empty name with Ricoh, Ann and personal visibility gives "Untitled, Ricoh, by Ann,
    // Private"; for a draft the text ends after the author.
    std::string text = shownName(name) + ", " + RecipeEditor::brandTitle(brand) + ", by " + std::string(author);
    if (visibility == RecipeVisibility::published) text += ", Public";
    else if (visibility == RecipeVisibility::personal) text += ", Private";
    return text;
}

} // namespace RecipeCardPreview

namespace {
std::optional<RecipeVisibility> visibilityOf(const QString& raw) { return recipeVisibilityFromRaw(raw.toStdString()); }
} // namespace

QString RecipeCardPreviewTexts::shownName(const QString& name) const {
    return QString::fromStdString(RecipeCardPreview::shownName(name.toStdString()));
}

QString RecipeCardPreviewTexts::visibilityBadge(const QString& visibility) const {
    return QString::fromStdString(RecipeCardPreview::visibilityBadge(visibilityOf(visibility)));
}

QString RecipeCardPreviewTexts::summary(const QString& name, const QString& brand, const QString& author,
                                        const QString& visibility) const {
    const CameraBrand b = cameraBrandFromRaw(brand.toStdString()).value_or(CameraBrand::fujifilm);
    return QString::fromStdString(
        RecipeCardPreview::summary(name.toStdString(), b, author.toStdString(), visibilityOf(visibility)));
}

} // namespace zarid
