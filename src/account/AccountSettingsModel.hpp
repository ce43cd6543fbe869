#pragma once
// The account settings sheet's state and operations: the profile form filled
// from the signed-in profile, the live username check, the links editor, the
// save, the statistics consent and the account deletion. The QML sheet only
// binds to it.
//
// The username check waits 300 ms after the last edit (through a
// DelayScheduler, so tests drive the clock) and only the newest check may
// write its answer (a generation counter). An empty field never replaces a
// stored username: it is `invalid` while the profile has one.
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>

#include "backend/Profile.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/ProfileService.hpp"
#include "library/services/DelayScheduler.hpp"

namespace zarid {

class AccountSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the account view model")
    Q_PROPERTY(zarid::AuthService* authService READ authService WRITE setAuthService NOTIFY servicesChanged)
    Q_PROPERTY(zarid::ProfileService* profileService READ profileService WRITE setProfileService NOTIFY servicesChanged)

    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString bio READ bio WRITE setBio NOTIFY bioChanged)
    Q_PROPERTY(QStringList links READ links NOTIFY linksChanged)
    Q_PROPERTY(int linkRowCount READ linkRowCount NOTIFY linksChanged)
    Q_PROPERTY(bool canAddLink READ canAddLink NOTIFY linksChanged)
    Q_PROPERTY(UsernameAvailability usernameAvailability READ usernameAvailability NOTIFY usernameAvailabilityChanged)
    Q_PROPERTY(QString usernameHelp READ usernameHelp NOTIFY usernameAvailabilityChanged)
    Q_PROPERTY(QString usernamePreview READ usernamePreview NOTIFY usernameChanged)
    Q_PROPERTY(bool isUsernameBlocked READ isUsernameBlocked NOTIFY formChanged)
    Q_PROPERTY(bool hasProfileChanges READ hasProfileChanges NOTIFY formChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY formChanged)
    Q_PROPERTY(bool isHydrated READ isHydrated NOTIFY formChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY formChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    Q_PROPERTY(QString profileHandle READ profileHandle NOTIFY accountChanged)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY accountChanged)
    Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY accountChanged)
    // The avatar chooser's filter: every picture type the reader knows.
    Q_PROPERTY(QStringList avatarNameFilters READ avatarNameFilters CONSTANT)
    // Where the chooser opens: the user's pictures folder.
    Q_PROPERTY(QUrl avatarStartFolder READ avatarStartFolder CONSTANT)

    // The profile's camera bodies the catalogue knows, in the stored order:
    // [{id, bodyColor}], the colour "black" where none is stored.
    Q_PROPERTY(QVariantList profileCameras READ profileCameras NOTIFY accountChanged)

    Q_PROPERTY(bool analyticsOptIn READ analyticsOptIn NOTIFY accountChanged)
    Q_PROPERTY(bool canToggleAnalytics READ canToggleAnalytics NOTIFY analyticsChanged)
    Q_PROPERTY(bool isUpdatingAnalyticsOptIn READ isUpdatingAnalyticsOptIn NOTIFY analyticsChanged)
    Q_PROPERTY(QString analyticsError READ analyticsError NOTIFY analyticsChanged)

    Q_PROPERTY(bool showDeleteAccount READ showDeleteAccount WRITE setShowDeleteAccount NOTIFY deletionChanged)
    Q_PROPERTY(bool isDeletingAccount READ isDeletingAccount NOTIFY deletionChanged)
    Q_PROPERTY(QString deleteAccountError READ deleteAccountError NOTIFY deletionChanged)

