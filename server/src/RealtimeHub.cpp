#include "RealtimeHub.hpp"

#include "Priority.hpp"
#include "WebSocketConnection.hpp"

#include <algorithm>
#include <cstdio>

namespace zarid {

using json = nlohmann::json;

namespace {

const std::set<std::string>& followedTables() {
    static const std::set<std::string> tables{"recipes", "favorites", "profiles"};
    return tables;
}

std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The text form of a JSON value as a filter compares it.
std::optional<std::string> filterText(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer() || value.is_number_float() || value.is_boolean()) return value.dump();
    return std::nullopt;
}

// A PostgreSQL array literal of plain items (ids and UUIDs).
std::string arrayLiteral(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
    return out + "}";
}

json reply(const std::string& status, const json& response) { return {{"status", status}, {"response", response}}; }

} // namespace

QByteArray phoenixFrame(const json& joinRef, const json& ref, const std::string& topic, const std::string& event,
                        const json& payload) {
    return QByteArray::fromStdString(dumpJson(json::array({joinRef, ref, topic, event, payload})));
}

RealtimeHub::RealtimeHub(BackendContext& context, AuthEndpoints& auth, Sink sink, Room room, Behind behind)
    : ctx_(context), auth_(auth), sink_(std::move(sink)), room_(std::move(room)), behind_(std::move(behind)),
      db_(context.settings.database) {}

RealtimeHub::~RealtimeHub() {
    stopping_ = true;
    queue_.stop();
    for (auto& checker : checkers_) checker.join();
    work_.stop();
    if (thread_.joinable()) thread_.join();
}

bool RealtimeHub::start(std::string* error) {
    std::string message;
    if (!db_.connect(&message)) {
        if (error) *error = "cannot connect to the database: " + message;
        return false;
    }
    for (int i = 0; i < kCheckThreads; ++i) {
        checkerDbs_.push_back(std::make_unique<PgConnection>(ctx_.settings.database));
        if (!checkerDbs_.back()->connect(&message)) {
            if (error) *error = "cannot connect to the database: " + message;
            return false;
        }
    }
    for (const auto& table : followedTables()) {
        json columns = json::array();
        if (const CatalogTable* t = ctx_.catalog.table(table))
            for (const auto& c : t->columns) columns.push_back({{"name", c.name}, {"type", c.type}});
        columns_[table] = columns;
    }
    // The tables whose every read policy lets every row through: what one
    // user of a role reads there, every user of it reads.
    PgResult alike = db_.exec("SELECT tablename FROM pg_policies WHERE schemaname = 'public' AND cmd IN ('SELECT', 'ALL') "
                              "GROUP BY tablename HAVING bool_and(permissive = 'PERMISSIVE' AND qual = 'true')");
    for (std::size_t r = 0; alike.ok && r < alike.rows.size(); ++r) readAlike_.insert(alike.text(r, 0));
    db_.setSessionSetting("statement_timeout", std::to_string(ctx_.settings.statementTimeoutMs));
    // What the log holds from before this start counts as of now; no
    // account is full until the books say so.
    db_.exec("DELETE FROM realtime.full_accounts");
    PgResult held = db_.exec("SELECT coalesce(account, ''), sum(bytes)::bigint, max(id), count(*) FROM realtime.changes WHERE bytes > 0 "
                             "GROUP BY 1");
    for (std::size_t r = 0; held.ok && r < held.rows.size(); ++r)
        logBooks_.add(std::atoll(held.text(r, 2).c_str()), held.text(r, 0),
                      ChangeLogBooks::storedBytes(std::atoll(held.text(r, 1).c_str()), std::atoll(held.text(r, 3).c_str())),
                      ChangeLogBooks::Clock::now());
    // The hub's thread parses what strangers send, up to 32 MiB of large
    // messages at a time: it runs at the background priority, so that a
    // flood of them is slowed down rather than the sockets (its joins go
    // before that flood: see RealtimeWorkLanes). The row checks multiply
    // with every subscriber a stranger opens: they run a little below the
    // threads that answer requests, so sign-in and the sockets win a core
    // first, but not so far below that a change waits seconds for a core.
    db_.lowerServerPriority(kBackgroundNiceness);
    thread_ = std::thread([this] {
        lowerThisThreadPriority(kBackgroundNiceness);
        BackendContext::useConnectionOnThisThread(&db_);
        while (auto work = work_.take()) (*work)();
    });
    post([this](Frames&, StateLock&) { syncFullAccounts(); });
    for (int i = 0; i < kCheckThreads; ++i) {
        checkerDbs_[static_cast<std::size_t>(i)]->lowerServerPriority(kRealtimeNiceness);
        checkers_.emplace_back([this, i] { checkChanges(i); });
    }
    return true;
}

void RealtimeHub::post(std::function<void(Frames&, StateLock&)> work, ClientId answered, ClientId client, bool heavy) {
    auto run = [this, work = std::move(work), answered] {
        Frames out;
        StateLock lock(stateMutex_, std::defer_lock);
        try {
            work(out, lock);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "realtime: internal error: %s\n", failure.what());
        }
        if (!lock.owns_lock()) lock.lock();
        if (!out.empty() || answered) sink_(std::move(out), answered);
    };
    work_.add(client, std::move(run), heavy);
}

