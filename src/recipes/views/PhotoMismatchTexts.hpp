#pragma once
// The texts of the dialog that lists photos refused for a recipe.
#include <QVariantList>

#include <string>
#include <vector>

#include "backend/RecipePhotoValidator.hpp"

namespace zarid::PhotoMismatchTexts {

// "1 photo couldn't be added", "3 photos couldn't be added".
std::string title(std::size_t count);
// Why one photo was refused; a settings mismatch gives one line per setting.
std::string reasonText(const RecipePhotoValidator::Failure& failure);
// The brand name in the wrong-brand text: "Fujifilm", "Ricoh", else the text
// capitalised word by word.
std::string brandName(const std::string& recipeBrand);
// The last path component of a file URL or path.
std::string fileName(const std::string& url);
// The dialog's rows, in the order given: {url, fileName, reason} each.
QVariantList rows(const std::vector<RecipePhotoValidator::Rejection>& rejections);

} // namespace zarid::PhotoMismatchTexts
