#pragma once
// The recipe editor sheet's state and work: a new recipe lives on a server
// draft from the moment the sheet opens (so photos attach before Save), an
// edited one on its own id. Runs the draft, the name check, Save and Cancel,
// photo uploads, deletions and order writes. Answers that come back for an
// earlier draft, name or brand are dropped by generation tokens; work that
// must outlive the sheet goes to the application's RecipeEditorBackground.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/RecipePhotoValidator.hpp"
#include "recipes/RecipePrefill.hpp"
#include "recipes/views/RecipeEditorFields.hpp"
#include "recipes/views/RecipeEditorRules.hpp"

namespace zarid {

class CurrentProfileSource;
class NetworkReachability;
class RecipeEditorBackground;
class RecipeStore;

// The pause before a name is checked; tests fire it by hand.
class EditorPause {
public:
    virtual ~EditorPause() = default;
    virtual void start(int milliseconds, std::function<void()> fire) = 0; // replaces a running pause
    virtual void stop() = 0;
};
std::unique_ptr<EditorPause> makeTimerPause();

class RecipeEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the recipes host for an editor session")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString recipeDescription READ recipeDescription WRITE setRecipeDescription NOTIFY formChanged)
    Q_PROPERTY(bool isPublic READ isPublic WRITE setPublic NOTIFY formChanged)
    Q_PROPERTY(QString selectedBrand READ selectedBrandText NOTIFY stateChanged)
    Q_PROPERTY(bool canChooseBrand READ canChooseBrand CONSTANT)
    Q_PROPERTY(bool isBootstrapping READ isBootstrapping NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool saveDisabled READ isSaveDisabled NOTIFY stateChanged)
    Q_PROPERTY(bool hasRecipeID READ hasRecipeID NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString nameState READ nameState NOTIFY stateChanged)
    Q_PROPERTY(QStringList photoFilenames READ photoFilenames NOTIFY formChanged)
    Q_PROPERTY(bool isUpdatingPhotos READ isUpdatingPhotos NOTIFY stateChanged)
    Q_PROPERTY(QString pendingSwitchBrand READ pendingSwitchBrandText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList pendingRejections READ pendingRejectionRows NOTIFY rejectionsChanged)
    Q_PROPERTY(QString rejectionsTitle READ rejectionsTitle NOTIFY rejectionsChanged)
    Q_PROPERTY(QString compatibilityText READ compatibilityText NOTIFY formChanged)
    Q_PROPERTY(QVariantList settingRows READ settingRows NOTIFY formChanged)
    Q_PROPERTY(bool isReachable READ isReachable NOTIFY stateChanged)
    Q_PROPERTY(QString authorName READ authorName NOTIFY stateChanged)
    Q_PROPERTY(QString photosHeading READ photosHeading NOTIFY formChanged)
    Q_PROPERTY(QString brandSwitchTitle READ brandSwitchTitle NOTIFY stateChanged)
    // The card preview's inputs besides the name and the author's name.
    Q_PROPERTY(QUrl coverURL READ coverURL NOTIFY previewChanged)
    Q_PROPERTY(QString previewBrand READ previewBrand NOTIFY previewChanged)
    Q_PROPERTY(QUrl authorAvatarURL READ authorAvatarURL NOTIFY previewChanged)
    Q_PROPERTY(int favouriteCount READ favouriteCount CONSTANT)
    Q_PROPERTY(QString visibility READ visibilityText NOTIFY formChanged)

public:
    struct Session {
        enum class Kind { fresh, fromPhoto, edit };
        Kind kind = Kind::fresh;
        std::optional<RecipePrefill> prefill; // fromPhoto
        std::optional<Recipe> recipe;         // edit
    };
    struct Options {
        RecipeStore* store = nullptr;                 // required
        RecipeEditorBackground* background = nullptr; // required
        CurrentProfileSource* profiles = nullptr;     // none: no profile
        NetworkReachability* reachability = nullptr;  // none: always reachable
        QSettings* settings = nullptr;                // none: the application's settings
        QString backendBaseURL;                       // for photo addresses
        std::unique_ptr<EditorPause> pause;           // none: a 300 ms timer
    };