bool RealtimeHub::isGone(ClientId client) {
    std::lock_guard guard(goneMutex_);
    return gone_.count(client) > 0;
}

void RealtimeHub::message(ClientId client, std::string text) {
    post(
        [this, client, text = std::move(text)](Frames& out, StateLock& lock) {
            if (isGone(client)) return;
            auto frame = parseJsonText(text);
            if (!frame || !frame->is_array() || frame->size() != 5 || !(*frame)[2].is_string() || !(*frame)[3].is_string()) {
                out.push_back(Outgoing::closing(client, WebSocketConnection::kInvalidData, "invalid message"));
                return;
            }
            handleFrame(client, *frame, out, lock);
        },
        client, client, true);
}

void RealtimeHub::message(ClientId client, json frame) {
    post(
        [this, client, frame = std::move(frame)](Frames& out, StateLock& lock) {
            if (!isGone(client)) handleFrame(client, frame, out, lock);
        },
        client, client);
}

void RealtimeHub::clientGone(ClientId client) {
    {
        std::lock_guard guard(goneMutex_);
        gone_.insert(client);
    }
    // After the messages of the client that still wait.
    post(
        [this, client](Frames&, StateLock& lock) {
            {
                std::lock_guard guard(goneMutex_);
                gone_.erase(client);
            }
            lock.lock();
            auto subscriber = subscribers_.find(client);
            if (subscriber == subscribers_.end()) return;
            channelCount_ -= subscriber->second.channels.size();
            subscribers_.erase(subscriber);
        },
        0, client);
}

void RealtimeHub::changes(std::vector<Change> changes) {
    std::vector<Change> refused;
    bool due = false;
    {
        // The log's books first: a change whose values it did not keep (its
        // account's share, or the whole log, was full) is refused too.
        std::lock_guard lock(logMutex_);
        auto now = ChangeLogBooks::Clock::now();
        for (const auto& change : changes)
            if (change.bytes >= 0) logBooks_.add(change.id, change.account, ChangeLogBooks::storedBytes(change.bytes), now);
        due = logBooks_.due();
    }
    if (due) post([this](Frames&, StateLock&) { syncFullAccounts(); });
    for (auto& change : changes) {
        // The short values tell whom a change not queued may be for; a queued one does not keep them.
        std::string values = std::move(change.values);
        change.values.clear();
        if (change.bytes >= 0 && queue_.add(change)) continue;
        change.values = std::move(values);
        refused.push_back(std::move(change));
    }
    if (refused.empty()) return;
    // So many changes wait that these are not kept: whoever may follow them
    // has fallen too far behind, and reads anew.
    std::fprintf(stderr, "realtime: %zu changes not queued, %zu waiting\n", refused.size(), queue_.waiting());
    failFollowers(refused, "Changes fell too far behind");
}

void RealtimeHub::sessionsEnded(std::vector<std::string> sessionIds) {
    post([this, ended = std::set<std::string>(sessionIds.begin(), sessionIds.end())](Frames& out, StateLock& lock) {
        lock.lock();
        for (auto& [client, subscriber] : subscribers_) {
            std::vector<std::string> closing;
            for (const auto& [topic, channel] : subscriber.channels)
                if (!channel.caller.sessionId.empty() && ended.count(lowerAscii(channel.caller.sessionId))) closing.push_back(topic);
            for (const auto& topic : closing) {
                closeChannel(client, subscriber.channels.at(topic), "Session ended", out);
                removeChannel(client, topic);
            }
        }
    });
}

void RealtimeHub::tick() {
    post([this](Frames& out, StateLock& lock) {
        // The change log keeps five minutes, and every change still waiting for its check.
        if (++ticks_ % 10 == 0) {
            long long oldest = queue_.oldestId();
            db_.exec("DELETE FROM realtime.changes WHERE commit_timestamp < now() - interval '5 minutes' AND ($1::bigint = 0 OR id < $1::bigint)",
                     {std::to_string(oldest)});
            long long trimmed = 0;
            {
                std::lock_guard guard(logMutex_);
                logBooks_.trim(ChangeLogBooks::Clock::now() - kChangeLogKept, oldest);
                if (logBooks_.vacuumDue()) trimmed = logBooks_.unvacuumed();
            }
            // The space of the rows trimmed is free for new ones once the
            // log is vacuumed; until then it counts as held.
            // (It may take longer than a statement of a request may.)
            if (trimmed > 0) {
                db_.setSessionSetting("statement_timeout", "0");
                bool vacuumed = db_.exec("VACUUM realtime.changes").ok;
                db_.setSessionSetting("statement_timeout", std::to_string(ctx_.settings.statementTimeoutMs));
                std::lock_guard guard(logMutex_);
                if (vacuumed) logBooks_.vacuumed(trimmed);
            }
            syncFullAccounts();
        }
        lock.lock();
        long long now = ctx_.now();
        for (auto& [client, subscriber] : subscribers_) {
            std::vector<std::string> expired;
            for (const auto& [topic, channel] : subscriber.channels)
                if (channel.caller.expiresAt != 0 && channel.caller.expiresAt <= now) expired.push_back(topic);
            for (const auto& topic : expired) {
                const Channel& channel = subscriber.channels.at(topic);
                out.push_back({client, phoenixFrame(channel.joinRef, channel.joinRef, topic, "phx_error", {{"reason", "Token has expired"}})});
                removeChannel(client, topic);
            }
        }
    });
}

