#include "backend/services/ProfileService.hpp"

#include <QtConcurrent>

#include "backend/BackendPayloads.hpp"
#include "backend/BackendRows.hpp"
#include "backend/RestQuery.hpp"
#include "backend/StoragePaths.hpp"
#include "backend/services/AnalyticsClient.hpp"
#include "backend/services/AvatarEncoder.hpp"
#include "backend/services/BackendCalls.hpp"
#include "backend/services/FutureSupport.hpp"
#include "backend/services/RealtimeClient.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

using namespace backendcalls;
using Json = nlohmann::json;
constexpr const char* kProfileServiceCategory = "ProfileService";

QString profilePath(const Uuid& id) {
    return QString::fromStdString(RestQuery("profiles").select("*").eq("id", id.toString()).pathAndQuery());
}

Profile decodeProfile(const QByteArray& bytes) {
    try {
        return Profile::fromRow(ProfileRow::fromJson(json::parse(bytes.toStdString())));
    } catch (const json::DecodeError& e) {
        throw BackendError::decoding(e.what());
    }
}

const HttpHeaders kSingleRow{{"Accept", "application/vnd.pgrst.object+json"}};

void capture(const char* event) {
    if (auto* a = AnalyticsClient::shared()) a->capture(event);
}

// Sign-out, or the own row deleted: forget the analytics identity and stop
// sending until the next consent.
void endAnalyticsSession() {
    if (auto* a = AnalyticsClient::shared()) {
        a->reset();
        a->optOut();
    }
    clearAnalyticsSessionStarted();
}

QString optionalText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

ProfileService::ProfileService(BackendClient& client, bool enableRealtime, QObject* parent)
    : CurrentProfileSource(parent), client_(client), enableRealtime_(enableRealtime) {
    client_.auth().addListener(this, [this](AuthChangeEvent event, const std::optional<AuthSession>& session) {
        enqueue(event, session);
    });
}

ProfileService::~ProfileService() {
    if (channel_) client_.realtime().removeChannel(channel_);
}

QString ProfileService::userID() const { return profile_ ? QString::fromStdString(profile_->id.toString()) : QString(); }
QString ProfileService::username() const { return profile_ ? QString::fromStdString(profile_->username) : QString(); }
QString ProfileService::displayName() const { return profile_ ? optionalText(profile_->displayName) : QString(); }
QString ProfileService::bio() const { return profile_ ? optionalText(profile_->bio) : QString(); }
QString ProfileService::avatarURL() const { return profile_ ? optionalText(profile_->avatarURL) : QString(); }
bool ProfileService::analyticsOptIn() const { return profile_ && profile_->analyticsOptIn; }

QStringList ProfileService::socialLinks() const {
    QStringList out;
    if (profile_ && profile_->socialLinks)
        for (const auto& u : profile_->socialLinks->urls) out << QString::fromStdString(u);
    return out;
}

QStringList ProfileService::cameras() const {
    QStringList out;
    if (profile_)
        for (const auto& c : profile_->cameras) out << QString::fromStdString(c);
    return out;
}

QVariantMap ProfileService::cameraColors() const {
    QVariantMap out;
    if (profile_)
        for (const auto& [model, color] : profile_->cameraColors)
            out.insert(QString::fromStdString(model), QString::fromStdString(color));
    return out;
}

void ProfileService::setAvatarError(const QString& error) {
    if (error == avatarError_) return;
    avatarError_ = error;
    emit avatarErrorChanged();
}

void ProfileService::setProfile(std::optional<Profile> profile) {
    if (profile == profile_) return;
    profile_ = std::move(profile);
    emit currentProfileChanged();
}

void ProfileService::setUploading(bool uploading) {
    if (uploading == isUploadingAvatar_) return;
    isUploadingAvatar_ = uploading;
    emit isUploadingAvatarChanged();
}

// ---- Authentication events, one at a time ----

void ProfileService::enqueue(AuthChangeEvent event, std::optional<AuthSession> session) {
    events_.emplace_back(event, std::move(session));
    if (!processing_) processNext();
}

void ProfileService::processNext() {
    if (events_.empty()) {
        processing_ = false;
        return;
    }
    processing_ = true;
    auto [event, session] = events_.front();
    events_.pop_front();
    handle(event, session).then(this, [this] { processNext(); }).onFailed(this, [this] { processNext(); });
}

