/*
 * Keeps an editable copy of the current profile beside the stored one, and turns saves, camera
 * removals, the consent switch and account deletion into service calls. The form is filled once
 * for a profile id, so reloads of the same profile leave edits alone, and changes are found by
 * comparing with the stored profile. A username edit goes through a delayed check whose generation
 * number discards stale answers, and saving a changed name checks it once more. The answers arrive
 * in continuations run on this object; a failed write becomes an error text, and its returned
 * future still finishes normally.
 */
#include "account/AccountSettingsModel.hpp"

#include <QStandardPaths>

#include "account/AccountDisplayName.hpp"
#include "account/AvatarCropModel.hpp"
#include "backend/services/FutureSupport.hpp"
#include "bodies/CameraModel.hpp"
#include "recipes/views/ProfileLinks.hpp"
#include "ui/UiKit.hpp"

namespace zarid {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
QString fromStd(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QStringList fromStd(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list) out.append(QString::fromStdString(s));
    return out;
}

QString lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

} // namespace

AccountSettingsModel::AccountSettingsModel(QObject* parent)
    : QObject(parent), ownScheduler_(std::make_unique<QtDelayScheduler>()), scheduler_(ownScheduler_.get()) {}

AccountSettingsModel::~AccountSettingsModel() {
    // The scheduled callback holds a bare this, so a pending check must not outlive the model.
    if (checkToken_) scheduler_->cancel(checkToken_);
}

void AccountSettingsModel::setAuthService(AuthService* service) {
    if (service == auth_) return;
    // The old service is disconnected before the pointer changes, so it can no longer announce
    // account changes through this model.
    if (auth_) disconnect(auth_, nullptr, this, nullptr);
    auth_ = service;
    if (auth_) connect(auth_, &AuthService::currentUserChanged, this, &AccountSettingsModel::accountChanged);
    emit servicesChanged();
    emit accountChanged();
}

void AccountSettingsModel::setProfileService(ProfileService* service) {
    if (service == profiles_) return;
    if (profiles_) disconnect(profiles_, nullptr, this, nullptr);
    profiles_ = service;
    if (profiles_)
        connect(profiles_, &CurrentProfileSource::currentProfileChanged, this, &AccountSettingsModel::profileChanged);
    emit servicesChanged();
    // Called by hand because the new service may already hold a profile, for which no signal would
    // come.
    profileChanged();
}

// Null goes back to the model's own scheduler. Call this while no check is pending, since
// checkToken_ is cancelled on whichever scheduler is current.
void AccountSettingsModel::setScheduler(DelayScheduler* scheduler) {
    scheduler_ = scheduler ? scheduler : ownScheduler_.get();
}

// A checker set here takes precedence over the profile service, both for the check while typing
// and for the one on saving.
void AccountSettingsModel::setUsernameChecker(UsernameChecker checker) { checker_ = std::move(checker); }

std::optional<Profile> AccountSettingsModel::profile() const {
    return profiles_ ? profiles_->currentProfile() : std::nullopt;
}

void AccountSettingsModel::profileChanged() {
    emit accountChanged();
    emit analyticsChanged();
    emit formChanged();
    // A profile of another id (or none) fills the form again.
    const auto current = profile();
    const std::optional<Uuid> id = current ? std::optional<Uuid>(current->id) : std::nullopt;
    // A reload of the same profile ends here, after the signals: the comparisons with the stored
    // profile may have changed, but the form is not refilled.
    if (seenProfileID_ && *seenProfileID_ == id) return;
    seenProfileID_ = id;
    hydrateFromProfile();
}

// --- username -------------------------------------------------------------

QString AccountSettingsModel::sanitizedUsername(const QString& text) {
    QString out;
    for (const QChar c : text.toLower()) {
        // Characters outside a-z, 0-9 and the underscore are dropped, not replaced: "Ann-Lee 7"
        // becomes "annlee7".
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_') out.append(c);
        // Only kept characters count towards the limit.
        if (out.size() == kUsernameMaxLength) break;
    }
    return out;
}