// Tells the change log's trigger which accounts' shares (and whether the
// whole log) are full, as the books have it now. On the hub's thread only,
// so the marks reach the database in the order the books made them.
void RealtimeHub::syncFullAccounts() {
    ChangeLogBooks::Marks marks;
    {
        std::lock_guard guard(logMutex_);
        marks = logBooks_.marks();
    }
    for (const auto& key : marks.full) {
        std::fprintf(stderr, "realtime: the change log is full for %s\n", key == ChangeLogBooks::kAll ? "everyone" : "an account");
        db_.exec("INSERT INTO realtime.full_accounts (account) VALUES ($1) ON CONFLICT DO NOTHING", {key});
    }
    for (const auto& key : marks.free) db_.exec("DELETE FROM realtime.full_accounts WHERE account = $1", {key});
}

void RealtimeHub::setChangeLogCaps(long long maxBytes, long long maxPerAccount) {
    {
        std::lock_guard guard(logMutex_);
        logBooks_.setCaps(maxBytes, maxPerAccount);
    }
    post([this](Frames&, StateLock&) { syncFullAccounts(); });
}

long long RealtimeHub::changeLogBytes() {
    std::lock_guard guard(logMutex_);
    return logBooks_.bytes();
}

std::size_t RealtimeHub::bytesOf(const Channel& channel) {
    std::size_t bytes = 256 + channel.topic.size() + channel.joinRef.dump().size() + channel.caller.pg.claimsJson.size() +
                        channel.caller.pg.userId.size() + channel.caller.sessionId.size() + channel.caller.email.size();
    for (const auto& b : channel.bindings)
        bytes += 128 + b.table.size() + b.event.size() + b.filterColumn.size() + b.filterValue.size() + b.filterType.size() +
                 b.echo.dump().size();
    return bytes;
}

void RealtimeHub::removeChannel(ClientId client, const std::string& topic) {
    auto subscriber = subscribers_.find(client);
    if (subscriber == subscribers_.end()) return;
    auto channel = subscriber->second.channels.find(topic);
    if (channel == subscriber->second.channels.end()) return;
    subscriber->second.bytes -= channel->second.bytes;
    subscriber->second.channels.erase(channel);
    --channelCount_;
}

void RealtimeHub::closeChannel(ClientId client, const Channel& channel, const std::string& message, Frames& out) {
    out.push_back({client, phoenixFrame(channel.joinRef, nullptr, channel.topic, "system",
                                        {{"status", "error"}, {"extension", "system"}, {"message", message}, {"channel", channel.topic}})});
    out.push_back({client, phoenixFrame(channel.joinRef, nullptr, channel.topic, "phx_close", json::object())});
}

// The client joins a channel that erred again (and reads what it follows anew).
void RealtimeHub::failChannel(ClientId client, const Channel& channel, const std::string& reason, Frames& out) {
    out.push_back({client, phoenixFrame(channel.joinRef, channel.joinRef, channel.topic, "phx_error", {{"reason", reason}})});
}

RealtimeHub::Channel* RealtimeHub::channelOf(const Target& target) {
    auto subscriber = subscribers_.find(target.client);
    if (subscriber == subscribers_.end()) return nullptr;
    auto channel = subscriber->second.channels.find(target.topic);
    if (channel == subscriber->second.channels.end() || channel->second.serial != target.serial) return nullptr;
    return &channel->second;
}

std::optional<Caller> RealtimeHub::callerFor(const std::string& token) {
    if (token.empty() || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey)) {
        Caller anon;
        anon.expiresAt = 0; // never expires
        return anon;
    }
    return auth_.callerForToken(token);
}

