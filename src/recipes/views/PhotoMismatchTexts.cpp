/*
 * Words the refusal dialog: its title, the reason for each photo, and the rows that carry both
 * file name and reason to QML. rows() calls reasonText() for each rejection, which in turn calls
 * brandName() for a photo of the wrong brand.
 */
#include "recipes/views/PhotoMismatchTexts.hpp"

#include <QUrl>
#include <QVariantMap>

#include "recipes/views/RecipeEditorFields.hpp"

namespace zarid::PhotoMismatchTexts {

std::string title(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " photo" : " photos") + " couldn't be added";
}

std::string brandName(const std::string& recipeBrand) {
    if (recipeBrand == "fujifilm") return "Fujifilm";
    if (recipeBrand == "ricoh") return "Ricoh";
    return RecipeEditor::capitalizedWords(recipeBrand);
}

std::string reasonText(const RecipePhotoValidator::Failure& failure) {
    using Case = RecipePhotoValidator::Failure::Case;
    switch (failure.kind) {
    case Case::unsupportedFormat:
        return "Not a JPEG. Recipes only accept JPEGs straight from a Fujifilm or Ricoh camera.";
    case Case::missingCameraMetadata:
        return "No camera settings in this file. Most editors strip them \u2014 attach the original camera JPEG instead.";
    case Case::wrongBrand:
        // The photo's make is shown as it was passed in; the recipe's brand goes through
        // brandName() first, so "ricoh" reads "Ricoh".
        return "This is a " + failure.photoMake + " photo, but the recipe is for " + brandName(failure.recipeBrand) + ".";
    case Case::settingsMismatch: {
        std::string text;
        for (const auto& m : failure.mismatches) {
            // The break goes between settings, so the text neither starts nor ends with an empty
            // line.
            if (!text.empty()) text += '\n';
            text += m.label + ": recipe " + m.expected + ", photo " + m.actual;
        }
        return text;
    }
    }
    return {};
}

std::string fileName(const std::string& url) {
    std::string_view path = url;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

QVariantList rows(const std::vector<RecipePhotoValidator::Rejection>& rejections) {
    QVariantList out;
    for (const auto& r : rejections) {
        const QString url = QString::fromStdString(r.url);
        out << QVariantMap{{QStringLiteral("url"), url},
                           {QStringLiteral("fileName"), QUrl(url).fileName()},
                           {QStringLiteral("reason"), QString::fromStdString(reasonText(r.failure))}};
    }
    return out;
}

} // namespace zarid::PhotoMismatchTexts