QString AccountSettingsModel::usernamePreviewFor(const QString& username) {
    return UiKit::siteHost() + "/" + (username.isEmpty() ? QStringLiteral("username") : username);
}

void AccountSettingsModel::setUsername(const QString& text) {
    // The raw text is compared, so "ann!" typed over "ann" still goes through, although the stored
    // text stays "ann".
    if (text == username_) return;
    username_ = sanitizedUsername(text);
    // Always told, so a field holding dropped characters shows the clean text.
    emit usernameChanged();
    emit formChanged();
    scheduleUsernameCheck();
}

// Raising the generation makes answers still on their way stale, and cancelling the token stops a
// check not yet started. A verdict is then given at once where the text alone decides it;
// otherwise a delayed check is scheduled, so quick typing leads to one request for the last text.
void AccountSettingsModel::scheduleUsernameCheck() {
    ++checkGeneration_;
    if (checkToken_) scheduler_->cancel(checkToken_);
    checkToken_ = 0;
    const auto current = profile();
    // Tested before the length, so a stored name of two characters remains acceptable. Letter case
    // does not count: "ann" matches a stored "Ann".
    if (current && username_ == lower(current->username)) {
        setAvailability(UsernameAvailability::Idle);
        return;
    }
    // Three characters are the least: "ab" stops here, "abc" goes on to the check.
    if (username_.size() <= 2) {
        // An empty field never replaces a stored name.
        const bool storedName = current && !current->username.empty();
        setAvailability(!username_.isEmpty() || storedName ? UsernameAvailability::Invalid
                                                           : UsernameAvailability::Idle);
        return;
    }
    // Set before the delay, so the verdict on the previous text is not shown beside the new one.
    setAvailability(UsernameAvailability::Checking);
    const quint64 generation = checkGeneration_;
    const std::string name = username_.toStdString();
    const std::optional<Uuid> exclude = current ? std::optional<Uuid>(current->id) : std::nullopt;
    checkToken_ = scheduler_->schedule(kUsernameCheckDelay, [this, generation, name, exclude] {
        // The token is spent once the callback runs; clearing it keeps a later edit from
        // cancelling a finished entry.
        checkToken_ = 0;
        runUsernameCheck(generation, name, exclude);
    });
}

void AccountSettingsModel::runUsernameCheck(quint64 generation, const std::string& name, std::optional<Uuid> exclude) {
    if (generation != checkGeneration_) return;
    QFuture<bool> answer;
    if (checker_)
        answer = checker_(name, exclude);
    else if (profiles_)
        answer = profiles_->checkUsernameAvailable(name, exclude);
    else
        return setAvailability(UsernameAvailability::Idle);
    const QString captured = QString::fromStdString(name);
    answer
        .then(this,
              [this, generation, captured](bool available) {
                  // An edit made while the answer travelled raised the generation, so a verdict on
                  // the old text is not shown against the new.
                  if (generation != checkGeneration_ || username_ != captured) return;
                  setAvailability(available ? UsernameAvailability::Available : UsernameAvailability::Taken);
              })
        .onFailed(this, [this, generation] {
            if (generation != checkGeneration_) return;
            // A failed check says nothing about the name, so no verdict is shown and saving stays
            // possible; saveProfile asks again.
            setAvailability(UsernameAvailability::Idle);
        });
}

void AccountSettingsModel::setAvailability(UsernameAvailability availability) {
    if (availability == availability_) return;
    availability_ = availability;
    emit usernameAvailabilityChanged();
    // isUsernameBlocked(), and through it canSave(), depends on this value.
    emit formChanged();
}

QString AccountSettingsModel::usernameHelp() const {
    switch (availability_) {
    case UsernameAvailability::Invalid:
        return kInvalidHelp;
    case UsernameAvailability::Taken:
        return kTakenMessage;
    default:
        return {};
    }
}

