#include "RealtimeServer.hpp"

#include <QSocketNotifier>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <libpq-fe.h>

#include <cstdio>
#include <set>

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

} // namespace

RealtimeServer::RealtimeServer(BackendContext& context, AuthEndpoints& auth, QObject* parent)
    : QObject(parent), ctx_(context), auth_(auth),
      server_(std::make_unique<QWebSocketServer>(QStringLiteral("zarid-backend"), QWebSocketServer::NonSecureMode)) {
    connect(server_.get(), &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
    connect(&housekeeping_, &QTimer::timeout, this, [this] {
        expireChannels();
        closeSilentSockets();
        ctx_.db().exec("DELETE FROM realtime.changes WHERE commit_timestamp < now() - interval '5 minutes'");
        if (!listener_ || !listener_->connected()) connectListener();
    });
}

RealtimeServer::~RealtimeServer() {
    for (auto& [socket, client] : clients_) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool RealtimeServer::start(std::string* error) {
    connectListener();
    if (!listener_ || !listener_->connected()) {
        if (error) *error = "cannot listen for row changes";
        return false;
    }
    housekeeping_.start(1000);
    return true;
}

void RealtimeServer::connectListener() {
    notifier_.reset();
    listener_ = std::make_unique<PgConnection>(ctx_.settings.database);
    if (!listener_->connect() || !listener_->exec("LISTEN zarid_realtime").ok) return;
    notifier_ = std::make_unique<QSocketNotifier>(listener_->socket(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readNotifications(); });
}

void RealtimeServer::readNotifications() {
    pg_conn* conn = listener_->raw();
    if (!PQconsumeInput(conn)) {
        notifier_.reset(); // reconnected by the housekeeping timer
        return;
    }
    std::vector<long long> ids;
    while (PGnotify* note = PQnotifies(conn)) {
        ids.push_back(std::atoll(note->extra));
        PQfreemem(note);
    }
    for (long long id : ids) {
        try {
            deliver(id);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "realtime: change %lld not delivered: %s\n", id, failure.what());
        }
    }
}

void RealtimeServer::dropAllSockets() {
    std::vector<QWebSocket*> sockets;
    for (auto& [socket, client] : clients_) sockets.push_back(socket);
    for (QWebSocket* socket : sockets) socket->abort();
}

void RealtimeServer::onNewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        QUrlQuery query(socket->requestUrl());
        std::string apikey = query.queryItemValue("apikey", QUrl::FullyDecoded).toStdString();
        std::string vsn = query.queryItemValue("vsn").toStdString();
        if ((!ctx_.settings.publishableKey.empty() && apikey != ctx_.settings.publishableKey) || (!vsn.empty() && vsn != "2.0.0")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid apikey or protocol version"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        Client& client = clients_[socket];
        client.socket = socket;
        client.lastMessage.start();
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onMessage(socket, text); });
        // Queued, so that a socket failing while changes are sent is not
        // forgotten in the middle of that loop.
        connect(
            socket, &QWebSocket::disconnected, this,
            [this, socket] {
                clients_.erase(socket);
                socket->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

void RealtimeServer::send(QWebSocket* socket, const json& joinRef, const json& ref, const std::string& topic,
                          const std::string& event, const json& payload) {
    socket->sendTextMessage(QString::fromStdString(json::array({joinRef, ref, topic, event, payload}).dump()));
}

void RealtimeServer::reply(QWebSocket* socket, const json& joinRef, const json& ref, const std::string& topic,
                           const std::string& status, const json& response) {
    send(socket, joinRef, ref, topic, "phx_reply", {{"status", status}, {"response", response}});
}

std::optional<Caller> RealtimeServer::callerFor(const std::string& token) {
    if (token.empty() || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey)) {
        Caller anon;
        anon.expiresAt = 0; // never expires
        return anon;
    }
    return auth_.callerForToken(token);
}

void RealtimeServer::onMessage(QWebSocket* socket, const QString& text) {
    auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    found->second.lastMessage.start();
    auto frame = parseJsonText(text.toStdString());
    if (!frame || !frame->is_array() || frame->size() != 5 || !(*frame)[2].is_string() || !(*frame)[3].is_string()) return;
    std::string topic = (*frame)[2].get<std::string>();
    // One message can never end the server: a fault answers this message only.
    try {
        handleFrame(found->second, *frame);
    } catch (const BadField& bad) {
        reply(socket, (*frame)[0], (*frame)[1], topic, "error", {{"reason", bad.what()}});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "realtime: internal error on %s: %s\n", topic.c_str(), failure.what());
        send(socket, (*frame)[0], (*frame)[1], topic, "phx_error", {{"reason", "internal error"}});
    }
}