    static constexpr int kNamePauseMilliseconds = 300;
    static constexpr const char* kLastBrandKey = "editor.lastBrand";
    static constexpr const char* kPickerFolderKey = "editor.pickerFolderByRecipe";

    RecipeEditorModel(Session session, Options options, QObject* parent = nullptr);
    ~RecipeEditorModel() override;

    // ---- Lifecycle ----
    // The opening work: load the edited recipe, or create the draft.
    Q_INVOKABLE void bootstrap();
    // Saves; does nothing while Save is disabled (a second click, Return).
    Q_INVOKABLE void save();
    // Closes; a new recipe's draft is deleted. Inert while a save runs.
    Q_INVOKABLE void cancel();
    // The sheet went away: running checks stop changing anything.
    void sheetClosed();
    bool isClosed() const { return closed_; }
    const std::optional<Recipe>& savedRecipe() const { return savedRecipe_; }

    // ---- Form ----
    QString title() const;
    QString name() const { return QString::fromStdString(form_.name); }
    void setName(const QString& name);
    QString recipeDescription() const { return QString::fromStdString(form_.recipeDescription); }
    void setRecipeDescription(const QString& text);
    bool isPublic() const { return form_.visibility == RecipeVisibility::published; }
    void setPublic(bool isPublic);
    const RecipeEditorForm& form() const { return form_; }
    // Changes settings fields (rows write through this).
    void editFields(const std::function<void(RecipeEditorForm&)>& change);
    QString compatibilityText() const;
    // The rows of the brand's sections (Fujifilm while no brand is chosen),
    // each with its control's data and the field's current value.
    QVariantList settingRows() const;
    // A chip menu's pick, a stepper press (direction −1 or +1, clamped),
    // an optional value's "ADD" / clear.
    Q_INVOKABLE void chooseOption(const QString& field, const QString& option);
    Q_INVOKABLE void stepField(const QString& field, int direction);
    Q_INVOKABLE void setOptionalValue(const QString& field, bool present);

    // ---- Brand ----
    std::optional<CameraBrand> selectedBrand() const { return selectedBrand_; }
    QString selectedBrandText() const;
    bool canChooseBrand() const { return session_.kind == Session::Kind::fresh; }
    // A pick on the brand chip: switches at once, or asks first when the
    // switch would lose input (pendingSwitchBrand).
    Q_INVOKABLE void requestBrand(const QString& brand);
    void requestBrand(CameraBrand brand);
    std::optional<CameraBrand> pendingSwitchBrand() const { return pendingSwitchBrand_; }
    QString pendingSwitchBrandText() const;
    Q_INVOKABLE void confirmBrandSwitch();
    Q_INVOKABLE void cancelBrandSwitch();

    // ---- State ----
    bool isBootstrapping() const { return isBootstrapping_; }
    bool isSaving() const { return isSaving_; }
    bool draftSetupFailed() const { return draftSetupFailed_; }
    std::optional<Uuid> draftID() const { return draftID_; }
    std::optional<Uuid> recipeID() const;
    bool hasRecipeID() const { return recipeID().has_value(); }
    QString errorMessage() const { return errorMessage_ ? QString::fromStdString(*errorMessage_) : QString(); }
    bool hasError() const { return errorMessage_.has_value(); }
    const NameAvailability& nameAvailability() const { return nameAvailability_; }
    QString nameState() const;
    RecipeEditor::SaveState saveState() const;
    bool isSaveDisabled() const { return RecipeEditor::isSaveDisabled(saveState()); }
    bool isReachable() const;