// Blocks only on a known bad verdict. Idle and Checking let a save through because saveProfile
// checks a changed name itself.
bool AccountSettingsModel::isUsernameBlocked() const {
    const auto current = profile();
    if (!current) return false;
    if (username_ == lower(current->username)) return false;
    return availability_ == UsernameAvailability::Invalid || availability_ == UsernameAvailability::Taken;
}

// --- form -----------------------------------------------------------------

void AccountSettingsModel::setDisplayName(const QString& text) {
    // The cap counts UTF-16 units, as QString does, so an emoji uses at least two where it lies
    // outside the basic plane.
    const QString capped = text.size() > kDisplayNameMaxLength ? text.left(kDisplayNameMaxLength) : text;
    if (capped == displayName_) {
        // The field may hold more than was kept: tell it again.
        if (capped != text) emit displayNameChanged();
        return;
    }
    displayName_ = capped;
    emit displayNameChanged();
    emit formChanged();
}

void AccountSettingsModel::setBio(const QString& text) {
    if (text == bio_) return;
    bio_ = text;
    emit bioChanged();
    emit formChanged();
}

bool AccountSettingsModel::hasProfileChanges() const {
    const auto current = profile();
    if (!current) return false;
    // A missing stored text reads as empty, so an untouched empty field is not a change.
    if (displayName_ != fromStd(current->displayName)) return true;
    if (username_.toLower() != lower(current->username)) return true;
    if (bio_ != fromStd(current->bio)) return true;
    const std::vector<std::string> stored = current->socialLinks ? current->socialLinks->urls : std::vector<std::string>{};
    // The links are normalized as saveProfile does before sending, so an edit that normalizes to
    // the stored list is not a change.
    return SocialLinks::normalizedURLs(toStd(links_)) != stored;
}

bool AccountSettingsModel::canSave() const {
    // Until the form has been filled once, its empty fields would differ from the stored profile
    // and could be saved over it; hydratedProfileID_ rules that out.
    return !isSaving_ && hydratedProfileID_ && !isUsernameBlocked() && hasProfileChanges();
}

void AccountSettingsModel::hydrateFromProfile() {
    const auto current = profile();
    if (!current) return;
    // The form already belongs to this profile and may hold unsaved edits.
    if (hydratedProfileID_ == current->id) return;
    setDisplayName(fromStd(current->displayName));
    setUsername(fromStd(current->username));
    setBio(fromStd(current->bio));
    setLinks(current->socialLinks ? fromStd(current->socialLinks->urls) : QStringList());
    // Set after the fields, so on the first fill canSave() stays false during the signals the
    // setters send from a half-filled form.
    hydratedProfileID_ = current->id;
    // Writing the stored name again still settles the check.
    scheduleUsernameCheck();
    emit formChanged();
}

// --- links ----------------------------------------------------------------

void AccountSettingsModel::setLinks(QStringList links) {
    if (links == links_) return;
    links_ = std::move(links);
    emit linksChanged();
    emit formChanged();
}

QString AccountSettingsModel::linkText(int index) const {
    return index >= 0 && index < links_.size() ? links_[index] : QString();
}

void AccountSettingsModel::setLinkText(int index, const QString& text) {
    // An empty list accepts text at index 0 and so gains its first link; empty text there creates
    // nothing.
    if (links_.isEmpty() && index == 0) {
        if (!text.isEmpty()) setLinks({text});
        return;
    }
    if (index < 0 || index >= links_.size()) return;
    // The edit is made on a copy because setLinks compares with links_: changed in place, the two
    // would be equal and no signal would go out.
    QStringList next = links_;
    next[index] = text;
    setLinks(std::move(next));
}

void AccountSettingsModel::removeLink(int index) {
    if (index < 0 || index >= links_.size()) return;
    QStringList next = links_;
    next.removeAt(index);
    setLinks(std::move(next));
}