void RealtimeHub::handleFrame(ClientId client, const json& frame, Frames& out, StateLock& lock) {
    const json& joinRef = frame[0];
    const json& ref = frame[1];
    std::string topic = frame[2].get<std::string>();
    std::string event = frame[3].get<std::string>();
    const json& payload = frame[4];
    // One message can never end the server: a fault answers this message only.
    try {
        if (topic == "phoenix" && event == "heartbeat") {
            if (answerHeartbeats) out.push_back(Outgoing::answer(client, phoenixFrame(nullptr, ref, topic, "phx_reply", reply("ok", json::object()))));
            return;
        }
        if (event == "phx_join") return join(client, joinRef, ref, topic, payload, out, lock);
        // The token is looked up before the subscriptions are locked.
        std::optional<Caller> caller;
        if (event == "access_token") {
            std::string token = payload.is_object() ? JsonFields(payload, "payload").text("access_token") : std::string();
            caller = callerFor(token);
        }
        lock.lock();
        Subscriber& subscriber = subscribers_[client];
        auto channel = subscriber.channels.find(topic);
        if (channel == subscriber.channels.end()) {
            out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", "unmatched topic"}}))));
            return;
        }
        if (event == "phx_leave") {
            json channelJoinRef = channel->second.joinRef;
            removeChannel(client, topic);
            out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", json::object()))));
            out.push_back({client, phoenixFrame(channelJoinRef, ref, topic, "phx_close", json::object())});
            return;
        }
        if (event == "access_token") {
            if (!caller) {
                closeChannel(client, channel->second, "Invalid token", out);
                removeChannel(client, topic);
                return;
            }
            subscriber.bytes -= channel->second.bytes;
            channel->second.caller = *caller;
            channel->second.bytes = bytesOf(channel->second);
            subscriber.bytes += channel->second.bytes;
            out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", json::object()))));
            return;
        }
        out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", "unsupported event " + event}}))));
    } catch (const BadField& bad) {
        out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", bad.what()}}))));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "realtime: internal error on %s: %s\n", topic.c_str(), failure.what());
        out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_error", {{"reason", "internal error"}})});
    }
}