public:
    enum class UsernameAvailability { Idle, Checking, Invalid, Available, Taken };
    Q_ENUM(UsernameAvailability)

    using UsernameChecker = std::function<QFuture<bool>(const std::string& name, const std::optional<Uuid>& exclude)>;

    static constexpr int kUsernameMaxLength = 30;
    static constexpr int kDisplayNameMaxLength = 60;
    static constexpr int kMaxAddedLinks = 4;
    static constexpr std::chrono::milliseconds kUsernameCheckDelay{300};
    static inline const QString kTakenMessage = QStringLiteral("That username is already taken.");
    static inline const QString kInvalidHelp =
        QStringLiteral("3\u201330 chars, lowercase letters, numbers, and underscores.");

    explicit AccountSettingsModel(QObject* parent = nullptr);
    ~AccountSettingsModel() override;

    AuthService* authService() const { return auth_; }
    void setAuthService(AuthService* service);
    ProfileService* profileService() const { return profiles_; }
    void setProfileService(ProfileService* service);
    // Seams for tests: the clock of the username check and the check itself
    // (by default the profile service's).
    void setScheduler(DelayScheduler* scheduler);
    void setUsernameChecker(UsernameChecker checker);

    // Lower-cased, only a–z, 0–9 and "_" kept, at most 30 characters.
    static QString sanitizedUsername(const QString& text);
    // The product site's host, "/" and the name, or "username" when empty.
    static QString usernamePreviewFor(const QString& username);

    const QString& displayName() const { return displayName_; }
    void setDisplayName(const QString& text);
    const QString& username() const { return username_; }
    void setUsername(const QString& text);
    const QString& bio() const { return bio_; }
    void setBio(const QString& text);
    const QStringList& links() const { return links_; }
    int linkRowCount() const { return links_.isEmpty() ? 1 : int(links_.size()); }
    bool canAddLink() const { return links_.size() < kMaxAddedLinks; }
    UsernameAvailability usernameAvailability() const { return availability_; }
    QString usernameHelp() const;
    QString usernamePreview() const { return usernamePreviewFor(username_); }
    bool isUsernameBlocked() const;
    bool hasProfileChanges() const;
    bool canSave() const;
    bool isHydrated() const { return hydratedProfileID_.has_value(); }
    bool isSaving() const { return isSaving_; }
    const QString& saveError() const { return saveError_; }

    QString accountName() const;
    QString profileHandle() const;
    QString accountSubtitle() const;
    QUrl avatarURL() const;
    static QStringList avatarNameFilters();
    static QUrl avatarStartFolder();

    QVariantList profileCameras() const;
    // A profile's bodies the catalogue knows, in its order: [{id, bodyColor}],
    // "black" where no colour is stored.
    static QVariantList cameraPills(const Profile& profile);
    struct CameraLists {
        std::vector<std::string> cameras;
        std::map<std::string, std::string> colors;
        bool operator==(const CameraLists&) const = default;
    };
    // The stored lists without every entry of `modelID`; other ids, known or
    // not, keep their order.
    static CameraLists camerasWithout(CameraLists lists, const std::string& modelID);

    bool analyticsOptIn() const;
    bool canToggleAnalytics() const;
    bool isUpdatingAnalyticsOptIn() const { return isUpdatingAnalyticsOptIn_; }
    const QString& analyticsError() const { return analyticsError_; }

    bool showDeleteAccount() const { return showDeleteAccount_; }
    void setShowDeleteAccount(bool show);
    bool isDeletingAccount() const { return isDeletingAccount_; }
    const QString& deleteAccountError() const { return deleteAccountError_; }

    // Fills the form from the signed-in profile once per profile id.
    Q_INVOKABLE void hydrateFromProfile();
    // Links editor: a placeholder row (index 0 of an empty list) is backed
    // by no element.
    Q_INVOKABLE QString linkText(int index) const;
    Q_INVOKABLE void setLinkText(int index, const QString& text);
    Q_INVOKABLE void removeLink(int index);
    // Appends an empty link; answers the index of the new row.
    Q_INVOKABLE int addLink();

    // Operations; each finishes on `operationFinished` (tests wait on it).
    QFuture<void> saveProfile();
    Q_INVOKABLE void save() { saveProfile(); }
    QFuture<void> updateAnalyticsOptIn(bool optIn);
    Q_INVOKABLE void setAnalyticsOptIn(bool optIn) { updateAnalyticsOptIn(optIn); }
    QFuture<void> deleteAccount();
    Q_INVOKABLE void confirmDeleteAccount() { deleteAccount(); }
    Q_INVOKABLE void cancelDeleteAccount();
    Q_INVOKABLE void signOut();
    // Uploads the cropped avatar: a stale error goes first; a failure becomes
    // the profile service's `avatarError`.
    QFuture<void> uploadAvatar(const QImage& picture);
    Q_INVOKABLE void confirmAvatarCrop(const QImage& picture) { uploadAvatar(picture); }
    // Writes the profile's cameras without this body. Removals run one after
    // another, each built on the list the previous one left, so quick removals
    // of several bodies all stick; a failure becomes `saveError`.
    QFuture<void> removeCamera(const QString& modelID);
    Q_INVOKABLE void removeCameraBody(const QString& modelID) { removeCamera(modelID); }
    // Opens an http/https page in the default browser; anything else is ignored.
    Q_INVOKABLE static bool openExternalLink(const QUrl& url);
    // Tests replace the browser; an empty function restores it.
    static void setLinkOpener(std::function<bool(const QUrl&)> opener);

signals:
    void servicesChanged();
    void displayNameChanged();
    void usernameChanged();
    void bioChanged();
    void linksChanged();
    void usernameAvailabilityChanged();
    void formChanged();
    void saveErrorChanged();
    void accountChanged();
    void analyticsChanged();
    void deletionChanged();

private:
    std::optional<Profile> profile() const;
    void profileChanged();
    void scheduleUsernameCheck();
    void runUsernameCheck(quint64 generation, const std::string& name, std::optional<Uuid> exclude);
    void setAvailability(UsernameAvailability availability);
    void setLinks(QStringList links);
    void setSaving(bool saving);
    void setSaveError(const QString& error);
    void setAnalyticsState(bool updating, const QString& error);
    void setDeletionState(bool show, bool deleting, const QString& error);
    QFuture<void> writeProfile(const std::string& username, const std::vector<std::string>& links);

    void runNextRemoval();

    QPointer<AuthService> auth_;
    QPointer<ProfileService> profiles_;
    std::unique_ptr<QtDelayScheduler> ownScheduler_;
    DelayScheduler* scheduler_ = nullptr;
    UsernameChecker checker_;

    QString displayName_;
    QString username_;
    QString bio_;
    QStringList links_;
    UsernameAvailability availability_ = UsernameAvailability::Idle;
    quint64 checkGeneration_ = 0;
    DelayScheduler::Token checkToken_ = 0;
    bool isSaving_ = false;
    QString saveError_;
    std::optional<Uuid> hydratedProfileID_;
    std::optional<std::optional<Uuid>> seenProfileID_;
    bool isUpdatingAnalyticsOptIn_ = false;
    QString analyticsError_;
    bool showDeleteAccount_ = false;
    bool isDeletingAccount_ = false;
    QString deleteAccountError_;
    std::deque<std::function<void()>> removals_;
    bool isRemovingCamera_ = false;
    // Bodies whose removal the backend took during the current run of removals.
    std::set<std::string> removedCameras_;
};

} // namespace zarid