// Appends an empty entry and returns its index, or -1 when no more may be added. With two links
// present the result is 2.
int AccountSettingsModel::addLink() {
    if (!canAddLink()) return -1;
    QStringList next = links_;
    next.append(QString());
    setLinks(std::move(next));
    return int(links_.size()) - 1;
}

// --- save -----------------------------------------------------------------

void AccountSettingsModel::setSaving(bool saving) {
    if (saving == isSaving_) return;
    isSaving_ = saving;
    // canSave() is false while saving, so the form has to be told at both ends.
    emit formChanged();
}

void AccountSettingsModel::setSaveError(const QString& error) {
    if (error == saveError_) return;
    saveError_ = error;
    emit saveErrorChanged();
}

// Checks a changed username first, then hands over to writeProfile. The returned future finishes
// normally even when nothing was saved; the outcome is read from the save error and the username's
// availability. Each path out must clear the saving state, or canSave() would stay false.
QFuture<void> AccountSettingsModel::saveProfile() {
    setSaveError({});
    setSaving(true);
    const std::vector<std::string> links = SocialLinks::normalizedURLs(toStd(links_));
    // The normalized links go back into the form, so it shows what is being sent.
    setLinks(fromStd(links));
    const std::string toSend = username_.toLower().toStdString();
    const auto current = profile();

    if (current && toSend.empty() && !current->username.empty()) {
        // Never clears a stored name (the Save button is off in this state).
        setAvailability(UsernameAvailability::Invalid);
        setSaving(false);
        return readyFuture();
    }
    // A name that differs from the stored one only in case needs no check. Without a profile there
    // is nothing to compare with, and writeProfile goes ahead directly.
    if (!current || lower(current->username).toStdString() == toSend) return writeProfile(toSend, links);

    auto promise = makePromise<void>();
    // profiles_ is set here, since profile() gives a value only through it.
    QFuture<bool> check = checker_ ? checker_(toSend, current->id)
                                   : profiles_->checkUsernameAvailable(toSend, current->id);
    check
        .then(this,
              [this, promise, toSend, links](bool available) {
                  if (!available) {
                      setSaveError(kTakenMessage);
                      setAvailability(UsernameAvailability::Taken);
                      setSaving(false);
                      resolve(promise);
                      return;
                  }
                  // The outer promise waits for the write, so the caller's one future covers both
                  // check and write. writeProfile resolves its own future on failure too, so this
                  // continuation is reached either way.
                  writeProfile(toSend, links).then([promise] { resolve(promise); });
              })
        .onFailed(this, [this, promise, toSend, links] {
            // The backend's own rules decide the update.
            writeProfile(toSend, links).then([promise] { resolve(promise); });
        });
    return promise->future();
}

QFuture<void> AccountSettingsModel::writeProfile(const std::string& username, const std::vector<std::string>& links) {
    auto promise = makePromise<void>();
    if (!profiles_) {
        setSaveError(QString::fromUtf8(ProfileServiceError(ProfileServiceError::Case::notAuthenticated).what()));
        setSaving(false);
        return readyFuture();
    }
    // An empty list is sent as no value; hasProfileChanges likewise reads a missing stored list as
    // empty.
    const std::optional<std::vector<std::string>> sent = links.empty() ? std::nullopt : std::optional(links);
    // The display name and bio are read now, after any check, while the username and links are
    // those saveProfile took at its start.
    profiles_->updateProfile(username, displayName_.toStdString(), bio_.toStdString(), sent)
        .then(this,
              [this, promise] {
                  setSaving(false);
                  resolve(promise);
              })
        .onFailed(this, [this, promise](const std::exception& e) {
            setSaveError(QString::fromUtf8(e.what()));
            setSaving(false);
            resolve(promise);
        });
    return promise->future();
}

// --- account header ---------------------------------------------------------

QString AccountSettingsModel::accountName() const {
    return QString::fromStdString(accountDisplayName(profile(), auth_ ? auth_->currentUser() : std::nullopt, "User"));
}

