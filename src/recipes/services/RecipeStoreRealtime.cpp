// The recipe store's realtime sync: it follows the account's authentication
// events and, while someone is signed in, the changes of their own recipes
// and favourites made on other devices.
#include "recipes/services/RecipeStore.hpp"

#include "backend/services/BackendClient.hpp"
#include "backend/services/FutureSupport.hpp"
#include "backend/services/RealtimeClient.hpp"
#include "core/Log.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {
namespace {

constexpr const char* kRealtimeCategory = "RecipeStore.realtime";

QString idText(const Uuid& id) { return QString::fromStdString(id.toString()); }

} // namespace

void RecipeStore::startRealtimeListener(BackendClient& client) {
    if (realtimeClient_) return;
    realtimeClient_ = &client;
    // A drop of the socket while subscribed: the next rejoin loads once, so
    // changes made while the channels were away arrive.
    connect(&client.realtime(), &RealtimeClient::connectedChanged, this, [this](bool connected) {
        if (!connected && hasRealtimeChannels()) reloadOnRejoin_ = true;
    });
    client.auth().addListener(this, [this](AuthChangeEvent event, const std::optional<AuthSession>& session) {
        enqueueAuthEvent(event, session);
    });
}

void RecipeStore::enqueueAuthEvent(AuthChangeEvent event, std::optional<AuthSession> session) {
    authEvents_.emplace_back(event, std::move(session));
    if (!authBusy_) processNextAuthEvent();
}

// Events are handled one at a time; a start or stop ends before the next.
void RecipeStore::processNextAuthEvent() {
    if (authEvents_.empty()) {
        authBusy_ = false;
        return;
    }
    authBusy_ = true;
    auto [event, session] = authEvents_.front();
    authEvents_.pop_front();
    store::whenDone(handleAuthEvent(event, session), this, [this](store::Outcome<void>) { processNextAuthEvent(); });
}

QFuture<void> RecipeStore::handleAuthEvent(AuthChangeEvent event, const std::optional<AuthSession>& session) {
    switch (event) {
    case AuthChangeEvent::initialSession: {
        const bool valid = session && realtimeClient_ &&
                           session->expiresAt - realtimeClient_->now() >= AuthClient::kExpiryMargin;
        if (!valid) return stopRealtime();
        signedIn(session->user.id);
        return startRealtime(session->user.id);
    }
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::userUpdated:
        if (!session) return stopRealtime();
        signedIn(session->user.id);
        return startRealtime(session->user.id);
    case AuthChangeEvent::signedOut:
        signedOut();
        return stopRealtime();
    default:
        return readyFuture();
    }
}

QFuture<void> RecipeStore::startRealtime(Uuid userID) {
    if (!realtimeClient_) return readyFuture();
    if (hasRealtimeChannels()) {
        if (realtimeUser_ == userID) return readyFuture();
        // Another account signed in: its own channels replace the old ones.
        auto promise = makePromise<void>();
        store::whenDone(stopRealtime(), this, [this, promise, userID](store::Outcome<void>) {
            store::whenDone(startRealtime(userID), this, [promise](store::Outcome<void>) { resolve(promise); });
        });
        return promise->future();
    }
    realtimeUser_ = userID;
    const auto generation = ++realtimeGeneration_;
    openChannel(recipesChannel_, "recipes", userID, generation);
    openChannel(favoritesChannel_, "favorites", userID, generation);
    return readyFuture();
}

RealtimeChannel* RecipeStore::openChannel(ChangeConsumer& consumer, const QString& table, Uuid userID,
                                          std::uint64_t generation) {
    auto& realtime = realtimeClient_->realtime();
    const bool recipes = &consumer == &recipesChannel_;
    consumer = ChangeConsumer{};
    consumer.channel = realtime.channel(table + ":" + idText(userID));
    QPointer<RecipeStore> guard(this);
    consumer.channel->onPostgresChanges("*", "public", table, "user_id=eq." + idText(userID),
                                        [guard, recipes, generation](const PostgresChange& change) {
                                            if (!guard || guard->realtimeGeneration_ != generation) return;
                                            auto& c = recipes ? guard->recipesChannel_ : guard->favoritesChannel_;
                                            c.waiting.push_back(change);
                                            if (!c.busy) guard->consumeNext(c, recipes, generation);
                                        });
    connect(consumer.channel, &RealtimeChannel::rejoined, this, &RecipeStore::onRealtimeRejoined);
    // A channel the server ended with an error (a change it could not send)
    // joins again by itself: its rejoin loads once, as after a drop.
    connect(consumer.channel, &RealtimeChannel::errored, this, [this] { reloadOnRejoin_ = true; });
    // A refused subscription is left alone: the channel waits for changes
    // until the next stop.
    consumer.channel->subscribe().onFailed([] {});
    return consumer.channel;
}

