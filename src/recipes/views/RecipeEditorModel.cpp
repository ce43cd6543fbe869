/*
 * Drives one editing session from bootstrap() to a save or cancel. A new recipe first needs a
 * draft from the background object, which gives photos and the save their id; an edited recipe
 * uses its own. Answers for drafts, photos and name checks come back later and are matched against
 * a generation number: draftGeneration_ moves on when the draft is switched, cancelled or saved,
 * nameGeneration_ when the name changes or the sheet closes. closed_ marks the end, after which
 * saves, uploads and brand switches are refused. The rules for names, rows and photo order live in
 * RecipeEditor; this class holds the state and sends the signals.
 */
#include "recipes/views/RecipeEditorModel.hpp"

#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <limits>

#include "backend/Profile.hpp"
#include "backend/RecipePhoto.hpp"
#include "backend/services/CurrentProfileSource.hpp"
#include "backend/services/FutureSupport.hpp"
#include "platform/NetworkReachability.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/PhotoMismatchTexts.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorRows.hpp"
#include "recipes/views/RicohEditorSettings.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

namespace {

// A one-shot pause with a single pending callback: starting it again while it runs replaces the
// callback and begins the wait anew.
class TimerPause : public EditorPause {
public:
    TimerPause() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Moved out before the call, so a callback that itself calls start() or stop() changes
            // fire_ and not the function that is running.
            if (auto fire = std::move(fire_)) fire();
        });
    }
    void start(int milliseconds, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(milliseconds);
    }
    void stop() override {
        timer_.stop();
        // Lets go of whatever the callback captured, not only of the timer.
        fire_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

std::unique_ptr<EditorPause> makeTimerPause() { return std::make_unique<TimerPause>(); }

// The store and the background are required and kept as references, so they must outlive the
// model. Settings, pause, reachability and profiles may be left null.
RecipeEditorModel::RecipeEditorModel(Session session, Options options, QObject* parent)
    : QObject(parent), session_(std::move(session)), options_(std::move(options)), store_(*options_.store),
      background_(*options_.background), settings_(options_.settings) {
    if (!settings_) {
        ownSettings_ = std::make_unique<QSettings>();
        settings_ = ownSettings_.get();
    }
    if (!options_.pause) options_.pause = makeTimerPause();
    // The preview shows form values as well as the brand and the author, so it follows both
    // signals.
    connect(this, &RecipeEditorModel::formChanged, this, &RecipeEditorModel::previewChanged);
    connect(this, &RecipeEditorModel::stateChanged, this, &RecipeEditorModel::previewChanged);
    // Whether saving is possible depends on the connection, so a change there counts as a change
    // of state.
    if (options_.reachability)
        connect(options_.reachability, &NetworkReachability::isReachableChanged, this, &RecipeEditorModel::stateChanged);
    if (options_.profiles)
        connect(options_.profiles, &CurrentProfileSource::currentProfileChanged, this, &RecipeEditorModel::stateChanged);
    // The background also reports writes of other recipes, so the id is compared before the
    // message is shown. The model's id is turned to text with toString() and has to match the
    // signal's spelling exactly.
    connect(&background_, &RecipeEditorBackground::orderWriteFailed, this, [this](const QString& id, const QString& message) {
        if (closed_) return;
        if (const auto mine = recipeID(); mine && text(mine->toString()) == id) setError(message.toStdString());
    });
}

// An edit session is left out since its recipe existed before the sheet. A save still under way
// keeps its draft for the reason given in cancel().
RecipeEditorModel::~RecipeEditorModel() {
    // A sheet dropped without Cancel or Save leaves no draft behind either.
    if (!closed_ && !isSaving_ && session_.kind != Session::Kind::edit && draftID_) background_.discardDraft(*draftID_);
}

// ---- Lifecycle ----

void RecipeEditorModel::bootstrap() {
    // A second call would make a second draft, or load the stored recipe over what was typed.
    if (bootstrapped_ || closed_) return;
    bootstrapped_ = true;
    switch (session_.kind) {
    case Session::Kind::edit: {
        const Recipe& recipe = *session_.recipe;
        selectedBrand_ = RecipeEditor::editedBrand(recipe);
        // The texts and settings show at once; the photo names follow with the store's answer, and
        // isBootstrapping_ is cleared only then.
        RecipeEditor::loadFields(form_, recipe);
        emit formChanged();
        emit stateChanged();
        store::whenDone(store_.unlinkedPhotoFiles(recipe.id), this, [this](store::Outcome<std::vector<std::string>> outcome) {
            // When the listing fails the photo list stays as it was, but bootstrapping still ends
            // so the rest of the recipe can be edited.
            if (outcome.value) form_.photoFilenames = std::move(*outcome.value);
            isBootstrapping_ = false;
            emit formChanged();
            emit stateChanged();
        });
        return;
    }
    case Session::Kind::fromPhoto: {
        const CameraBrand brand = session_.prefill->brand;
        // Remembered so that a later fresh session can start from this brand.
        settings_->setValue(kLastBrandKey, text(std::string(rawValue(brand))));
        startDraft(brand);
        return;
    }
    case Session::Kind::fresh: {
        const auto p = profile();
        // The profile and the last used brand both go into the choice; without a signed-in profile
        // null is passed.
        const CameraBrand brand = RecipeEditor::startingBrand(p ? &*p : nullptr, lastBrandRaw().toStdString());
        settings_->setValue(kLastBrandKey, text(std::string(rawValue(brand))));
        startDraft(brand);
        return;
    }
    }
}

void RecipeEditorModel::startDraft(CameraBrand brand) {
    setError(std::nullopt);
    draftSetupFailed_ = false;
    // Captured by value: the callback compares it with the current number to tell whether this
    // draft is still wanted.
    const auto generation = draftGeneration_;
    background_.createDraft(brand, this, [this, generation, brand](std::optional<Uuid> id, const std::string& error) {
        if (closed_ || generation != draftGeneration_) return false; // cancelled, closed or switched since
        if (!id) {
            // Written directly and not through setError, which would emit before the two flags
            // below have changed.
            errorMessage_ = "Couldn't start a draft: " + error;
            draftSetupFailed_ = true;
            isBootstrapping_ = false;
            emit stateChanged();
            return false;
        }
        draftID_ = *id;
        selectedBrand_ = brand;
        isBootstrapping_ = false;
        emit formChanged(); // the brand's rows and compatibility sentence
        emit stateChanged();
        // Must come after draftID_ and selectedBrand_ are set, because the prefill ends in
        // uploadPhotos, which refuses to run without either.
        if (session_.kind == Session::Kind::fromPhoto) applyPrefill();
        return true;
    });
}

// The fields are filled before the upload, since uploadPhotos checks the photo against the recipe
// the form describes; the other way round it would be checked against the new-recipe values. A
// prefill without settings for its brand still uploads its photo.
void RecipeEditorModel::applyPrefill() {
    const RecipePrefill& prefill = *session_.prefill;
    if (prefill.brand == CameraBrand::ricoh && prefill.ricoh)
        RicohEditor::applyRicohPrefill(form_.ricoh, *prefill.ricoh);
    else if (prefill.brand == CameraBrand::fujifilm && prefill.fujifilm)
        RecipeEditor::applyFujifilmPrefill(form_.fujifilm, *prefill.fujifilm);
    emit formChanged();
    uploadPhotos({QUrl::fromLocalFile(QString::fromStdString(prefill.photoURL.string()))});
}

void RecipeEditorModel::save() {
    if (closed_ || isSaveDisabled()) return;
    isSaving_ = true;
    // Clearing the message also makes sure that a failure below differs from it, so setError emits
    // and the sheet learns that isSaving_ is false again.
    setError(std::nullopt);
    emit stateChanged();
    const auto id = recipeID();
    if (!id) {
        isSaving_ = false;
        setError("Draft not ready yet. Try again in a moment.");
        return;
    }
    if (!selectedBrand_) {
        isSaving_ = false;
        setError("Pick a brand before saving.");
        return;
    }
    // A snapshot of the form: what is typed while the save runs is not in it, and the same copy
    // becomes savedRecipe_.
    Recipe recipe = RecipeEditor::buildRecipe(form_, *selectedBrand_, *id, editedAuthor());
    // An edited recipe is written under its existing id by the in-place call; a draft goes through
    // saveCustom.
    auto future = session_.kind == Session::Kind::edit ? store_.saveCustomInPlace(recipe) : store_.saveCustom(recipe);
    store::whenDone(future, this, [this, recipe](store::Outcome<void> outcome) {
        if (!outcome.ok) {
            isSaving_ = false;
            setError("Save failed: " + outcome.error);
            return;
        }
        // Set before the signals, so that a cancel() or the destructor reached from them does not
        // discard the recipe just saved.
        closed_ = true;
        ++draftGeneration_;
        ++nameGeneration_;
        options_.pause->stop();
        // Has to be in place before saved(), whose handler in the host reads it.
        savedRecipe_ = recipe;
        emit saved();
        emit closeRequested();
        // The host may have dropped this model during closeRequested, but it does so with
        // deleteLater, so the members can still be used here.
        isSaving_ = false;
        emit stateChanged();
    });
}

void RecipeEditorModel::cancel() {
    // A discard racing a save could delete the draft with its photos while
    // the save then writes the recipe again without them.
    if (closed_ || isSaving_) return;
    ++draftGeneration_; // drops the prefill upload and a draft still being made
    if (session_.kind != Session::Kind::edit && draftID_) background_.discardDraft(*draftID_);
    // Setting closed_ also keeps the destructor from discarding the same draft a second time.
    sheetClosed();
    emit closeRequested();
}

void RecipeEditorModel::sheetClosed() {
    closed_ = true;
    // The raised number drops a name check already sent; stopping the pause drops one still
    // waiting.
    ++nameGeneration_;
    options_.pause->stop();
    emit stateChanged();
}

// ---- Form ----

QString RecipeEditorModel::title() const {
    return session_.kind == Session::Kind::edit ? QStringLiteral("Edit Recipe") : QStringLiteral("New Recipe");
}

void RecipeEditorModel::setName(const QString& name) {
    const auto value = name.toStdString();
    // Writing back the same text, as a bound field may do, must not restart the name check.
    if (value == form_.name) return;
    form_.name = value;
    emit formChanged();
    nameChanged();
}

void RecipeEditorModel::setRecipeDescription(const QString& description) {
    const auto value = description.toStdString();
    if (value == form_.recipeDescription) return;
    form_.recipeDescription = value;
    emit formChanged();
}

// Knows only two of the visibilities: a recipe loaded as a draft becomes personal even when
// `isPublic` is false.
void RecipeEditorModel::setPublic(bool isPublic) {
    const auto v = isPublic ? RecipeVisibility::published : RecipeVisibility::personal;
    if (v == form_.visibility) return;
    form_.visibility = v;
    emit formChanged();
}

// For changes that touch several fields at once. The name is compared before and after, so the
// availability check restarts only if `change` altered it.
void RecipeEditorModel::editFields(const std::function<void(RecipeEditorForm&)>& change) {
    const auto name = form_.name;
    change(form_);
    emit formChanged();
    if (form_.name != name) nameChanged();
    emit stateChanged();
}

QString RecipeEditorModel::compatibilityText() const {
    return text(RecipeEditor::compatibilityText(form_, selectedBrand_));
}

// Turns the brand's row table and the form's current values into maps for the view. Until a brand
// is set the Fujifilm rows are used. The Ricoh table is built from the form, so its rows can
// change with the settings.
QVariantList RecipeEditorModel::settingRows() const {
    const CameraBrand brand = selectedBrand_.value_or(CameraBrand::fujifilm);
    const auto rows = brand == CameraBrand::ricoh ? RecipeEditor::ricohRows(form_.ricoh) : RecipeEditor::fujifilmRows();
    QVariantList list;
    for (const auto& r : rows) {
        QVariantMap row;
        row[QStringLiteral("section")] = text(r.section);
        row[QStringLiteral("field")] = text(r.field);
        row[QStringLiteral("label")] = text(r.label);
        row[QStringLiteral("icon")] = text(r.icon);
        row[QStringLiteral("isSystemImage")] = r.isSystemImage;
        row[QStringLiteral("minChipWidth")] = r.minChipWidth;
        if (r.control == RecipeEditor::SettingRow::Control::chip) {
            row[QStringLiteral("control")] = QStringLiteral("chip");
            QStringList options;
            for (const auto& o : r.options) options << text(o);
            row[QStringLiteral("options")] = options;
            row[QStringLiteral("text")] = text(RecipeEditor::textField(form_, brand, r.field).value_or(""));
        } else {
            const double value = RecipeEditor::numberField(form_, brand, r.field).value_or(0);
            const bool optional = r.control == RecipeEditor::SettingRow::Control::optional;
            row[QStringLiteral("control")] = optional ? QStringLiteral("optional") : QStringLiteral("stepper");
            // A plain stepper always counts as present; an optional one follows its on/off flag,
            // while its number is sent in both cases.
            row[QStringLiteral("present")] = !optional || RecipeEditor::optionalEnabled(form_, r.field).value_or(false);
            row[QStringLiteral("value")] = value;
            row[QStringLiteral("text")] =
                text(r.kelvin ? RicohEditor::kelvinText(value) : RecipeEditor::stepperText(value));
            // False at the limit, so the view can disable the button; stepField makes the same
            // test before it changes anything.
            row[QStringLiteral("canDecrease")] = RecipeEditor::stepperCanStep(value, r.min, r.max, -1);
            row[QStringLiteral("canIncrease")] = RecipeEditor::stepperCanStep(value, r.min, r.max, +1);
        }
        list << row;
    }
    return list;
}

void RecipeEditorModel::chooseOption(const QString& field, const QString& option) {
    const CameraBrand brand = selectedBrand_.value_or(CameraBrand::fujifilm);
    // Signals only when setTextField reports true.
    if (RecipeEditor::setTextField(form_, brand, field.toStdString(), option.toStdString())) emit formChanged();
}

// Looks the row up again, so the limits and step size are those of the table the view was given.
// An unknown field or a chip row does nothing.
void RecipeEditorModel::stepField(const QString& field, int direction) {
    const CameraBrand brand = selectedBrand_.value_or(CameraBrand::fujifilm);
    const auto rows = brand == CameraBrand::ricoh ? RecipeEditor::ricohRows(form_.ricoh) : RecipeEditor::fujifilmRows();
    for (const auto& r : rows) {
        if (r.field != field.toStdString() || r.control == RecipeEditor::SettingRow::Control::chip) continue;
        const double value = RecipeEditor::numberField(form_, brand, r.field).value_or(0);
        // Reduces the direction to one step: -3 becomes -1, while 0 and above become +1.
        const int d = direction < 0 ? -1 : 1;
        if (!RecipeEditor::stepperCanStep(value, r.min, r.max, d)) return;
        RecipeEditor::setNumberField(form_, brand, r.field, RecipeEditor::stepperStepped(value, r.min, r.max, r.step, d));
        emit formChanged();
        return;
    }
}

void RecipeEditorModel::setOptionalValue(const QString& field, bool present) {
    if (RecipeEditor::setOptionalEnabled(form_, field.toStdString(), present)) emit formChanged();
}

// ---- Brand ----

QString RecipeEditorModel::selectedBrandText() const {
    return selectedBrand_ ? text(std::string(rawValue(*selectedBrand_))) : QString();
}

QString RecipeEditorModel::pendingSwitchBrandText() const {
    return pendingSwitchBrand_ ? text(std::string(rawValue(*pendingSwitchBrand_))) : QString();
}

void RecipeEditorModel::requestBrand(const QString& brand) {
    // Case does not matter, and text other than "ricoh" selects Fujifilm.
    requestBrand(brand.toLower() == QLatin1String("ricoh") ? CameraBrand::ricoh : CameraBrand::fujifilm);
}

void RecipeEditorModel::requestBrand(CameraBrand brand) {
    if (!canChooseBrand() || closed_ || isSaving_) return;
    // Until the first draft has set a brand there is nothing to switch from, so the pick is
    // ignored.
    if (!selectedBrand_ || *selectedBrand_ == brand) return;
    // Any setting away from the new-recipe values is lost too, not only
    // typed text and photos.
    if (RecipeEditor::switchLosesInput(form_)) {
        // Only noted here; the form stays untouched until confirmBrandSwitch, and
        // cancelBrandSwitch forgets the pick.
        pendingSwitchBrand_ = brand;
        emit stateChanged();
        return;
    }
    switchBrand(brand);
}

void RecipeEditorModel::confirmBrandSwitch() {
    if (!pendingSwitchBrand_) return;
    const auto brand = *pendingSwitchBrand_;
    // Cleared before the test below so that the question goes away even when the sheet has closed
    // or a save has begun meanwhile.
    pendingSwitchBrand_.reset();
    emit stateChanged();
    if (closed_ || isSaving_) return;
    switchBrand(brand);
}

void RecipeEditorModel::cancelBrandSwitch() {
    if (!pendingSwitchBrand_) return;
    pendingSwitchBrand_.reset();
    emit stateChanged();
}

void RecipeEditorModel::switchBrand(CameraBrand brand) {
    // Answers for the old draft (its creation, the prefill upload) no longer apply.
    const auto generation = ++draftGeneration_;
    // Copied before the reset; the id is needed for the discard and the name to see whether the
    // check must restart.
    const auto oldDraft = draftID_;
    const auto oldName = form_.name;
    RecipeEditor::resetFields(form_);
    // With no id, uploads are refused until the new draft arrives, so a photo cannot land in the
    // old one.
    draftID_.reset();
    selectedBrand_ = brand;
    isBootstrapping_ = true;
    settings_->setValue(kLastBrandKey, text(std::string(rawValue(brand))));
    emit formChanged();
    emit stateChanged();
    if (form_.name != oldName) nameChanged();
    // No id means the earlier draft was still being made or had failed, for example on a second
    // switch in quick succession. There is nothing to discard, so the new draft starts at once.
    if (!oldDraft) {
        startDraft(brand);
        return;
    }
    background_.discardDraft(*oldDraft, this, [this, generation, brand] {
        // A later pick made its own draft; this one is not started.
        if (!closed_ && generation == draftGeneration_) startDraft(brand);
    });
}

// ---- State ----

std::optional<Uuid> RecipeEditorModel::recipeID() const {
    // An empty result means the draft is not ready; callers then refuse the action or skip it.
    if (session_.kind == Session::Kind::edit) return session_.recipe->id;
    return draftID_;
}

QString RecipeEditorModel::nameState() const {
    switch (nameAvailability_.state) {
    case NameAvailability::State::idle: return QStringLiteral("idle");
    case NameAvailability::State::checking: return QStringLiteral("checking");
    case NameAvailability::State::available: return QStringLiteral("available");
    case NameAvailability::State::taken: return QStringLiteral("taken");
    }
    return {};
}

RecipeEditor::SaveState RecipeEditorModel::saveState() const {
    RecipeEditor::SaveState s;
    s.nameAvailability = nameAvailability_;
    s.name = form_.name;
    s.isBootstrapping = isBootstrapping_;
    s.isSaving = isSaving_;
    s.draftSetupFailed = draftSetupFailed_;
    s.hasBrand = selectedBrand_.has_value();
    s.isReachable = isReachable();
    return s;
}

// Waits for a pause in typing before asking the server. Each change raises the number and stops
// the running pause, so "Vel" typed soon after "Ve" leads to one request, for "Vel". The rules may
// settle a name locally, in which case no request is given and only the state changes.
void RecipeEditorModel::nameChanged() {
    ++nameGeneration_;
    options_.pause->stop();
    const auto start = RecipeEditor::nameChanged(form_.name);
    nameAvailability_ = start.availability;
    emit stateChanged();
    if (!start.request) return;
    const auto generation = nameGeneration_;
    options_.pause->start(kNamePauseMilliseconds, [this, generation, name = *start.request] { sendNameCheck(generation, name); });
}

void RecipeEditorModel::sendNameCheck(std::uint64_t generation, std::string name) {
    // Guards against a callback from an earlier name; the same test is repeated when the answer
    // comes back.
    if (generation != nameGeneration_) return;
    // The edited recipe or the draft is left out; before the draft exists
    // nothing is.
    auto future = store_.repository().checkRecipeNameAvailable(name, recipeID());
    store::whenDone(future, this, [this, generation, name](store::Outcome<RecipeNameAvailability> outcome) {
        if (generation != nameGeneration_) return;
        // A failed check says nothing about the name, so the state returns to idle and claims
        // neither available nor taken.
        if (!outcome.value) {
            nameAvailability_ = NameAvailability::idle();
        } else if (const auto answer =
                       RecipeEditor::nameAnswer(name, form_.name, outcome.value->available, outcome.value->conflictAuthor)) {
            nameAvailability_ = *answer;
        } else {
            return;
        }
        emit stateChanged();
    });
}

void RecipeEditorModel::setError(std::optional<std::string> message) {
    // The same message again emits nothing, so a caller that has also changed other state can rely
    // on this signal only if the message differs.
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit stateChanged();
}

std::optional<std::string> RecipeEditorModel::editedAuthor() const {
    // Nothing for a new recipe, which the recipe builder turns into "You".
    if (session_.kind == Session::Kind::edit) return session_.recipe->author;
    return std::nullopt;
}

std::optional<Profile> RecipeEditorModel::profile() const {
    return options_.profiles ? options_.profiles->currentProfile() : std::nullopt;
}

bool RecipeEditorModel::isReachable() const { return !options_.reachability || options_.reachability->isReachable(); }

QString RecipeEditorModel::lastBrandRaw() const { return settings_->value(kLastBrandKey, QStringLiteral("fujifilm")).toString(); }

// ---- Photos ----

QStringList RecipeEditorModel::photoFilenames() const {
    QStringList list;
    for (const auto& f : form_.photoFilenames) list << text(f);
    return list;
}

QString RecipeEditorModel::photosHeading() const { return text(RecipeEditor::photosHeading(form_.photoFilenames.size())); }

QString RecipeEditorModel::photoTileLabel(int index) const {
    // A negative index would wrap to a huge number when made unsigned; -1 is treated as 0.
    return text(RecipeEditor::photoTileLabel(static_cast<std::size_t>(std::max(index, 0)), form_.photoFilenames.size()));
}

QString RecipeEditorModel::removePhotoLabel(int index) const {
    return text(RecipeEditor::removePhotoLabel(static_cast<std::size_t>(std::max(index, 0)), form_.photoFilenames.size()));
}

QString RecipeEditorModel::authorName() const {
    const auto p = profile();
    return text(RecipeEditor::previewAuthorName(editedAuthor(), p ? &*p : nullptr));
}

QString RecipeEditorModel::brandSwitchTitle() const {
    return pendingSwitchBrand_ ? text(RecipeEditor::brandSwitchTitle(*pendingSwitchBrand_)) : QString();
}

void RecipeEditorModel::photoWorkStarted() {
    // A counter and not a flag, because uploads and deletions can overlap; each start has to be
    // matched by one photoWorkEnded.
    ++photoOperations_;
    emit stateChanged();
}

void RecipeEditorModel::photoWorkEnded() {
    --photoOperations_;
    emit stateChanged();
}

void RecipeEditorModel::uploadPhotoURLs(const QList<QUrl>& files) { uploadPhotos(std::vector<QUrl>(files.begin(), files.end())); }

// The future tells the picker that the work is over, not that it succeeded: it finishes as well on
// a refusal, a failure or a stale answer. Problems reach the user through the error message and
// the rejection list.
QFuture<void> RecipeEditorModel::uploadPhotos(std::vector<QUrl> files) {
    if (closed_) return readyFuture();
    setError(std::nullopt);
    const auto id = recipeID();
    if (!selectedBrand_ || !id) {
        setError("Couldn't validate photos: recipe brand isn't set yet. Try again in a moment.");
        return readyFuture();
    }
    auto promise = makePromise<void>();
    photoWorkStarted();
    // Checked against the settings shown now, saved or not.
    Recipe recipe = RecipeEditor::buildRecipe(form_, *selectedBrand_, *id, editedAuthor());
    const auto generation = draftGeneration_;
    store::whenDone(store_.uploadPhotos(std::move(files), std::move(recipe)), this,
                    [this, generation, promise](store::Outcome<RecipeStore::PhotoUploadResult> outcome) {
                        // Its destructor runs on every way out of the handler, early returns
                        // included, so a waiting picker is released, and only after the form has
                        // been updated.
                        struct Resolve {
                            SharedPromise<void> p;
                            ~Resolve() { resolve(p); }
                        } resolveAtEnd{promise};
                        // Comes before the stale test; otherwise an upload for an abandoned draft
                        // would leave the counter above zero.
                        photoWorkEnded();
                        // For a draft that was switched away or discarded since.
                        if (generation != draftGeneration_ || closed_ || !outcome.value) return;
                        auto& result = *outcome.value;
                        // Appended at the end so the present cover stays first; in an empty list
                        // the first stored photo becomes the cover.
                        form_.photoFilenames.insert(form_.photoFilenames.end(), result.storedNames.begin(),
                                                    result.storedNames.end());
                        emit formChanged();
                        // One batch can end three ways at once: stored photos are kept, failed
                        // files go into one message and refused ones into the mismatch list.
                        if (!result.failures.empty()) {
                            std::vector<RecipeEditor::UploadFailureText> texts;
                            for (const auto& f : result.failures)
                                texts.push_back({QUrl(text(f.url)).fileName().toStdString(), f.error});
                            setError(RecipeEditor::uploadFailureMessage(texts));
                        }
                        if (!result.refusals.empty()) {
                            pendingRejections_ = std::move(result.refusals);
                            emit rejectionsChanged();
                        }
                    });
    return promise->future();
}

void RecipeEditorModel::deletePhoto(const QString& fileName) {
    const auto id = recipeID();
    if (closed_ || !id) return;
    photoWorkStarted();
    setError(std::nullopt);
    const auto name = fileName.toStdString();
    const auto generation = draftGeneration_;
    store::whenDone(store_.deletePhoto(*id, name), this, [this, name, generation](store::Outcome<void> outcome) {
        // Counted down first for the same reason as after an upload.
        photoWorkEnded();
        if (generation != draftGeneration_ || closed_) return;
        if (!outcome.ok) {
            setError("Delete failed: " + outcome.error);
            return;
        }
        // Removed by name because the list may have been reordered or extended while the deletion
        // ran, and only after success, so a failed one leaves the photo in place.
        std::erase(form_.photoFilenames, name);
        emit formChanged();
    });
}

void RecipeEditorModel::movePhoto(const QString& fileName, int index) {
    if (closed_) return;
    // An empty result means nothing moved, so neither a signal nor a write follows.
    if (auto moved = RecipeEditor::movePhoto(form_.photoFilenames, fileName.toStdString(), index)) {
        form_.photoFilenames = std::move(*moved);
        emit formChanged();
        scheduleOrderWrite();
    }
}

void RecipeEditorModel::startDrag(const QString& fileName) { form_.draggingFileName = fileName.toStdString(); }

bool RecipeEditorModel::dropOn(const QString& target) {
    auto moved = RecipeEditor::dropPhoto(form_.photoFilenames, form_.draggingFileName, target.toStdString());
    // Cleared before the test, so a refused drop does not leave a photo marked as dragged.
    form_.draggingFileName.reset();
    if (!moved || closed_) return false;
    form_.photoFilenames = std::move(*moved);
    emit formChanged();
    scheduleOrderWrite();
    return true;
}

void RecipeEditorModel::scheduleOrderWrite() {
    if (const auto id = recipeID()) {
        // Sends the complete list in its new order. The form already shows it; a failed write
        // comes back through the handler connected in the constructor.
        background_.writePhotoOrder(*id, form_.photoFilenames);
        emit stateChanged();
    }
}

QVariantList RecipeEditorModel::pendingRejectionRows() const { return PhotoMismatchTexts::rows(pendingRejections_); }

QString RecipeEditorModel::rejectionsTitle() const { return text(PhotoMismatchTexts::title(pendingRejections_.size())); }

void RecipeEditorModel::dismissRejections() {
    if (pendingRejections_.empty()) return;
    pendingRejections_.clear();
    emit rejectionsChanged();
}

QUrl RecipeEditorModel::publicPhotoURL(const QString& baseURL, const Uuid& recipe, const QString& fileName) {
    QUrl url(baseURL);
    // Without a scheme the base is no absolute address, and an empty URL is returned in place of a
    // relative one.
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    // toPercentEncoding also encodes "/", so a file name stays one path segment. With the base
    // path "/api/" and "a b.jpg", the slash is cut first and the path ends in "/a%20b.jpg", with
    // no double slash.
    path += QStringLiteral("/storage/v1/object/public/recipe-photos/") + text(recipe.toLowerString()) + QLatin1Char('/') +
            QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    // The path is already encoded; setPath's default mode would encode the percent sign again and
    // turn "%20" into "%2520".
    url.setPath(path, QUrl::TolerantMode);
    // A query or fragment on the base address does not belong to the photo and is dropped.
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid()) return {};
    return url;
}