QString AccountSettingsModel::profileHandle() const {
    const auto current = profile();
    if (!current || current->username.empty()) return {};
    return "@" + QString::fromStdString(current->username);
}

// Gives "@ann / No email" for a profile named "ann" without an e-mail, and the e-mail part alone
// when there is no handle.
QString AccountSettingsModel::accountSubtitle() const {
    QStringList parts;
    if (const QString handle = profileHandle(); !handle.isEmpty()) parts << handle;
    const QString email = auth_ ? auth_->userEmail() : QString();
    parts << (email.isEmpty() ? QStringLiteral("No email") : email);
    return parts.join(" / ");
}

QUrl AccountSettingsModel::avatarURL() const {
    const auto current = profile();
    return current && current->avatarURL ? QUrl(QString::fromStdString(*current->avatarURL)) : QUrl();
}

void AccountSettingsModel::signOut() {
    if (auth_) auth_->signOut();
}

QStringList AccountSettingsModel::avatarNameFilters() { return AvatarCropModel::nameFilters(); }

QUrl AccountSettingsModel::avatarStartFolder() {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QFuture<void> AccountSettingsModel::uploadAvatar(const QImage& picture) {
    if (!profiles_ || picture.isNull()) return readyFuture();
    // Clears the error of an earlier upload, so that one shown afterwards belongs to this attempt.
    if (!profiles_->avatarError().isEmpty()) profiles_->setAvatarError({});
    auto promise = makePromise<void>();
    // The service may be gone when the failure arrives; the error is then dropped, but the future
    // still finishes.
    QPointer<ProfileService> service = profiles_;
    profiles_->uploadAvatar(picture)
        .then(this, [promise] { resolve(promise); })
        .onFailed(this, [service, promise](const std::exception& e) {
            if (service) service->setAvatarError(QString::fromUtf8(e.what()));
            resolve(promise);
        });
    return promise->future();
}

bool AccountSettingsModel::openExternalLink(const QUrl& url) { return profilelinks::openExternalLink(url); }

void AccountSettingsModel::setLinkOpener(std::function<bool(const QUrl&)> opener) {
    profilelinks::setLinkOpener(std::move(opener));
}

// --- cameras --------------------------------------------------------------

QVariantList AccountSettingsModel::profileCameras() const {
    const auto current = profile();
    return current ? cameraPills(*current) : QVariantList();
}

QVariantList AccountSettingsModel::cameraPills(const Profile& profile) { return profilelinks::cameraPills(profile); }

// Takes the id out of both lists, so no colours remain for a camera that is gone. An id not
// present changes nothing.
AccountSettingsModel::CameraLists AccountSettingsModel::camerasWithout(CameraLists lists, const std::string& modelID) {
    std::erase(lists.cameras, modelID);
    lists.colors.erase(modelID);
    return lists;
}

// Removals run one after another because each update sends the whole lists. Started together on A,
// B and C, removing A and removing B would send "B, C" and "A, C", and the later write would bring
// one back. Queued, the second sends just C, even if the profile still shows all three, because
// removedCameras_ holds A.
QFuture<void> AccountSettingsModel::removeCamera(const QString& modelID) {
    auto promise = makePromise<void>();
    const std::string id = modelID.toStdString();
    removals_.push_back([this, promise, id] {
        const auto current = profile();
        if (!current || !profiles_) {
            resolve(promise);
            return runNextRemoval();
        }
        // Built on the newest profile, without what earlier removals of this
        // run took out (their reload may not have arrived or may have failed).
        CameraLists lists{current->cameras, current->cameraColors};
        for (const std::string& removed : removedCameras_) lists = camerasWithout(std::move(lists), removed);
        lists = camerasWithout(std::move(lists), id);
        profiles_->updateCameras(lists.cameras, lists.colors)
            .then(this,
                  [this, promise, id] {
                      // Remembered only on success, so a camera whose removal failed is not
                      // silently taken out by the next update.
                      removedCameras_.insert(id);
                      resolve(promise);
                      runNextRemoval();
                  })
            .onFailed(this, [this, promise](const std::exception& e) {
                setSaveError(QString::fromUtf8(e.what()));
                resolve(promise);
                runNextRemoval();
            });
    });
    // A run in progress picks the new entry up itself when it gets there.
    if (!isRemovingCamera_) runNextRemoval();
    return promise->future();
}

void AccountSettingsModel::runNextRemoval() {
    if (removals_.empty()) {
        isRemovingCamera_ = false;
        // Forgotten at the end of the run; otherwise a camera added again later would be stripped
        // by the next removal.
        removedCameras_.clear();
        return;
    }
    isRemovingCamera_ = true;
    // Taken off the queue before the call, because without a profile the entry calls
    // runNextRemoval() at once and would otherwise meet itself at the front.
    auto next = std::move(removals_.front());
    removals_.pop_front();
    next();
}

// --- consent --------------------------------------------------------------

bool AccountSettingsModel::analyticsOptIn() const {
    const auto current = profile();
    return current && current->analyticsOptIn;
}

bool AccountSettingsModel::canToggleAnalytics() const { return profile().has_value() && !isUpdatingAnalyticsOptIn_; }

void AccountSettingsModel::setAnalyticsState(bool updating, const QString& error) {
    // The flag and the error change together, so observers get one signal and do not see a new
    // flag beside an old error.
    if (updating == isUpdatingAnalyticsOptIn_ && error == analyticsError_) return;
    isUpdatingAnalyticsOptIn_ = updating;
    analyticsError_ = error;
    emit analyticsChanged();
}

// The wish is not stored here: analyticsOptIn() keeps reading the profile, so a failure leaves
// nothing to undo. canToggleAnalytics() is false until the answer comes.
QFuture<void> AccountSettingsModel::updateAnalyticsOptIn(bool optIn) {
    setAnalyticsState(true, {});
    auto promise = makePromise<void>();
    if (!profiles_) {
        setAnalyticsState(false, {});
        return readyFuture();
    }
    profiles_->updateAnalyticsOptIn(optIn)
        .then(this,
              [this, promise] {
                  setAnalyticsState(false, {});
                  resolve(promise);
              })
        .onFailed(this, [this, promise](const std::exception& e) {
            setAnalyticsState(false, QString::fromUtf8(e.what()));
            resolve(promise);
        });
    return promise->future();
}

// --- deletion -------------------------------------------------------------

void AccountSettingsModel::setDeletionState(bool show, bool deleting, const QString& error) {
    if (show == showDeleteAccount_ && deleting == isDeletingAccount_ && error == deleteAccountError_) return;
    showDeleteAccount_ = show;
    isDeletingAccount_ = deleting;
    deleteAccountError_ = error;
    emit deletionChanged();
}

void AccountSettingsModel::setShowDeleteAccount(bool show) {
    // Only visibility changes; a running deletion and its error text are carried over.
    setDeletionState(show, isDeletingAccount_, deleteAccountError_);
}

void AccountSettingsModel::cancelDeleteAccount() {
    // A request already sent is not called back, so the state stays until its answer arrives.
    if (isDeletingAccount_) return;
    setDeletionState(false, false, {});
}

QFuture<void> AccountSettingsModel::deleteAccount() {
    // A second call during a deletion sends nothing and returns a finished future, not the one of
    // the running request.
    if (!auth_ || isDeletingAccount_) return readyFuture();
    setDeletionState(showDeleteAccount_, true, {});
    auto promise = makePromise<void>();
    auth_->deleteAccount().then(this, [this, promise](bool deleted) {
        // Success hides the deletion view; a refusal leaves its visibility as it is and shows the
        // service's message. auth_ is tested again because it may have been changed to null while
        // the request ran.
        if (deleted)
            setDeletionState(false, false, {});
        else
            setDeletionState(showDeleteAccount_, false, auth_ ? auth_->errorMessage() : QString());
        resolve(promise);
    });
    return promise->future();
}

} // namespace zarid