// Changes of one channel are applied one after another, each refetch included.
void RecipeStore::consumeNext(ChangeConsumer& consumer, bool recipes, std::uint64_t generation) {
    if (generation != realtimeGeneration_ || consumer.waiting.empty()) {
        consumer.busy = false;
        return;
    }
    consumer.busy = true;
    const PostgresChange change = std::move(consumer.waiting.front());
    consumer.waiting.pop_front();
    auto applied = recipes ? handleRecipeChange(change) : handleFavoriteChange(change);
    store::whenDone(applied, this, [this, recipes, generation](store::Outcome<void>) {
        if (generation != realtimeGeneration_) return;
        consumeNext(recipes ? recipesChannel_ : favoritesChannel_, recipes, generation);
    });
}

QFuture<void> RecipeStore::stopRealtime() {
    ++realtimeGeneration_;
    realtimeUser_.reset();
    reloadOnRejoin_ = false;
    RealtimeChannel* recipes = recipesChannel_.channel;
    RealtimeChannel* favorites = favoritesChannel_.channel;
    recipesChannel_ = ChangeConsumer{};
    favoritesChannel_ = ChangeConsumer{};
    if (!realtimeClient_ || (!recipes && !favorites)) return readyFuture();
    auto promise = makePromise<void>();
    QPointer<BackendClient> client = realtimeClient_;
    auto removeFavorites = [client, favorites, promise] {
        if (!favorites || !client) return resolve(promise);
        client->realtime().removeChannel(favorites).then([promise] { resolve(promise); }).onFailed([promise] {
            resolve(promise);
        });
    };
    if (recipes)
        client->realtime().removeChannel(recipes).then(removeFavorites).onFailed(removeFavorites);
    else
        removeFavorites();
    return promise->future();
}

void RecipeStore::onRealtimeRejoined() {
    if (!reloadOnRejoin_) return;
    reloadOnRejoin_ = false;
    load();
    emit realtimeRejoinLoadStarted();
}

// ---- Changes ----

std::optional<Uuid> RecipeStore::uuidFromRecord(std::string_view key, const nlohmann::json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (auto id = Uuid::parse(text)) return id;
    log::error(kRealtimeCategory, "Realtime payload " + std::string(key) + " is not a UUID: " + log::priv(text));
    return std::nullopt;
}

// The channels are filtered by the server; a row that still names another
// user (or a user that is not a UUID) is not applied.
bool RecipeStore::namesAnotherUser(const nlohmann::json& row) const {
    if (!row.is_object()) return false;
    const auto it = row.find("user_id");
    if (it == row.end() || it->is_null()) return false;
    const auto user = it->is_string() ? Uuid::parse(it->get_ref<const std::string&>()) : std::nullopt;
    return !user || !realtimeUser_ || *user != *realtimeUser_;
}

QFuture<void> RecipeStore::handleRecipeChange(const PostgresChange& change) {
    const bool deleted = change.type == PostgresChange::Type::del;
    const auto& row = deleted ? change.oldRecord : change.record;
    if (namesAnotherUser(row)) return readyFuture();
    const auto id = uuidFromRecord("id", row);
    if (!id) return readyFuture();
    if (deleted) {
        removeRecipeLocally(*id);
        return readyFuture();
    }
    return refetchRecipe(*id);
}

QFuture<void> RecipeStore::handleFavoriteChange(const PostgresChange& change) {
    if (change.type == PostgresChange::Type::update) return readyFuture();
    const bool deleted = change.type == PostgresChange::Type::del;
    const auto& row = deleted ? change.oldRecord : change.record;
    if (namesAnotherUser(row)) return readyFuture();
    const auto id = uuidFromRecord("recipe_id", row);
    if (!id) return readyFuture();
    applyRemoteFavourite(*id, !deleted);
    return refetchRecipe(*id);
}

} // namespace zarid