void RealtimeHub::join(ClientId client, const json& joinRef, const json& ref, const std::string& topic, const json& payload,
                       Frames& out, StateLock& lock) {
    auto refuse = [&](const std::string& reason) {
        out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", reason}}))));
    };
    if (topic.rfind("realtime:", 0) != 0 || !payload.is_object()) return refuse("topic must start with realtime:");
    JsonFields fields(payload, "payload");
    auto config = fields.object("config");
    const json* changesField = config ? config->array("postgres_changes") : nullptr;
    json changes = changesField ? *changesField : json::array();
    if (changes.size() > kMaxChangesPerJoin)
        return refuse("at most " + std::to_string(kMaxChangesPerJoin) + " postgres_changes entries per channel");
    Channel channel;
    channel.topic = topic;
    channel.joinRef = joinRef;
    json accepted = json::array();
    for (const auto& item : changes) {
        if (!item.is_object()) return refuse("invalid postgres_changes configuration");
        JsonFields wanted(item, "postgres_changes");
        Binding binding;
        std::string schema = wanted.text("schema", "public");
        binding.table = wanted.text("table");
        std::string event = wanted.text("event", "*");
        binding.event = upper(event);
        if (schema != "public" || !followedTables().count(binding.table))
            return refuse("Unable to subscribe to changes of " + schema + "." + binding.table);
        if (binding.event != "*" && binding.event != "INSERT" && binding.event != "UPDATE" && binding.event != "DELETE")
            return refuse("Unknown event " + binding.event);
        std::string filter = wanted.text("filter");
        if (!filter.empty()) {
            auto eq = filter.find("=eq.");
            const CatalogTable* table = ctx_.catalog.table(binding.table);
            const CatalogColumn* column = eq == std::string::npos || !table ? nullptr : table->column(filter.substr(0, eq));
            if (!column) return refuse("Invalid filter " + filter);
            binding.filterColumn = column->name;
            binding.filterValue = filter.substr(eq + 4);
            binding.filterType = column->type;
        }
        binding.echo = {{"event", event}, {"schema", schema}, {"table", binding.table}};
        if (!filter.empty()) binding.echo["filter"] = filter;
        channel.bindings.push_back(std::move(binding));
    }
    lock.lock();
    Subscriber& subscriber = subscribers_[client];
    auto existing = subscriber.channels.find(topic);
    if (subscriber.channels.size() >= kMaxChannelsPerSocket && existing == subscriber.channels.end())
        return refuse("too many channels");
    // Each socket follows one table on a bounded number of channels, and
    // holds a bounded amount of subscriptions.
    for (const auto& table : followedTables()) {
        auto follows = [&](const Channel& c) {
            for (const auto& b : c.bindings)
                if (b.table == table) return true;
            return false;
        };
        if (!follows(channel)) continue;
        std::size_t following = 1;
        for (const auto& [otherTopic, other] : subscriber.channels)
            if (otherTopic != topic && follows(other)) ++following;
        if (following > kMaxChannelsPerTable) return refuse("too many channels following " + table);
    }
    std::size_t held = subscriber.bytes - (existing == subscriber.channels.end() ? 0 : existing->second.bytes);
    if (held + bytesOf(channel) > kMaxBytesPerSocket) return refuse("too many subscriptions on this connection");
    // The database is asked without the lock. Meanwhile only this thread
    // adds channels; the checking threads may only remove some.
    lock.unlock();
    auto caller = callerFor(fields.text("access_token"));
    if (!caller) return refuse("Invalid token");
    channel.caller = *caller;
    // Changes committed before the join whose notices are still on their
    // way are not delivered.
    PgResult last = db_.exec("SELECT coalesce(max(id), 0) FROM realtime.changes");
    channel.afterChange = last.ok ? std::atoll(last.text().c_str()) : 0;
    lock.lock();
    channel.serial = nextSerial_++;
    for (auto& binding : channel.bindings) {
        binding.id = nextBindingId_++;
        binding.echo["id"] = binding.id;
        accepted.push_back(binding.echo);
    }
    channel.bytes = bytesOf(channel);
    bool subscribes = !channel.bindings.empty();
    removeChannel(client, topic);
    Subscriber& joined = subscribers_[client];
    joined.bytes += channel.bytes;
    joined.channels[topic] = std::move(channel);
    ++channelCount_;
    out.push_back(Outgoing::answer(client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", {{"postgres_changes", accepted}}))));
    if (subscribes)
        out.push_back({client, phoenixFrame(joinRef, nullptr, topic, "system",
                                            {{"status", "ok"}, {"extension", "postgres_changes"},
                                             {"message", "Subscribed to PostgreSQL"}, {"channel", topic.substr(9)}})});
}

std::string RealtimeHub::groupOf(const Caller& caller, const std::string& table) const {
    return caller.pg.role + "\n" + (readAlike_.count(table) ? std::string() : caller.pg.userId);
}

// Whether the filter of `binding` (a column's value) lets `value` through.
bool RealtimeHub::filterLets(const Binding& binding, const std::optional<std::string>& value) {
    if (!value) return false;
    return binding.filterType == "uuid" ? lowerAscii(*value) == lowerAscii(binding.filterValue) : *value == binding.filterValue;
}

const json& RealtimeHub::columnsOf(const std::string& table) {
    static const json none = json::array();
    auto it = columns_.find(table);
    return it == columns_.end() ? none : it->second;
}

std::vector<int> RealtimeHub::matching(const std::vector<Binding>& bindings, const std::string& table, const std::string& type,
                                       const json& values) {
    std::vector<int> ids;
    for (const auto& binding : bindings) {
        if (binding.table != table || (binding.event != "*" && binding.event != type)) continue;
        if (!binding.filterColumn.empty() &&
            !filterLets(binding, values.contains(binding.filterColumn) ? filterText(values[binding.filterColumn]) : std::nullopt))
            continue;
        ids.push_back(binding.id);
    }
    return ids;
}

void RealtimeHub::checkChanges(int index) {
    lowerThisThreadPriority(kRealtimeNiceness);
    PgConnection& db = *checkerDbs_[static_cast<std::size_t>(index)];
    BackendContext::useConnectionOnThisThread(&db);
    for (;;) {
        room_(stopping_);
        // As many changes as make about kFramesPerCheck frames if each went
        // to every channel: a check with hundreds of subscribers is short.
        std::size_t channels = std::max<std::size_t>(1, channelCount_.load(std::memory_order_relaxed));
        auto changes = queue_.takeSome(kChangesPerCheck, std::clamp<std::size_t>(kFramesPerCheck / channels, 1, kChangesPerCheck));
        if (changes.empty()) break;
        try {
            check(db, changes);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "realtime: changes from %lld on not checked: %s\n", changes.front().id, failure.what());
        }
        for (const auto& change : changes) queue_.done(change);
    }
}

void RealtimeHub::failFollowers(const std::vector<Change>& notices, const std::string& reason) {
    // Each notice's short values, read once.
    std::vector<json> values;
    values.reserve(notices.size());
    for (const auto& notice : notices) {
        auto parsed = notice.values.empty() ? std::nullopt : parseJsonText(notice.values);
        values.push_back(parsed && parsed->is_object() ? std::move(*parsed) : json());
    }
    Frames out;
    std::lock_guard lock(stateMutex_);
    for (auto& [client, subscriber] : subscribers_) {
        std::vector<std::string> failing;
        for (const auto& [topic, channel] : subscriber.channels) {
            bool follows = false;
            for (const auto& binding : channel.bindings)
                for (std::size_t n = 0; n < notices.size() && !follows; ++n) follows = mayFollow(binding, notices[n], values[n]);
            if (follows) failing.push_back(topic);
        }
        for (const auto& topic : failing) {
            failChannel(client, subscriber.channels.at(topic), reason, out);
            removeChannel(client, topic);
        }
    }
    if (!out.empty()) sink_(std::move(out), 0);
}

// Whether a change known by its notice alone may be for `binding`: one of
// its table and event whose version has the filter's value (as the
// notice's short values tell), or, when the notice does not carry the
// filter's column, unless the filter names the row's one key column and
// another key.
bool RealtimeHub::mayFollow(const Binding& binding, const Change& notice, const json& values) const {
    if (notice.table.empty()) return true;
    if (binding.table != notice.table) return false;
    if (!notice.type.empty() && binding.event != "*" && binding.event != notice.type) return false;
    if (binding.filterColumn.empty()) return true;
    if (values.is_object() && values.contains(binding.filterColumn))
        return filterLets(binding, filterText(values[binding.filterColumn]));
    const CatalogTable* table = ctx_.catalog.table(notice.table);
    if (!table || table->primaryKey.size() != 1 || table->primaryKey.front() != binding.filterColumn) return true;
    auto key = parseJsonText(notice.key);
    auto value = key && key->is_array() && key->size() == 1 ? filterText((*key)[0]) : std::nullopt;
    if (!value) return true;
    return filterLets(binding, value);
}

std::optional<std::vector<RealtimeHub::ChangeRow>> RealtimeHub::readChanges(PgConnection& db, const std::vector<Change>& notices) {
    std::vector<std::string> ids;
    std::size_t wanted = 0;
    for (const auto& notice : notices) {
        if (notice.ids.empty()) ids.push_back(std::to_string(notice.id));
        for (long long id : notice.ids) ids.push_back(std::to_string(id));
    }
    wanted = ids.size();
    PgResult rows = db.exec("SELECT id, table_name, type, coalesce(record::text, 'null'), coalesce(old_record::text, 'null'), "
                            "to_json(commit_timestamp)::text FROM realtime.changes WHERE id = ANY($1::bigint[]) ORDER BY id",
                            {arrayLiteral(ids)});
    if (!rows.ok) {
        std::fprintf(stderr, "realtime: changes not read: %s\n", rows.error.message.c_str());
        // Who they were for is unknown: every channel following their tables reads anew.
        failFollowers(notices, "Changes could not be read");
        return std::nullopt;
    }
    std::vector<ChangeRow> changes;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        ChangeRow change;
        change.id = std::atoll(rows.text(r, 0).c_str());
        change.table = rows.text(r, 1);
        change.type = rows.text(r, 2);
        change.recordText = rows.text(r, change.type == "DELETE" ? 4 : 3);
        change.record = json::parse(change.recordText);
        change.oldRecord = change.type == "UPDATE" ? json::parse(rows.text(r, 4)) : json();
        change.commitTimestamp = json::parse(rows.text(r, 5));
        changes.push_back(std::move(change));
    }
    if (changes.size() < wanted) std::fprintf(stderr, "realtime: %zu changes not read: gone\n", wanted - changes.size());
    return changes;
}

