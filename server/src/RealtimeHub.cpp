#include "RealtimeHub.hpp"

#include "Priority.hpp"

#include <cstdio>
#include <unordered_map>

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

RealtimeHub::RealtimeHub(BackendContext& context, AuthEndpoints& auth, Sink sink)
    : ctx_(context), auth_(auth), sink_(std::move(sink)), db_(context.settings.database) {}

RealtimeHub::~RealtimeHub() { thread_.reset(); }

bool RealtimeHub::start(std::string* error) {
    std::string message;
    if (!db_.connect(&message)) {
        if (error) *error = "cannot connect to the database: " + message;
        return false;
    }
    db_.setSessionSetting("statement_timeout", std::to_string(ctx_.settings.statementTimeoutMs));
    // The row checks multiply with every subscriber a stranger opens: they
    // run below the threads that answer requests, so sign-in and the
    // sockets win a core first.
    db_.lowerServerPriority(kBackgroundNiceness);
    thread_ = std::make_unique<RequestWorkerPool>(1, WorkerShares{}, [this](int) {
        lowerThisThreadPriority(kBackgroundNiceness);
        BackendContext::useConnectionOnThisThread(&db_);
    });
    return true;
}

void RealtimeHub::post(std::function<void(Frames&)> work, ClientId answered) {
    if (!thread_) return;
    thread_->submit([this, work = std::move(work), answered] {
        Frames out;
        try {
            work(out);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "realtime: internal error: %s\n", failure.what());
        }
        if (!out.empty() || answered) sink_(std::move(out), answered);
    });
}

void RealtimeHub::message(ClientId client, std::string text) {
    post(
        [this, client, text = std::move(text)](Frames& out) {
            auto frame = parseJsonText(text);
            if (!frame || !frame->is_array() || frame->size() != 5 || !(*frame)[2].is_string() || !(*frame)[3].is_string()) return;
            handleFrame(client, *frame, out);
        },
        client);
}

void RealtimeHub::message(ClientId client, json frame) {
    post([this, client, frame = std::move(frame)](Frames& out) { handleFrame(client, frame, out); }, client);
}

void RealtimeHub::clientGone(ClientId client) {
    post([this, client](Frames&) { subscribers_.erase(client); });
}

void RealtimeHub::changes(std::vector<long long> ids) {
    post([this, ids = std::move(ids)](Frames& out) {
        bool listening = false;
        for (const auto& [client, subscriber] : subscribers_)
            for (const auto& [topic, channel] : subscriber.channels) listening = listening || !channel.bindings.empty();
        if (!listening) return;
        std::vector<std::string> texts;
        for (long long id : ids) texts.push_back(std::to_string(id));
        PgResult rows = db_.exec("SELECT id, table_name, type, coalesce(record::text, 'null'), coalesce(old_record::text, 'null'), "
                                 "to_json(commit_timestamp)::text FROM realtime.changes WHERE id = ANY($1::bigint[])",
                                 {arrayLiteral(texts)});
        if (!rows.ok) {
            std::fprintf(stderr, "realtime: changes not read: %s\n", rows.error.message.c_str());
            return;
        }
        std::unordered_map<long long, Change> found;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            Change change;
            change.id = std::atoll(rows.text(r, 0).c_str());
            change.table = rows.text(r, 1);
            change.type = rows.text(r, 2);
            change.record = json::parse(rows.text(r, 3));
            change.oldRecord = json::parse(rows.text(r, 4));
            change.commitTimestamp = json::parse(rows.text(r, 5));
            found[change.id] = std::move(change);
        }
        // In the order of their notices, which is the order of their commits.
        for (long long id : ids) {
            auto it = found.find(id);
            if (it == found.end()) continue;
            try {
                deliver(it->second, out);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "realtime: change %lld not delivered: %s\n", id, failure.what());
            }
        }
    });
}