QUrl RecipeEditorModel::publicPhotoURL(const QString& fileName) const {
    const auto id = recipeID();
    return id ? publicPhotoURL(options_.backendBaseURL, *id, fileName) : QUrl();
}

QUrl RecipeEditorModel::coverURL() const {
    const auto id = recipeID();
    // The first file name is the cover, so reordering the photos changes this address.
    if (!id || form_.photoFilenames.empty()) return {};
    const auto url = RecipePhoto::stored(id->toLowerString(), form_.photoFilenames.front())
                         .url(options_.backendBaseURL.toStdString(), 640, 960, false, false);
    return url ? QUrl(text(*url)) : QUrl();
}

QString RecipeEditorModel::previewBrand() const {
    // Before the draft has set a brand, the preview uses the last one stored in the settings.
    if (selectedBrand_) return text(std::string(rawValue(*selectedBrand_)));
    return lastBrandRaw() == QLatin1String("ricoh") ? QStringLiteral("ricoh") : QStringLiteral("fujifilm");
}

QUrl RecipeEditorModel::authorAvatarURL() const {
    const auto p = profile();
    // An edited recipe shows its own author's picture, a new one that of the signed-in profile.
    const std::optional<std::string> url = session_.kind == Session::Kind::edit
                                               ? recipeAuthorAvatarURL(*session_.recipe, p ? &*p : nullptr)
                                               : (p ? p->avatarURL : std::nullopt);
    return url ? QUrl(text(*url)) : QUrl();
}