QFuture<void> ProfileService::handle(AuthChangeEvent event, const std::optional<AuthSession>& session) {
    const bool valid = session && session->expiresAt - client_.now() >= AuthClient::kExpiryMargin;
    switch (event) {
    case AuthChangeEvent::initialSession:
        if (valid) {
            const Uuid id = session->user.id;
            return loadProfile(id).then(this, [this, id] { startRealtime(id); });
        }
        setProfile(std::nullopt);
        return stopRealtime();
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::userUpdated:
        if (session) {
            const Uuid id = session->user.id;
            const bool signedIn = event == AuthChangeEvent::signedIn;
            return loadProfile(id).then(this, [this, id, signedIn] {
                startRealtime(id);
                if (signedIn) capture("signed_in");
            });
        }
        setProfile(std::nullopt);
        return stopRealtime();
    case AuthChangeEvent::signedOut:
        setProfile(std::nullopt);
        setAvatarError({});
        capture("signed_out");
        if (auto* a = AnalyticsClient::shared()) a->flush();
        endAnalyticsSession();
        return stopRealtime();
    default:
        return readyFuture();
    }
}

// ---- Loading ----

QFuture<Profile> ProfileService::fetchProfile(Uuid userID) {
    return optionalSession(client_)
        .then([this, userID](const std::optional<AuthSession>& s) {
            return client_.call("GET", profilePath(userID), {}, s ? s->accessToken : QString(), kSingleRow);
        })
        .unwrap()
        .then(QtFuture::Launch::Async, [](const QByteArray& bytes) { return decodeProfile(bytes); });
}

QFuture<void> ProfileService::loadProfile(Uuid userID) {
    return fetchProfile(userID)
        .then(this,
              [this, userID](const Profile& profile) {
                  setProfile(profile);
                  applyAnalyticsConsent(profile_ ? profile_->analyticsOptIn : false, userID);
              })
        .onFailed(this, [](const std::exception& error) {
            log::error(kProfileServiceCategory, "Profile fetch failed: " + log::priv(error.what()));
        });
}

// ---- Realtime ----

void ProfileService::startRealtime(Uuid userID) {
    if (!enableRealtime_) return;
    if (channel_ && realtimeUser_ == userID) return;
    if (channel_) {
        // Another user signed in: the channel follows them.
        client_.realtime().removeChannel(channel_);
        channel_ = nullptr;
    }
    realtimeUser_ = userID;
    channel_ = client_.realtime().channel("profile:" + QString::fromStdString(userID.toString()));
    channel_->onPostgresChanges("*", "public", "profiles", "id=eq." + QString::fromStdString(userID.toString()),
                                [this](const PostgresChange& change) {
                                    if (change.type == PostgresChange::Type::del) onRealtimeDelete(change.oldRecord);
                                    else applyRealtimeRecord(change.record);
                                });
    connect(channel_, &RealtimeChannel::rejoined, this, [this] {
        if (realtimeUser_) loadProfile(*realtimeUser_);
        emit realtimeRejoined();
    });
    channel_->subscribe().onFailed(this, [] {}); // a refused subscription keeps waiting for changes
}

QFuture<void> ProfileService::stopRealtime() {
    if (!enableRealtime_) return readyFuture();
    realtimeUser_.reset();
    if (!channel_) return readyFuture();
    RealtimeChannel* channel = channel_;
    channel_ = nullptr;
    return client_.realtime().removeChannel(channel);
}

void ProfileService::applyRealtimeRecord(const Json& record) {
    try {
        const ProfileRow row = ProfileRow::fromJson(record);
        if (!realtimeUser_ || row.id != *realtimeUser_) return; // another user's row
        const Profile profile = Profile::fromRow(row);
        setProfile(profile);
        applyAnalyticsConsent(profile.analyticsOptIn, profile.id);
    } catch (const std::exception& e) {
        log::error(kProfileServiceCategory, "Profile realtime decode failed: " + log::priv(e.what()));
    }
}

void ProfileService::onRealtimeDelete(const Json& oldRecord) {
    const auto id = oldRecord.is_object() && oldRecord.contains("id") && oldRecord["id"].is_string()
                        ? Uuid::parse(oldRecord["id"].get<std::string>())
                        : std::nullopt;
    if (!id || !realtimeUser_ || *id != *realtimeUser_) return;
    setProfile(std::nullopt);
    endAnalyticsSession();
}

// ---- Edits ----

QFuture<void> ProfileService::writeOwnRow(const QByteArray& body) {
    return requireSession(client_, ProfileServiceError(ProfileServiceError::Case::notAuthenticated))
        .then(this,
              [this, body](const AuthSession& s) {
                  const Uuid id = s.user.id;
                  return client_.call("PATCH", profilePath(id), body, s.accessToken, {{"Prefer", "return=representation"}})
                      .then(this, [this, id](const QByteArray&) { return loadProfile(id); })
                      .unwrap();
              })
        .unwrap();
}

QFuture<void> ProfileService::updateProfile(const std::string& username, const std::optional<std::string>& displayName,
                                            const std::optional<std::string>& bio,
                                            const std::optional<std::vector<std::string>>& links) {
    return writeOwnRow(body(ProfileUpdate::make(username, displayName, bio, links).toJson()));
}

QFuture<void> ProfileService::updateCameras(const std::vector<std::string>& cameras,
                                            const std::map<std::string, std::string>& colors) {
    return writeOwnRow(body(CamerasUpdate::make(cameras, colors).toJson()));
}