void RealtimeHub::sessionsEnded(std::vector<std::string> sessionIds) {
    post([this, ended = std::set<std::string>(sessionIds.begin(), sessionIds.end())](Frames& out) {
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
    post([this](Frames& out) {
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
        if (++ticks_ % 10 == 0) db_.exec("DELETE FROM realtime.changes WHERE commit_timestamp < now() - interval '5 minutes'");
    });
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
}

void RealtimeHub::closeChannel(ClientId client, const Channel& channel, const std::string& message, Frames& out) {
    out.push_back({client, phoenixFrame(channel.joinRef, nullptr, channel.topic, "system",
                                        {{"status", "error"}, {"extension", "system"}, {"message", message}, {"channel", channel.topic}})});
    out.push_back({client, phoenixFrame(channel.joinRef, nullptr, channel.topic, "phx_close", json::object())});
}

std::optional<Caller> RealtimeHub::callerFor(const std::string& token) {
    if (token.empty() || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey)) {
        Caller anon;
        anon.expiresAt = 0; // never expires
        return anon;
    }
    return auth_.callerForToken(token);
}

void RealtimeHub::handleFrame(ClientId client, const json& frame, Frames& out) {
    const json& joinRef = frame[0];
    const json& ref = frame[1];
    std::string topic = frame[2].get<std::string>();
    std::string event = frame[3].get<std::string>();
    const json& payload = frame[4];
    // One message can never end the server: a fault answers this message only.
    try {
        if (topic == "phoenix" && event == "heartbeat") {
            if (answerHeartbeats) out.push_back({client, phoenixFrame(nullptr, ref, topic, "phx_reply", reply("ok", json::object()))});
            return;
        }
        if (event == "phx_join") return join(client, joinRef, ref, topic, payload, out);
        Subscriber& subscriber = subscribers_[client];
        auto channel = subscriber.channels.find(topic);
        if (channel == subscriber.channels.end()) {
            out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", "unmatched topic"}}))});
            return;
        }
        if (event == "phx_leave") {
            json channelJoinRef = channel->second.joinRef;
            removeChannel(client, topic);
            out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", json::object()))});
            out.push_back({client, phoenixFrame(channelJoinRef, ref, topic, "phx_close", json::object())});
            return;
        }
        if (event == "access_token") {
            std::string token = payload.is_object() ? JsonFields(payload, "payload").text("access_token") : std::string();
            auto caller = callerFor(token);
            if (!caller) {
                closeChannel(client, channel->second, "Invalid token", out);
                removeChannel(client, topic);
                return;
            }
            subscriber.bytes -= channel->second.bytes;
            channel->second.caller = *caller;
            channel->second.bytes = bytesOf(channel->second);
            subscriber.bytes += channel->second.bytes;
            out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", json::object()))});
            return;
        }
        out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", "unsupported event " + event}}))});
    } catch (const BadField& bad) {
        out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", bad.what()}}))});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "realtime: internal error on %s: %s\n", topic.c_str(), failure.what());
        out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_error", {{"reason", "internal error"}})});
    }
}

void RealtimeHub::join(ClientId client, const json& joinRef, const json& ref, const std::string& topic, const json& payload,
                       Frames& out) {
    auto refuse = [&](const std::string& reason) {
        out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("error", {{"reason", reason}}))});
    };
    if (topic.rfind("realtime:", 0) != 0 || !payload.is_object()) return refuse("topic must start with realtime:");
    Subscriber& subscriber = subscribers_[client];
    auto existing = subscriber.channels.find(topic);
    if (subscriber.channels.size() >= kMaxChannelsPerSocket && existing == subscriber.channels.end())
        return refuse("too many channels");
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

    auto caller = callerFor(fields.text("access_token"));
    if (!caller) return refuse("Invalid token");
    channel.caller = *caller;
    // Changes committed before the join whose notices are still on their
    // way are not delivered.
    PgResult last = db_.exec("SELECT coalesce(max(id), 0) FROM realtime.changes");
    channel.afterChange = last.ok ? std::atoll(last.text().c_str()) : 0;
    for (auto& binding : channel.bindings) {
        binding.id = nextBindingId_++;
        binding.echo["id"] = binding.id;
        accepted.push_back(binding.echo);
    }
    channel.bytes = bytesOf(channel);
    bool subscribes = !channel.bindings.empty();
    removeChannel(client, topic);
    subscriber.bytes += channel.bytes;
    subscriber.channels[topic] = std::move(channel);
    out.push_back({client, phoenixFrame(joinRef, ref, topic, "phx_reply", reply("ok", {{"postgres_changes", accepted}}))});
    if (subscribes)
        out.push_back({client, phoenixFrame(joinRef, nullptr, topic, "system",
                                            {{"status", "ok"}, {"extension", "postgres_changes"},
                                             {"message", "Subscribed to PostgreSQL"}, {"channel", topic.substr(9)}})});
}

const json& RealtimeHub::columnsOf(const std::string& table) {
    auto it = columns_.find(table);
    if (it != columns_.end()) return it->second;
    json columns = json::array();
    if (const CatalogTable* t = ctx_.catalog.table(table))
        for (const auto& c : t->columns) columns.push_back({{"name", c.name}, {"type", c.type}});
    return columns_[table] = columns;
}

