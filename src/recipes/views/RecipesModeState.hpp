#pragma once
// The five values of the recipes mode that outlive the recipe browser: the
// navigation path (pages above the browser's root), the compare-view flag,
// the browsing scope, the photo prefill waiting to open an editor and the
// open recipe editor. The window shell owns one; the browser (through
// RecipeBrowserState) and the top bar's back control and workspace pill
// read and write it.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/views/BrowsingScopeValue.hpp"
#include "recipes/views/RecipeBrowserTypes.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

struct Profile;

// A page of the navigation path for QML.
class RecipesNavDestValue {
    Q_GADGET
    QML_VALUE_TYPE(recipesNavDest)
    Q_PROPERTY(Kind kind READ kind)
    // True for an author's page (QML cannot name the value type's enum).
    Q_PROPERTY(bool isAuthor READ isAuthor)
    // The page's recipe (invalid for an author page).
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe)
    // The author's user id (empty for a recipe page).
    Q_PROPERTY(QString authorID READ authorID)

public:
    enum class Kind { Recipe, Author };
    Q_ENUM(Kind)

    RecipesNavDestValue() = default;
    explicit RecipesNavDestValue(RecipesNavDest dest) : dest_(std::move(dest)) {}

    Kind kind() const;
    bool isAuthor() const { return kind() == Kind::Author; }
    RecipeValue recipe() const;
    QString authorID() const;
    const std::optional<RecipesNavDest>& dest() const { return dest_; }
    bool operator==(const RecipesNavDestValue&) const = default;

private:
    std::optional<RecipesNavDest> dest_;
};

class RecipesModeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [recipesNavDest], bottom first.
    Q_PROPERTY(QVariantList navPath READ navPathValues NOTIFY navPathChanged)
    Q_PROPERTY(int navDepth READ navDepth NOTIFY navPathChanged)
    Q_PROPERTY(bool showCompareView READ showCompareView WRITE setShowCompareView NOTIFY showCompareViewChanged)
    // What the top bar's back control counts: the path, plus one while the
    // compare view shows.
    Q_PROPERTY(int backCount READ backCount NOTIFY backCountChanged)
    Q_PROPERTY(zarid::BrowsingScopeValue browsingScope READ browsingScope WRITE setBrowsingScope NOTIFY
                   browsingScopeChanged)
    Q_PROPERTY(bool hasPendingPhotoPrefill READ hasPendingPhotoPrefill NOTIFY pendingPhotoPrefillChanged)
    // The prefill's id, empty without one: the key of the browser's opener.
    Q_PROPERTY(QString pendingPhotoPrefillID READ pendingPhotoPrefillID NOTIFY pendingPhotoPrefillChanged)
    Q_PROPERTY(bool hasEditorSession READ hasEditorSession NOTIFY editorSessionChanged)
    // RecipeEditorSession id ("new", "<recipe id>", "fromPhoto-<id>"); empty
    // without an editor. The editor's presentation is keyed by it.
    Q_PROPERTY(QString editorSessionID READ editorSessionID NOTIFY editorSessionChanged)
    Q_PROPERTY(EditorKind editorSessionKind READ editorSessionKind NOTIFY editorSessionChanged)
    // The recipe of an `edit` session, else invalid.
    Q_PROPERTY(zarid::RecipeValue editorRecipe READ editorRecipe NOTIFY editorSessionChanged)

public:
    enum class EditorKind { None, NewFromPhoto, Edit, New };
    Q_ENUM(EditorKind)

    explicit RecipesModeState(QObject* parent = nullptr);

    const std::vector<RecipesNavDest>& navPath() const { return navPath_; }
    void setNavPath(std::vector<RecipesNavDest> path);
    void push(RecipesNavDest dest);
    QVariantList navPathValues() const;
    int navDepth() const { return static_cast<int>(navPath_.size()); }
    bool showCompareView() const { return showCompareView_; }
    void setShowCompareView(bool shown);
    int backCount() const { return navDepth() + (showCompareView_ ? 1 : 0); }
    const BrowsingScopeValue& browsingScope() const { return scope_; }
    void setBrowsingScope(const BrowsingScopeValue& scope);
    const std::optional<RecipePrefill>& pendingPhotoPrefill() const { return pendingPrefill_; }
    void setPendingPhotoPrefill(std::optional<RecipePrefill> prefill);
    bool hasPendingPhotoPrefill() const { return pendingPrefill_.has_value(); }
    QString pendingPhotoPrefillID() const;
    const std::optional<RecipeEditorSession>& editorSession() const { return editorSession_; }
    void setEditorSession(std::optional<RecipeEditorSession> session);
    bool hasEditorSession() const { return editorSession_.has_value(); }
    QString editorSessionID() const;
    EditorKind editorSessionKind() const;
    RecipeValue editorRecipe() const;

    // The page at a position of the path (invalid past the end).
    Q_INVOKABLE zarid::RecipesNavDestValue navDest(int index) const;
    Q_INVOKABLE void pushRecipe(const zarid::RecipeValue& recipe);
    Q_INVOKABLE void pushAuthor(const QString& userID);
    // The top bar's back action: leaves the compare view when it shows,
    // else removes the last page.
    Q_INVOKABLE void back();
    // Choosing the recipes mode: empty path, no compare view.
    Q_INVOKABLE void enterMode();
    // Opening one recipe from elsewhere: no compare view, the path is that
    // recipe's detail alone.
    Q_INVOKABLE void openRecipeDetail(const zarid::RecipeValue& recipe);
    // The editor was closed.
    Q_INVOKABLE void closeEditor();
    // A new recipe from a photo's settings: queues the prefill (and leaves
    // the compare view); false, and nothing changes, when the photo carries
    // no recipe settings.
    bool createRecipeFromPhoto(const std::filesystem::path& photo, const ImageMetadata& metadata);
    // The editor saved `recipe`: when the browsing scope hides it, the scope
    // moves to the recipe's brand (the user's camera of that brand when
    // there is one), so the saved recipe stays in view. `profile` may be null.
    void recipeEditorDidSave(const Recipe& recipe, const Profile* profile);

signals:
    void navPathChanged();
    void showCompareViewChanged();
    void backCountChanged();
    void browsingScopeChanged();
    void pendingPhotoPrefillChanged();
    void editorSessionChanged();

private:
    std::vector<RecipesNavDest> navPath_;
    bool showCompareView_ = false;
    BrowsingScopeValue scope_;
    std::optional<RecipePrefill> pendingPrefill_;
    std::optional<RecipeEditorSession> editorSession_;
};

} // namespace zarid