// Each change is sent as its own record (a new row, the row as an update
// left it, a deleted row's old values) to the channels whose filters it
// matches and whose group may read it as it is, under the table's read
// policies (realtime.readable_records): a version another commit has since
// replaced is still sent, to whoever could read it, and one nobody else
// could read (a private text published over at once) never is.
void RealtimeHub::check(PgConnection& db, const std::vector<Change>& notices) {
    std::vector<Change> wanted;
    {
        // Changes of tables nobody follows: nothing to read.
        std::set<std::string> followed;
        std::lock_guard lock(stateMutex_);
        for (const auto& [client, subscriber] : subscribers_)
            for (const auto& [topic, channel] : subscriber.channels)
                for (const auto& binding : channel.bindings) followed.insert(binding.table);
        for (const auto& notice : notices)
            if (notice.table.empty() || followed.count(notice.table)) wanted.push_back(notice);
    }
    if (wanted.empty()) return;
    db.setSessionSetting("statement_timeout", std::to_string(ctx_.limits.statementTimeoutMs.load()));
    auto read = readChanges(db, wanted);
    if (!read) return;
    std::map<long long, RealtimeChangeQueue::Clock::time_point> queuedAt;
    std::map<long long, std::size_t> turn; // the change's place among those taken
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        const auto& notice = wanted[n];
        queuedAt[notice.id] = notice.queued;
        turn[notice.id] = n;
        for (long long id : notice.ids) {
            queuedAt[id] = notice.queued;
            turn[id] = n;
        }
    }
    // Sent in the order the lanes were taken (the lane that has had least
    // first), each row's changes in commit order: a row is in one of them.
    std::stable_sort(read->begin(), read->end(), [&](const ChangeRow& a, const ChangeRow& b) { return turn[a.id] < turn[b.id]; });

    // A channel following a table of these changes, as it was when they
    // were matched: its bindings copied, so that the changes are matched
    // and their frames made without the lock (taken again only to see
    // that the channels are still there, and to hand the frames on).
    struct Follower {
        ClientId client = 0;
        std::string topic;
        std::uint64_t serial = 0;
        std::string session; // lower case; empty for anon
        std::size_t group = 0;
        std::string table;
        long long afterChange = 0;
        nlohmann::json joinRef;
        std::vector<Binding> bindings;
        std::vector<std::size_t> sameChannel; // the followers of the channel's other tables
        // The start of a change's frame for the bindings `headIds`.
        std::vector<int> headIds;
        QByteArray head;
    };
    // A group of channels that read rows alike, and the changes it is to
    // see, one query per table.
    struct Group {
        std::string key;
        std::map<std::string, PgCaller> callers;               // by session ("" for anon)
        std::map<std::string, std::vector<std::size_t>> items; // by table: the changes it is checked for
    };
    // One change and whom it is for.
    struct Item {
        ChangeRow change;
        const CatalogTable* table = nullptr;
        bool overdue = false;
        std::vector<std::size_t> targets;    // followers
        std::vector<char> checked, readable; // by group: it was checked for the group, the group may read it
        Frames frames;                       // one per target that may read it, made without the lock
        std::vector<std::size_t> framed;     // the follower of each
    };
    std::vector<Item> items;
    std::vector<Follower> followers;
    std::vector<Group> groups;
    std::set<std::string> sessions;
    std::map<std::string, std::vector<std::size_t>> byTable; // each table's followers
    auto now = RealtimeChangeQueue::Clock::now();
    {
        std::lock_guard lock(stateMutex_);
        long long seconds = ctx_.now();
        std::map<std::string, std::size_t> groupAt;
        std::map<std::pair<ClientId, std::string>, std::vector<std::size_t>> byChannel;
        for (const auto& change : *read) byTable.try_emplace(change.table);
        for (auto& [table, list] : byTable) {
            for (const auto& [client, subscriber] : subscribers_) {
                for (const auto& [topic, channel] : subscriber.channels) {
                    if (channel.caller.expiresAt != 0 && channel.caller.expiresAt <= seconds) continue; // expired by tick()
                    bool follows = false;
                    for (const auto& binding : channel.bindings) follows = follows || binding.table == table;
                    if (!follows) continue;
                    Follower follower;
                    follower.client = client;
                    follower.topic = topic;
                    follower.serial = channel.serial;
                    follower.session = lowerAscii(channel.caller.sessionId);
                    follower.table = table;
                    follower.afterChange = channel.afterChange;
                    follower.joinRef = channel.joinRef;
                    follower.bindings = channel.bindings;
                    std::string key = groupOf(channel.caller, table);
                    auto [groupIt, newGroup] = groupAt.try_emplace(key, groups.size());
                    if (newGroup) groups.push_back({key, {}, {}});
                    follower.group = groupIt->second;
                    Group& group = groups[follower.group];
                    if (!group.callers.count(follower.session)) group.callers.emplace(follower.session, channel.caller.pg);
                    if (channel.caller.authenticated()) sessions.insert(follower.session);
                    byChannel[{client, topic}].push_back(followers.size());
                    list.push_back(followers.size());
                    followers.push_back(std::move(follower));
                }
            }
        }
        for (const auto& [channel, indexes] : byChannel)
            if (indexes.size() > 1)
                for (std::size_t index : indexes) followers[index].sameChannel = indexes;
    }
    // Whom each change is for.
    for (auto& change : *read) {
        Item item;
        item.table = ctx_.catalog.table(change.table);
        if (!item.table || item.table->primaryKey.empty() || !change.record.is_object()) continue;
        item.overdue = now - queuedAt[change.id] > kMaxChangeWait;
        for (std::size_t index : byTable[change.table]) {
            const Follower& follower = followers[index];
            if (change.id <= follower.afterChange) continue;
            if (matching(follower.bindings, change.table, change.type, change.record).empty()) continue;
            item.targets.push_back(index);
        }
        if (item.targets.empty()) continue;
        item.change = std::move(change);
        std::size_t at = items.size();
        if (!item.overdue) {
            std::set<std::size_t> seen;
            for (std::size_t index : item.targets)
                if (seen.insert(followers[index].group).second) groups[followers[index].group].items[item.change.table].push_back(at);
        }
        items.push_back(std::move(item));
    }
    if (items.empty()) return;
    for (auto& item : items) {
        item.checked.assign(groups.size(), 0);
        item.readable.assign(groups.size(), 0);
    }

    // One snapshot for every change and group: the sessions, then which
    // records of each table each group may read, as one of its members
    // whose session lives.
    std::set<std::string> live;
    bool sessionsKnown = false;
    bool anyToCheck = false;
    for (const auto& item : items) anyToCheck = anyToCheck || !item.overdue;
    if (anyToCheck) {
        PgTransaction tx(db, nullptr);
        tx.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        if (!sessions.empty()) {
            PgResult alive = tx.exec("SELECT id::text FROM auth.sessions WHERE id = ANY($1::uuid[])",
                                     {arrayLiteral(std::vector<std::string>(sessions.begin(), sessions.end()))});
            for (std::size_t r = 0; r < alive.rows.size(); ++r) live.insert(alive.text(r, 0));
        }
        sessionsKnown = tx.ok();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            Group& group = groups[g];
            if (group.items.empty()) continue;
            const PgCaller* caller = nullptr;
            for (const auto& [session, member] : group.callers)
                if (session.empty() || live.count(session)) caller = &member;
            if (!caller) continue; // every session of the group ended
            if (!tx.ok() || !tx.actAs(*caller)) break;
            for (const auto& [tableName, indexes] : group.items) {
                std::string records = "[";
                for (std::size_t index : indexes) records += (records.size() > 1 ? "," : "") + items[index].change.recordText;
                records += "]";
                PgResult r = tx.exec("SELECT n FROM realtime.readable_records($1, $2::jsonb) AS n", {tableName, records});
                if (!r.ok) break;
                for (std::size_t row = 0; row < r.rows.size(); ++row) {
                    std::size_t n = static_cast<std::size_t>(std::atoll(r.text(row, 0).c_str()));
                    if (n >= 1 && n <= indexes.size()) items[indexes[n - 1]].readable[g] = 1;
                }
                for (std::size_t index : indexes) items[index].checked[g] = 1;
            }
            if (!tx.ok()) break;
        }
        if (!tx.ok()) std::fprintf(stderr, "realtime: changes from %lld on not checked: %s\n", items.front().change.id, tx.error().message.c_str());
    }

    // Each change's data once, and its frames, made without the lock.
    static const QByteArray tail = QByteArray::fromRawData("}]", 2); // shared by every frame, not counted
    for (auto& item : items) {
        const ChangeRow& change = item.change;
        bool anyReadable = false;
        for (char readable : item.readable) anyReadable = anyReadable || readable;
        if (!anyReadable) continue;
        json payload{{"schema", "public"}, {"table", change.table}, {"commit_timestamp", change.commitTimestamp},
                     {"type", change.type}, {"columns", columnsOf(change.table)}, {"errors", nullptr}};
        payload[change.type == "DELETE" ? "old_record" : "record"] = change.record;
        if (change.type == "UPDATE") {
            json keyOnlyOld = json::object();
            if (change.oldRecord.is_object())
                for (const auto& key : item.table->primaryKey)
                    if (change.oldRecord.contains(key)) keyOnlyOld[key] = change.oldRecord[key];
            payload["old_record"] = keyOnlyOld;
        }
        QByteArray data = QByteArray::fromStdString(dumpJson(payload));
        item.frames.reserve(item.targets.size());
        item.framed.reserve(item.targets.size());
        for (std::size_t index : item.targets) {
            Follower& follower = followers[index];
            if (!item.checked[follower.group] || !item.readable[follower.group]) continue;
            std::vector<int> ids = matching(follower.bindings, change.table, change.type, change.record);
            if (follower.head.isEmpty() || ids != follower.headIds) {
                follower.headIds = ids;
                follower.head = QByteArray::fromStdString("[" + dumpJson(follower.joinRef) + ",null," + dumpJson(json(follower.topic)) +
                                                          ",\"postgres_changes\",{\"ids\":" + json(ids).dump() + ",\"data\":");
            }
            item.frames.push_back({follower.client, follower.head, data, tail});
            item.framed.push_back(index);
        }
    }

    std::lock_guard lock(stateMutex_);
    // Each follower's channel as it is now, looked at once: gone (it left
    // or joined again meanwhile), its session ended, read by another
    // identity (a token of another user), its socket fallen too far
    // behind, or open.
    enum class State : char { Unknown, Gone, Ended, Moved, Behind, Open };
    std::vector<State> states(followers.size(), State::Unknown);
    std::vector<Channel*> channels(followers.size(), nullptr);
    std::map<ClientId, bool> behind; // asked once per client
    auto stateOf = [&](std::size_t index) {
        if (states[index] != State::Unknown) return states[index];
        const Follower& follower = followers[index];
        Channel* channel = channelOf({follower.client, follower.topic, follower.serial, follower.session});
        channels[index] = channel;
        if (!channel) return states[index] = State::Gone;
        if (!follower.session.empty() && sessionsKnown && !live.count(follower.session)) return states[index] = State::Ended;
        if (groupOf(channel->caller, follower.table) != groups[follower.group].key) return states[index] = State::Moved;
        auto [at, made] = behind.try_emplace(follower.client, false);
        if (made) at->second = behind_(follower.client);
        return states[index] = at->second ? State::Behind : State::Open;
    };
    // A channel that goes ends for each of its tables' followers.
    auto gone = [&](std::size_t index) {
        states[index] = State::Gone;
        for (std::size_t other : followers[index].sameChannel) states[other] = State::Gone;
        removeChannel(followers[index].client, followers[index].topic);
    };
    for (auto& item : items) {
        const ChangeRow& change = item.change;
        if (item.overdue) std::fprintf(stderr, "realtime: change %lld waited too long to be checked\n", change.id);
        // Most often every target is open: the frames made go as they are.
        bool allOpen = true;
        for (std::size_t index : item.targets)
            allOpen = allOpen && stateOf(index) == State::Open && item.checked[followers[index].group];
        if (allOpen) {
            if (!item.frames.empty()) sink_(std::move(item.frames), 0);
            continue;
        }
        Frames out;
        std::size_t next = 0; // in item.frames
        for (std::size_t index : item.targets) {
            bool framed = next < item.framed.size() && item.framed[next] == index;
            Outgoing* frame = framed ? &item.frames[next++] : nullptr;
            State state = stateOf(index);
            if (state == State::Gone) continue;
            const Follower& follower = followers[index];
            Channel& channel = *channels[index];
            if (state == State::Ended) {
                // The session ended (its notice may still be on its way): the channel goes now.
                closeChannel(follower.client, channel, "Session ended", out);
                gone(index);
                continue;
            }
            if (state == State::Moved || !item.checked[follower.group]) {
                // Not served: the client reads what the channel follows anew.
                failChannel(follower.client, channel, item.overdue ? "Changes waited too long" : "Changes could not be checked", out);
                gone(index);
                continue;
            }
            if (!frame) continue; // not readable by it
            if (state == State::Behind) {
                // What it has not taken is too much to queue more: told, not skipped.
                failChannel(follower.client, channel, "Changes fell too far behind", out);
                gone(index);
                continue;
            }
            out.push_back(std::move(*frame));
        }
        if (!out.empty()) sink_(std::move(out), 0);
    }
}

} // namespace zarid