void RealtimeServer::handleFrame(Client& client, const json& frame) {
    QWebSocket* socket = client.socket;
    const json& joinRef = frame[0];
    const json& ref = frame[1];
    std::string topic = frame[2].get<std::string>();
    std::string event = frame[3].get<std::string>();
    const json& payload = frame[4];
    if (topic == "phoenix" && event == "heartbeat") {
        if (answerHeartbeats_) reply(socket, nullptr, ref, topic, "ok", json::object());
        return;
    }
    if (event == "phx_join") {
        join(client, joinRef, ref, topic, payload);
        return;
    }
    auto channel = client.channels.find(topic);
    if (channel == client.channels.end()) {
        reply(socket, joinRef, ref, topic, "error", {{"reason", "unmatched topic"}});
        return;
    }
    if (event == "phx_leave") {
        json channelJoinRef = channel->second.joinRef;
        client.channels.erase(channel);
        reply(socket, joinRef, ref, topic, "ok", json::object());
        send(socket, channelJoinRef, ref, topic, "phx_close", json::object());
        return;
    }
    if (event == "access_token") {
        std::string token = payload.is_object() ? JsonFields(payload, "payload").text("access_token") : std::string();
        auto caller = callerFor(token);
        if (!caller) {
            json channelJoinRef = channel->second.joinRef;
            client.channels.erase(channel);
            send(socket, channelJoinRef, nullptr, topic, "system",
                 {{"status", "error"}, {"extension", "system"}, {"message", "Invalid token"}, {"channel", topic}});
            send(socket, channelJoinRef, nullptr, topic, "phx_close", json::object());
            return;
        }
        channel->second.caller = *caller;
        reply(socket, joinRef, ref, topic, "ok", json::object());
        return;
    }
    reply(socket, joinRef, ref, topic, "error", {{"reason", "unsupported event " + event}});
}

void RealtimeServer::join(Client& client, const json& joinRef, const json& ref, const std::string& topic,
                          const json& payload) {
    QWebSocket* socket = client.socket;
    auto refuse = [&](const std::string& reason) { reply(socket, joinRef, ref, topic, "error", {{"reason", reason}}); };
    if (topic.rfind("realtime:", 0) != 0 || !payload.is_object()) return refuse("topic must start with realtime:");
    if (client.channels.size() >= kMaxChannelsPerSocket && !client.channels.count(topic)) return refuse("too many channels");
    JsonFields fields(payload, "payload");
    std::string token = fields.text("access_token");
    auto caller = callerFor(token);
    if (!caller) return refuse("Invalid token");
    Channel channel;
    channel.topic = topic;
    channel.joinRef = joinRef;
    channel.caller = *caller;
    // Changes committed before the join whose notices are still on their
    // way are not delivered.
    PgResult last = ctx_.db().exec("SELECT coalesce(max(id), 0) FROM realtime.changes");
    channel.afterChange = last.ok ? std::atoll(last.text().c_str()) : 0;
    auto config = fields.object("config");
    const json* changesField = config ? config->array("postgres_changes") : nullptr;
    json changes = changesField ? *changesField : json::array();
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
        binding.id = nextBindingId_++;
        binding.echo = {{"id", binding.id}, {"event", event}, {"schema", schema}, {"table", binding.table}};
        if (!filter.empty()) binding.echo["filter"] = filter;
        accepted.push_back(binding.echo);
        channel.bindings.push_back(std::move(binding));
    }
    client.channels[topic] = channel;
    reply(socket, joinRef, ref, topic, "ok", {{"postgres_changes", accepted}});
    if (!channel.bindings.empty())
        send(socket, joinRef, nullptr, topic, "system",
             {{"status", "ok"}, {"extension", "postgres_changes"}, {"message", "Subscribed to PostgreSQL"},
              {"channel", topic.substr(9)}});
}