int RecipeEditorModel::favouriteCount() const {
    if (session_.kind != Session::Kind::edit) return 0;
    // Bounded before the narrowing: with a 32-bit int, 3000000000 becomes 2147483647, and a
    // negative count becomes 0.
    return static_cast<int>(std::clamp<std::int64_t>(session_.recipe->favoriteCount, 0, std::numeric_limits<int>::max()));
}

QString RecipeEditorModel::visibilityText() const { return text(std::string(rawValue(form_.visibility))); }

QUrl RecipeEditorModel::rememberedPickerFolder() const {
    const auto id = recipeID();
    if (!id) return {};
    // One settings entry holds the folders of several recipes as JSON, looked up by recipe id;
    // "{}" stands for none remembered yet.
    const auto json = settings_->value(kPickerFolderKey, QStringLiteral("{}")).toString().toStdString();
    const auto folder = RecipeEditor::rememberedPickerFolder(json, *id);
    if (!folder) return {};
    const QUrl url(text(*folder));
    return url.isValid() ? url : QUrl();
}

void RecipeEditorModel::rememberPickerFolder(const QUrl& folder) {
    const auto id = recipeID();
    if (!id) return;
    // Read afresh before writing, so folders remembered for other recipes are carried over.
    const auto json = settings_->value(kPickerFolderKey, QStringLiteral("{}")).toString().toStdString();
    std::optional<std::string> value;
    // Stored fully encoded so that rememberedPickerFolder can parse it back into the same URL; an
    // empty folder is passed on as no value.
    if (!folder.isEmpty()) value = folder.toString(QUrl::FullyEncoded).toStdString();
    settings_->setValue(kPickerFolderKey, text(RecipeEditor::rememberPickerFolder(json, *id, value)));
}

} // namespace zarid