    // ---- Photos ----
    QStringList photoFilenames() const;
    QString photosHeading() const;
    Q_INVOKABLE QString photoTileLabel(int index) const;
    Q_INVOKABLE QString removePhotoLabel(int index) const;
    QString authorName() const;
    QString brandSwitchTitle() const;
    bool isUpdatingPhotos() const { return photoOperations_ > 0; }
    // Validates the files against the form as it is now and uploads them;
    // the future ends when the outcome is on the sheet.
    QFuture<void> uploadPhotos(std::vector<QUrl> files);
    Q_INVOKABLE void uploadPhotoURLs(const QList<QUrl>& files);
    Q_INVOKABLE void deletePhoto(const QString& fileName);
    // "Move backward" / "Move forward" / "Set as cover" ask for an index.
    Q_INVOKABLE void movePhoto(const QString& fileName, int index);
    Q_INVOKABLE void startDrag(const QString& fileName);
    // A drop on the tile of `target`; false when nothing moved.
    Q_INVOKABLE bool dropOn(const QString& target);
    const std::vector<RecipePhotoValidator::Rejection>& pendingRejections() const { return pendingRejections_; }
    QVariantList pendingRejectionRows() const;
    QString rejectionsTitle() const;
    Q_INVOKABLE void dismissRejections();
    // The stored file's public address: the backend base with the
    // percent-encoded path set, so a file name cannot reach the query.
    Q_INVOKABLE QUrl publicPhotoURL(const QString& fileName) const;
    static QUrl publicPhotoURL(const QString& baseURL, const Uuid& recipe, const QString& fileName);
    // The first photo at the card's resized address (640 × 960, cover); empty without one.
    QUrl coverURL() const;
    // The chosen brand, or the one last used while none is chosen.
    QString previewBrand() const;
    // The edited recipe's author's avatar, or the current profile's for a new recipe.
    QUrl authorAvatarURL() const;
    int favouriteCount() const;
    QString visibilityText() const;
    // The picker folder remembered for this recipe.
    Q_INVOKABLE QUrl rememberedPickerFolder() const;
    Q_INVOKABLE void rememberPickerFolder(const QUrl& folder);

signals:
    void formChanged();
    void stateChanged();
    void rejectionsChanged();
    // Any input of the card preview may have changed (with formChanged and stateChanged).
    void previewChanged();
    // Once, after a successful save; savedRecipe() is the recipe as built.
    void saved();
    // The sheet should close (saved or cancelled).
    void closeRequested();

private:
    void startDraft(CameraBrand brand);
    void switchBrand(CameraBrand brand);
    void applyPrefill();
    void nameChanged();
    void sendNameCheck(std::uint64_t generation, std::string name);
    void photoWorkStarted();
    void photoWorkEnded();
    void scheduleOrderWrite();
    void setError(std::optional<std::string> message);
    std::optional<std::string> editedAuthor() const;
    std::optional<Profile> profile() const;
    QString lastBrandRaw() const;

    Session session_;
    Options options_;
    RecipeStore& store_;
    RecipeEditorBackground& background_;
    QSettings* settings_;
    std::unique_ptr<QSettings> ownSettings_;

    RecipeEditorForm form_;
    std::optional<CameraBrand> selectedBrand_;
    std::optional<CameraBrand> pendingSwitchBrand_;
    std::optional<Uuid> draftID_;
    bool isBootstrapping_ = true;
    bool draftSetupFailed_ = false;
    bool isSaving_ = false;
    bool closed_ = false;
    bool bootstrapped_ = false;
    std::optional<std::string> errorMessage_;
    NameAvailability nameAvailability_;
    std::vector<RecipePhotoValidator::Rejection> pendingRejections_;
    std::optional<Recipe> savedRecipe_;
    int photoOperations_ = 0; // uploads and deletions of this sheet

    // Generation tokens: an answer applies only while its token is current.
    std::uint64_t draftGeneration_ = 0; // bumped by every brand switch and by closing
    std::uint64_t nameGeneration_ = 0;  // bumped by every name change and by closing
};

} // namespace zarid