void RealtimeHub::deliver(const Change& change, Frames& out) {
    const CatalogTable* table = ctx_.catalog.table(change.table);
    bool deleted = change.type == "DELETE";
    const json& row = deleted ? change.oldRecord : change.record;
    if (!table || table->primaryKey.empty() || !row.is_object()) return;

    auto matching = [&](const std::vector<Binding>& bindings, const json& values) {
        std::vector<int> ids;
        for (const auto& binding : bindings) {
            if (binding.table != change.table || (binding.event != "*" && binding.event != change.type)) continue;
            if (!binding.filterColumn.empty()) {
                auto value = values.contains(binding.filterColumn) ? filterText(values[binding.filterColumn]) : std::nullopt;
                bool uuid = binding.filterType == "uuid";
                if (!value || (uuid ? lowerAscii(*value) != lowerAscii(binding.filterValue) : *value != binding.filterValue))
                    continue;
            }
            ids.push_back(binding.id);
        }
        return ids;
    };

    // The subscribers the change is for, by who they are.
    struct Target {
        ClientId client;
        std::string topic;
    };
    struct Audience {
        Caller caller;
        std::vector<Target> targets;
    };
    std::map<std::string, Audience> audiences;
    std::set<std::string> sessions;
    long long now = ctx_.now();
    for (const auto& [client, subscriber] : subscribers_) {
        for (const auto& [topic, channel] : subscriber.channels) {
            if (change.id <= channel.afterChange) continue;
            if (channel.caller.expiresAt != 0 && channel.caller.expiresAt <= now) continue; // expired by tick()
            if (matching(channel.bindings, row).empty()) continue;
            Audience& audience = audiences[channel.caller.pg.role + "\n" + channel.caller.pg.claimsJson];
            audience.caller = channel.caller;
            audience.targets.push_back({client, topic});
            if (channel.caller.authenticated()) sessions.insert(lowerAscii(channel.caller.sessionId));
        }
    }
    if (audiences.empty()) return;

    json keyOnlyOld = json::object();
    if (change.oldRecord.is_object())
        for (const auto& key : table->primaryKey)
            if (change.oldRecord.contains(key)) keyOnlyOld[key] = change.oldRecord[key];
    std::string where;
    for (const auto& key : table->primaryKey)
        where += (where.empty() ? "" : " AND ") + std::string("t.") + quoteIdentifier(key) + " = r." + quoteIdentifier(key);
    std::string currentRow = "SELECT to_jsonb(t)::text FROM public." + quoteIdentifier(change.table) +
                             " AS t, jsonb_populate_record(NULL::public." + quoteIdentifier(change.table) +
                             ", $1::jsonb) AS r WHERE " + where;

    // One snapshot for every subscriber: the sessions, then each identity's
    // view of the row.
    PgTransaction tx(db_, nullptr);
    tx.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    std::set<std::string> live;
    if (!sessions.empty()) {
        PgResult alive = tx.exec("SELECT id::text FROM auth.sessions WHERE id = ANY($1::uuid[])",
                                 {arrayLiteral(std::vector<std::string>(sessions.begin(), sessions.end()))});
        for (std::size_t r = 0; r < alive.rows.size(); ++r) live.insert(alive.text(r, 0));
    }
    std::string rowText = row.dump();
    for (auto& [key, audience] : audiences) {
        if (audience.caller.authenticated() && !live.count(lowerAscii(audience.caller.sessionId))) {
            // The session ended (its notice may still be on its way): the channels go now.
            for (const auto& target : audience.targets) {
                auto subscriber = subscribers_.find(target.client);
                if (subscriber == subscribers_.end()) continue;
                auto found = subscriber->second.channels.find(target.topic);
                if (found == subscriber->second.channels.end()) continue;
                closeChannel(target.client, found->second, "Session ended", out);
                removeChannel(target.client, target.topic);
            }
            continue;
        }
        if (!tx.actAs(audience.caller.pg)) break;
        json sent;
        if (deleted) {
            PgResult r = tx.exec("SELECT realtime.deleted_row_visible($1, $2::jsonb)", {change.table, rowText});
            if (!r.ok || r.text() != "t") continue;
            sent = change.oldRecord;
        } else {
            PgResult r = tx.exec(currentRow, {rowText});
            if (!r.ok || r.empty()) continue;
            sent = json::parse(r.text());
        }
        json data{{"schema", "public"}, {"table", change.table}, {"commit_timestamp", change.commitTimestamp},
                  {"type", change.type}, {"columns", columnsOf(change.table)}, {"errors", nullptr}};
        data[deleted ? "old_record" : "record"] = sent;
        if (change.type == "UPDATE") data["old_record"] = keyOnlyOld;
        std::string dataText = dumpJson(data);
        for (const auto& target : audience.targets) {
            auto subscriber = subscribers_.find(target.client);
            if (subscriber == subscribers_.end()) continue;
            auto found = subscriber->second.channels.find(target.topic);
            if (found == subscriber->second.channels.end()) continue;
            const Channel& channel = found->second;
            // What is sent must also be what the channel asked for.
            std::vector<int> ids = matching(channel.bindings, sent);
            if (ids.empty()) continue;
            std::string text = "[" + dumpJson(channel.joinRef) + ",null," + dumpJson(json(target.topic)) +
                               ",\"postgres_changes\",{\"ids\":" + json(ids).dump() + ",\"data\":" + dataText + "}]";
            out.push_back({target.client, QByteArray::fromStdString(text)});
        }
    }
    if (!tx.ok()) std::fprintf(stderr, "realtime: change %lld not checked: %s\n", change.id, tx.error().message.c_str());
}

} // namespace zarid