QFuture<void> ProfileService::updateAnalyticsOptIn(bool optIn) {
    nlohmann::ordered_json j;
    j["analytics_opt_in"] = optIn;
    return writeOwnRow(body(j));
}

QFuture<bool> ProfileService::checkUsernameAvailable(const std::string& username, const std::optional<Uuid>& excludeID) {
    const QByteArray params = body(CheckUsernameAvailableParams{username, excludeID}.toJson());
    return optionalSession(client_)
        .then([this, params](const std::optional<AuthSession>& s) {
            return client_.call("POST", QString::fromStdString(RestQuery::rpcPath("check_username_available")), params,
                                s ? s->accessToken : QString());
        })
        .unwrap()
        .then([](const QByteArray& bytes) {
            try {
                const auto rows = decodeRows<UsernameAvailabilityRow>(json::parse(bytes.toStdString()));
                return rows.empty() || rows.front().available;
            } catch (const json::DecodeError& e) {
                throw BackendError::decoding(e.what());
            }
        });
}

QFuture<void> ProfileService::sweepOrphanAvatars(Uuid userID, const std::string& keep) {
    const std::string u = userID.toLowerString();
    auto promise = makePromise<void>();
    auto fail = [promise](const std::exception& e) {
        log::info(kProfileServiceCategory, "Avatar orphan sweep skipped: " + log::priv(e.what()));
        resolve(promise);
    };
    optionalSession(client_).then(this, [this, u, keep, promise, fail](const std::optional<AuthSession>& s) {
        const QString token = s ? s->accessToken : QString();
        auto orphans = std::make_shared<std::vector<std::string>>();
        // Pages of 100 names that begin with the user's id, to the end.
        auto page = std::make_shared<std::function<void(int)>>();
        *page = [this, u, keep, token, orphans, promise, fail, page](int offset) {
            storageList(client_, token, "avatars", {}, QString::fromStdString(u), 100, offset)
                .then(this,
                      [this, u, keep, token, orphans, promise, fail, page, offset](const QByteArray& bytes) {
                          const auto names = listedNames(bytes);
                          for (const auto& name : names) {
                              const bool mine = (name.rfind(u + "-", 0) == 0 && name.size() >= 4 &&
                                                 name.compare(name.size() - 4, 4, ".jpg") == 0) ||
                                                name == u + ".jpg";
                              if (mine && name != keep) orphans->push_back(name);
                          }
                          if (names.size() == 100) {
                              (*page)(offset + 100);
                              return;
                          }
                          *page = nullptr; // ends the self-reference
                          if (orphans->empty()) {
                              resolve(promise);
                              return;
                          }
                          storageRemove(client_, token, "avatars", *orphans)
                              .then(this, [promise] { resolve(promise); })
                              .onFailed(this, fail);
                      })
                .onFailed(this, [fail, page](const std::exception& e) {
                    *page = nullptr;
                    fail(e);
                });
        };
        (*page)(0);
    });
    return promise->future();
}

QFuture<void> ProfileService::uploadAvatar(const QImage& picture) {
    return requireSession(client_, ProfileServiceError(ProfileServiceError::Case::notAuthenticated))
        .then(this,
              [this, picture](const AuthSession& s) {
                  setUploading(true);
                  setAvatarError({});
                  const Uuid id = s.user.id;
                  const QString token = s.accessToken;
                  const std::string name = id.toLowerString() + "-" + Uuid::random().toLowerString() + ".jpg";
                  return QtConcurrent::run([picture] { return AvatarEncoder::encode(picture); })
                      .then(this,
                            [this, token, name](const QByteArray& jpeg) {
                                return storageUpload(client_, token, "avatars", QString::fromStdString(name), jpeg, "3600");
                            })
                      .unwrap()
                      .then(this,
                            [this, id, token, name] {
                                const auto url = avatarPublicURL(client_.config().baseText().toStdString(), name);
                                if (!url) {
                                    log::error(kProfileServiceCategory, "Failed to compose public URL for avatar");
                                    throw ProfileServiceError(ProfileServiceError::Case::invalidStorageURL);
                                }
                                nlohmann::ordered_json j;
                                j["avatar_url"] = *url;
                                return client_.call("PATCH", profilePath(id), body(j), token,
                                                    {{"Prefer", "return=representation"}});
                            })
                      .unwrap()
                      .then(this, [this, id, name](const QByteArray&) { return sweepOrphanAvatars(id, name); })
                      .unwrap()
                      .then(this, [this, id] { return loadProfile(id); })
                      .unwrap()
                      .then(this, [this] { setUploading(false); })
                      .onFailed(this, [this] {
                          setUploading(false);
                          std::rethrow_exception(std::current_exception());
                      });
              })
        .unwrap();
}

} // namespace zarid
