#pragma once
// The signed-in user's profile for the whole run: loaded on sign-in,
// followed over the realtime channel "profile:<id>", forgotten at sign-out;
// its edits, the avatar upload with the sweep of older avatar files, the
// username check, and any user's profile for public pages. Applies the
// analytics consent of the profile.
#include <QFuture>
#include <QImage>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/services/AuthClient.hpp"
#include "backend/services/CurrentProfileSource.hpp"

namespace zarid {

class BackendClient;
class RealtimeChannel;

struct ProfileServiceError : std::exception {
    enum class Case { notAuthenticated, invalidStorageURL };
    Case kind;
    explicit ProfileServiceError(Case c) : kind(c) {}
    const char* what() const noexcept override {
        return kind == Case::notAuthenticated ? "You need to be signed in to update your avatar."
                                              : "Couldn't compose the storage URL for your avatar.";
    }
    bool operator==(const ProfileServiceError& o) const { return kind == o.kind; }
};

class ProfileService : public CurrentProfileSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's profile service")
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY currentProfileChanged)
    Q_PROPERTY(QString userID READ userID NOTIFY currentProfileChanged)
    Q_PROPERTY(QString username READ username NOTIFY currentProfileChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY currentProfileChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY currentProfileChanged)
    Q_PROPERTY(QString avatarURL READ avatarURL NOTIFY currentProfileChanged)
    Q_PROPERTY(QStringList socialLinks READ socialLinks NOTIFY currentProfileChanged)
    Q_PROPERTY(QStringList cameras READ cameras NOTIFY currentProfileChanged)
    Q_PROPERTY(QVariantMap cameraColors READ cameraColors NOTIFY currentProfileChanged)
    Q_PROPERTY(bool analyticsOptIn READ analyticsOptIn NOTIFY currentProfileChanged)
    Q_PROPERTY(bool isUploadingAvatar READ isUploadingAvatar NOTIFY isUploadingAvatarChanged)
    Q_PROPERTY(QString avatarError READ avatarError WRITE setAvatarError NOTIFY avatarErrorChanged)

public:
    ProfileService(BackendClient& client, bool enableRealtime, QObject* parent = nullptr);
    ~ProfileService() override;

    std::optional<Profile> currentProfile() const override { return profile_; }
    bool hasProfile() const { return profile_.has_value(); }
    QString userID() const;
    QString username() const;
    QString displayName() const;
    QString bio() const;
    QString avatarURL() const;
    QStringList socialLinks() const;
    QStringList cameras() const;
    QVariantMap cameraColors() const;
    bool analyticsOptIn() const;
    bool isUploadingAvatar() const { return isUploadingAvatar_; }
    QString avatarError() const { return avatarError_; }
    void setAvatarError(const QString& error);

    // Any user's profile (public pages); fails with the backend's error.
    QFuture<Profile> fetchProfile(Uuid userID);
    // Loads the row into currentProfile and applies its consent; failures are logged.
    QFuture<void> loadProfile(Uuid userID);

    // Edits of the own row; each reloads the profile after the backend
    // accepted it. Fail with ProfileServiceError (no session) or BackendError.
    QFuture<void> updateProfile(const std::string& username, const std::optional<std::string>& displayName,
                                const std::optional<std::string>& bio,
                                const std::optional<std::vector<std::string>>& links);
    QFuture<void> updateCameras(const std::vector<std::string>& cameras, const std::map<std::string, std::string>& colors);
    QFuture<void> updateAnalyticsOptIn(bool optIn);
    QFuture<void> uploadAvatar(const QImage& picture);
    QFuture<bool> checkUsernameAvailable(const std::string& username, const std::optional<Uuid>& excludeID);
    // Removes the user's avatar objects other than `keep`; never fails.
    QFuture<void> sweepOrphanAvatars(Uuid userID, const std::string& keep);

    // For tests and the realtime task.
    void setCurrentProfileForTest(std::optional<Profile> profile) { setProfile(std::move(profile)); }
    void startRealtime(Uuid userID);
    QFuture<void> stopRealtime();
    void applyRealtimeRecord(const nlohmann::json& record);
    bool hasRealtimeChannel() const { return channel_ != nullptr; }
    std::optional<Uuid> realtimeUser() const { return realtimeUser_; }

signals:
    void isUploadingAvatarChanged();
    void avatarErrorChanged();
    // The realtime channel joined again after a drop (the profile is reloaded).
    void realtimeRejoined();

private:
    void setProfile(std::optional<Profile> profile);
    void setUploading(bool uploading);
    void enqueue(AuthChangeEvent event, std::optional<AuthSession> session);
    void processNext();
    QFuture<void> handle(AuthChangeEvent event, const std::optional<AuthSession>& session);
    QFuture<void> writeOwnRow(const QByteArray& body);
    void onRealtimeDelete(const nlohmann::json& oldRecord);

    BackendClient& client_;
    const bool enableRealtime_;
    std::optional<Profile> profile_;
    bool isUploadingAvatar_ = false;
    QString avatarError_;
    RealtimeChannel* channel_ = nullptr;
    std::optional<Uuid> realtimeUser_;
    std::deque<std::pair<AuthChangeEvent, std::optional<AuthSession>>> events_;
    bool processing_ = false;
};

} // namespace zarid
