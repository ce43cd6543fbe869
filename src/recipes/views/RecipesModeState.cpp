/*
 * Holds the navigation path, compare flag, browsing scope, waiting prefill and editor session, and
 * signals their changes. The larger actions, such as enterMode and openRecipeDetail, go through
 * the setters, which stay silent when nothing changes. backCount is derived from the path and the
 * compare flag, so code that changes either must emit backCountChanged as well.
 */
#include "recipes/views/RecipesModeState.hpp"

#include "backend/Profile.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

RecipesNavDestValue::Kind RecipesNavDestValue::kind() const {
    // A default value without a page also reads as Recipe; its recipe() is then invalid.
    return dest_ && dest_->kind() == RecipesNavDest::Kind::author ? Kind::Author : Kind::Recipe;
}

RecipeValue RecipesNavDestValue::recipe() const {
    if (!dest_ || !dest_->recipeValue()) return {};
    return RecipeValue(*dest_->recipeValue());
}

QString RecipesNavDestValue::authorID() const {
    if (!dest_) return {};
    const auto id = dest_->authorID();
    return id ? uuidText(*id) : QString();
}

RecipesModeState::RecipesModeState(QObject* parent) : QObject(parent) {}

void RecipesModeState::setNavPath(std::vector<RecipesNavDest> path) {
    if (path == navPath_) return;
    navPath_ = std::move(path);
    emit navPathChanged();
    emit backCountChanged();
}

void RecipesModeState::push(RecipesNavDest dest) {
    // Adding a page always changes the path, so no comparison is needed as in setNavPath. Pushing
    // the same page twice gives two entries.
    navPath_.push_back(std::move(dest));
    emit navPathChanged();
    emit backCountChanged();
}

QVariantList RecipesModeState::navPathValues() const {
    QVariantList out;
    for (const auto& dest : navPath_) out.push_back(QVariant::fromValue(RecipesNavDestValue(dest)));
    return out;
}

void RecipesModeState::setShowCompareView(bool shown) {
    if (shown == showCompareView_) return;
    showCompareView_ = shown;
    emit showCompareViewChanged();
    emit backCountChanged();
}

void RecipesModeState::setBrowsingScope(const BrowsingScopeValue& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    emit browsingScopeChanged();
}

void RecipesModeState::setPendingPhotoPrefill(std::optional<RecipePrefill> prefill) {
    // Compared before the move below, while both values are intact. When only one side holds a
    // prefill the first test already fails, so neither empty optional is dereferenced; two empty
    // ones count as the same.
    const bool same = prefill.has_value() == pendingPrefill_.has_value() && (!prefill || *prefill == *pendingPrefill_);
    pendingPrefill_ = std::move(prefill);
    if (!same) emit pendingPhotoPrefillChanged();
}

QString RecipesModeState::pendingPhotoPrefillID() const {
    return pendingPrefill_ ? uuidText(pendingPrefill_->id) : QString();
}

void RecipesModeState::setEditorSession(std::optional<RecipeEditorSession> session) {
    // Read before the assignment: clearing a session that was not there is the only silent case.
    const bool had = editorSession_.has_value();
    editorSession_ = std::move(session);
    // The recipe of an edit session may differ under the same id: told
    // whenever a session is set or cleared.
    if (had || editorSession_) emit editorSessionChanged();
}

QString RecipesModeState::editorSessionID() const {
    return editorSession_ ? QString::fromStdString(editorSession_->id()) : QString();
}

RecipesModeState::EditorKind RecipesModeState::editorSessionKind() const {
    if (!editorSession_) return EditorKind::None;
    switch (editorSession_->kind()) {
    case RecipeEditorSession::Kind::newFromPhoto: return EditorKind::NewFromPhoto;
    case RecipeEditorSession::Kind::edit: return EditorKind::Edit;
    case RecipeEditorSession::Kind::blank: return EditorKind::New;
    }
    return EditorKind::None;
}

RecipeValue RecipesModeState::editorRecipe() const {
    if (!editorSession_ || !editorSession_->recipe()) return {};
    return RecipeValue(*editorSession_->recipe());
}

RecipesNavDestValue RecipesModeState::navDest(int index) const {
    if (index < 0 || index >= navDepth()) return {};
    return RecipesNavDestValue(navPath_[static_cast<std::size_t>(index)]);
}

void RecipesModeState::pushRecipe(const RecipeValue& recipe) {
    if (recipe.isValid()) push(RecipesNavDest::recipe(recipe.recipe()));
}

void RecipesModeState::pushAuthor(const QString& userID) {
    // Text that is empty or no UUID pushes nothing, so the path gets no author page without an id.
    if (const auto id = uuidFromText(userID)) push(RecipesNavDest::author(*id));
}

void RecipesModeState::back() {
    // The compare view counts as the topmost step. With two pages and the compare view shown
    // backCount is 3: the first call hides the view, the next two remove the pages, and a fourth
    // does nothing.
    if (showCompareView_) {
        setShowCompareView(false);
        return;
    }
    if (navPath_.empty()) return;
    navPath_.pop_back();
    emit navPathChanged();
    emit backCountChanged();
}

void RecipesModeState::enterMode() {
    setNavPath({});
    setShowCompareView(false);
}

void RecipesModeState::openRecipeDetail(const RecipeValue& recipe) {
    if (!recipe.isValid()) return;
    setShowCompareView(false);
    setNavPath({RecipesNavDest::recipe(recipe.recipe())});
}

void RecipesModeState::closeEditor() { setEditorSession(std::nullopt); }

bool RecipesModeState::createRecipeFromPhoto(const std::filesystem::path& photo, const ImageMetadata& metadata) {
    auto prefill = RecipePrefill::make(metadata, photo);
    if (!prefill) return false;
    setShowCompareView(false);
    // There is a single slot, so a prefill still waiting is replaced by the new one.
    setPendingPhotoPrefill(std::move(prefill));
    return true;
}

void RecipesModeState::recipeEditorDidSave(const Recipe& recipe, const Profile* profile) {
    // No reason means the scope already shows the recipe, and it is left alone.
    if (!scope_.scope().unavailableReason(recipe, userCameras(profile))) return;
    std::optional<CameraBrand> brand;
    // The stored text is matched exactly, including case. A hidden recipe with "ricoh" moves the
    // scope to the preferred one for that brand; any text other than these two leaves the scope
    // unchanged.
    if (recipe.cameraBrand == "fujifilm") brand = CameraBrand::fujifilm;
    else if (recipe.cameraBrand == "ricoh") brand = CameraBrand::ricoh;
    if (!brand) return;
    setBrowsingScope(RecipeBrowsingScope::preferredScope(*brand, userCameras(profile)));
}

} // namespace zarid