bool RealtimeServer::visibleTo(const Caller& caller, const std::string& table, const std::string& type, const json& row) {
    PgTransaction tx(ctx_.db(), &caller.pg);
    if (type == "DELETE") {
        PgResult r = tx.exec("SELECT realtime.deleted_row_visible($1, $2::jsonb)", {table, row.dump()});
        return r.ok && r.text() == "t";
    }
    // Inserts and updates: the row as it stands now, read as the subscriber.
    const CatalogTable* t = ctx_.catalog.table(table);
    if (!t || t->primaryKey.empty()) return false;
    std::string where;
    PgParams params{row.dump()};
    for (const auto& key : t->primaryKey) {
        where += (where.empty() ? "" : " AND ") + std::string("t.") + quoteIdentifier(key) + " = r." + quoteIdentifier(key);
    }
    PgResult r = tx.exec("SELECT 1 FROM public." + quoteIdentifier(table) + " AS t, jsonb_populate_record(NULL::public." +
                             quoteIdentifier(table) + ", $1::jsonb) AS r WHERE " + where,
                         params);
    return r.ok && !r.empty();
}

void RealtimeServer::deliver(long long changeId) {
    PgResult change = ctx_.db().exec(
        "SELECT table_name, type, coalesce(record::text, 'null'), coalesce(old_record::text, 'null'), "
        "to_json(commit_timestamp)::text FROM realtime.changes WHERE id = $1::bigint",
        {std::to_string(changeId)});
    if (!change.ok || change.empty()) return;
    std::string table = change.text(0, 0);
    std::string type = change.text(0, 1);
    json record = json::parse(change.text(0, 2));
    json oldRecord = json::parse(change.text(0, 3));
    json commitTimestamp = json::parse(change.text(0, 4));
    const json& row = type == "DELETE" ? oldRecord : record;
    const CatalogTable* catalogTable = ctx_.catalog.table(table);
    if (!catalogTable || !row.is_object()) return;
    json columns = json::array();
    for (const auto& c : catalogTable->columns) columns.push_back({{"name", c.name}, {"type", c.type}});
    json keyOnlyOld = json::object();
    if (oldRecord.is_object())
        for (const auto& key : catalogTable->primaryKey)
            if (oldRecord.contains(key)) keyOnlyOld[key] = oldRecord[key];

    long long now = ctx_.now();
    for (auto& [socket, client] : clients_) {
        for (auto& [topic, channel] : client.channels) {
            std::vector<int> ids;
            for (const auto& binding : channel.bindings) {
                if (binding.table != table || (binding.event != "*" && binding.event != type)) continue;
                if (!binding.filterColumn.empty()) {
                    auto value = row.contains(binding.filterColumn) ? filterText(row[binding.filterColumn]) : std::nullopt;
                    bool uuid = binding.filterType == "uuid";
                    if (!value || (uuid ? lowerAscii(*value) != lowerAscii(binding.filterValue) : *value != binding.filterValue))
                        continue;
                }
                ids.push_back(binding.id);
            }
            if (ids.empty() || changeId <= channel.afterChange) continue;
            if (channel.caller.expiresAt != 0 && channel.caller.expiresAt <= now) continue; // dropped by expireChannels
            if (!visibleTo(channel.caller, table, type, row)) continue;
            json data{{"schema", "public"}, {"table", table}, {"commit_timestamp", commitTimestamp}, {"type", type},
                      {"columns", columns}, {"errors", nullptr}};
            if (type != "DELETE") data["record"] = record;
            if (type == "DELETE") data["old_record"] = oldRecord;
            if (type == "UPDATE") data["old_record"] = keyOnlyOld;
            send(socket, channel.joinRef, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", data}});
        }
    }
}

// Clients send a heartbeat every 25 s or so: a socket silent for a minute is
// gone or not a client, and is closed.
void RealtimeServer::closeSilentSockets() {
    std::vector<QWebSocket*> silent;
    for (auto& [socket, client] : clients_)
        if (client.lastMessage.hasExpired(kSilenceMs)) silent.push_back(socket);
    for (QWebSocket* socket : silent) socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("no heartbeat"));
}

void RealtimeServer::expireChannels() {
    long long now = ctx_.now();
    for (auto& [socket, client] : clients_) {
        for (auto it = client.channels.begin(); it != client.channels.end();) {
            if (it->second.caller.expiresAt != 0 && it->second.caller.expiresAt <= now) {
                send(socket, it->second.joinRef, it->second.joinRef, it->first, "phx_error", {{"reason", "Token has expired"}});
                it = client.channels.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace zarid
