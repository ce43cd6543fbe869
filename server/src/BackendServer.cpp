#include "BackendServer.hpp"

#include "HttpServer.hpp"

#include <QTimer>

#include <cstdio>

namespace zarid {

using json = nlohmann::json;

namespace {

const std::vector<std::string> kTables{"profiles", "recipes", "fujifilm_settings", "ricoh_settings", "favorites",
                                       "recipe_photos"};
const std::vector<std::string> kFunctions{"upsert_custom_recipe", "upsert_custom_recipe_ricoh", "set_recipe_photo_order",
                                          "check_recipe_name_available", "check_username_available"};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

BackendServer::BackendServer(BackendSettings settings, QObject* parent)
    : QObject(parent), ctx_(std::move(settings)), auth_(ctx_), rest_(ctx_), storage_(ctx_), functions_(ctx_, storage_) {
    ctx_.tokenLifetime = ctx_.settings.tokenLifetimeSeconds;
    http_ = std::make_unique<HttpServer>([this](const HttpRequest& r, HttpResponder respond) { handle(r, std::move(respond)); });
    realtime_ = std::make_unique<RealtimeServer>(ctx_, auth_);
    http_->setWebSocketServer("/realtime/v1/websocket", realtime_->webSocketServer());
}

BackendServer::~BackendServer() = default;

bool BackendServer::start(std::string* error) {
    std::string message;
    if (!ctx_.db.connect(&message)) {
        if (error) *error = "cannot connect to the database: " + message;
        return false;
    }
    if (!ctx_.catalog.load(ctx_.db, kTables, kFunctions, &message)) {
        if (error) *error = "the database schema is not usable: " + message;
        return false;
    }
    if (!realtime_->start(&message)) {
        if (error) *error = message;
        return false;
    }
    if (!http_->listen(QHostAddress(QString::fromStdString(ctx_.settings.listenAddress)),
                       static_cast<quint16>(ctx_.settings.port))) {
        if (error) *error = "cannot listen: " + http_->errorString().toStdString();
        return false;
    }
    return true;
}

quint16 BackendServer::port() const { return http_->port(); }

void BackendServer::handle(const HttpRequest& request, HttpResponder respond) {
    auto finish = [this, request, respond](HttpResponse response) {
        std::fprintf(stderr, "%s %s -> %d\n", request.method.c_str(), request.path.c_str(), response.status);
        if (ctx_.settings.testMode && !startsWith(request.path, "/__test/")) {
            std::string query;
            for (const auto& [k, v] : request.query) query += (query.empty() ? "" : "&") + k + "=" + v;
            requestLog_.push_back({request.method, request.path, query, response.status});
        }
        respond(std::move(response));
    };
    if (ctx_.settings.testMode && !startsWith(request.path, "/__test/")) {
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (!startsWith(request.path, it->pathPrefix) || (!it->method.empty() && it->method != request.method)) continue;
            Fault fault = *it;
            if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
            auto act = [this, request, finish, fault] {
                finish(fault.status ? HttpResponse::json(fault.status, fault.body.empty() ? "{\"message\":\"forced failure\"}" : fault.body)
                                    : route(request));
            };
            if (fault.delayMs > 0) QTimer::singleShot(fault.delayMs, this, act);
            else act();
            return;
        }
    }
    finish(route(request));
}

HttpResponse BackendServer::route(const HttpRequest& request) {
    const std::string& path = request.path;
    if (path == "/health") return HttpResponse::json(200, "{\"status\":\"ok\"}");
    if (startsWith(path, "/__test/")) {
        if (!ctx_.settings.testMode) return HttpResponse::json(404, "{\"message\":\"Not found\"}");
        return testHook(request);
    }
    // Public storage reads and the links opened in a browser carry no key.
    bool browserRoute = startsWith(path, "/storage/v1/object/public/") || startsWith(path, "/storage/v1/render/image/public/") ||
                        path == "/auth/v1/verify" || path == "/auth/v1/authorize";
    std::string apikey = request.header("apikey");
    if (apikey.empty()) apikey = request.queryValue("apikey");
    if (!browserRoute && !ctx_.settings.publishableKey.empty() && apikey != ctx_.settings.publishableKey)
        return HttpResponse::json(401, json{{"message", "Invalid API key"}, {"hint", "Double check the apikey"}}.dump());

    Caller caller;
    std::string authorization = request.header("authorization");
    if (startsWith(lowerAscii(authorization), "bearer ")) {
        std::string token = authorization.substr(7);
        bool isKey = token == apikey || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey);
        if (!isKey) {
            auto verified = auth_.callerForToken(token);
            if (!verified) {
                if (startsWith(path, "/auth/v1/"))
                    return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired or its session ended");
                if (startsWith(path, "/storage/v1/")) return storageError(401, "Unauthorized", "invalid or expired JWT");
                if (startsWith(path, "/functions/v1/")) return HttpResponse::json(401, "{\"error\":\"Invalid JWT\"}");
                return restError({401, "PGRST301", "JWT expired or invalid", {}, {}});
            }
            caller = *verified;
        }
    }
    if (startsWith(path, "/auth/v1/")) return auth_.handle(path.substr(8), request, caller);
    if (startsWith(path, "/rest/v1/")) return rest_.handle(path.substr(8), request, caller);
    if (startsWith(path, "/storage/v1/")) return storage_.handle(path.substr(11), request, caller);
    if (startsWith(path, "/functions/v1/")) return functions_.handle(path.substr(13), request, caller);
    return HttpResponse::json(404, "{\"message\":\"Not found\"}");
}

HttpResponse BackendServer::testHook(const HttpRequest& request) {
    const std::string& path = request.path;
    auto body = parseJsonBody(request.body);
    if (!body) return HttpResponse::json(400, "{\"message\":\"bad json\"}");
    if (path == "/__test/outbox" && request.method == "GET") {
        json out = json::array();
        for (const auto& m : ctx_.outbox)
            out.push_back({{"to", m.to}, {"subject", m.subject}, {"body", m.body}, {"link", m.link}, {"sent_at", m.sentAt}});
        return HttpResponse::json(200, out.dump());
    }
    if (path == "/__test/requests" && request.method == "GET") {
        json out = json::array();
        for (const auto& r : requestLog_)
            out.push_back({{"method", r.method}, {"path", r.path}, {"query", r.query}, {"status", r.status}});
        return HttpResponse::json(200, out.dump());
    }
    if (path == "/__test/requests" && request.method == "DELETE") {
        requestLog_.clear();
        return HttpResponse::empty(204);
    }
    if (path == "/__test/token-lifetime" && request.method == "POST") {
        long long seconds = body->value("seconds", 0LL);
        if (seconds < 1) return HttpResponse::json(400, "{\"message\":\"seconds must be positive\"}");
        ctx_.tokenLifetime = seconds;
        return HttpResponse::empty(204);
    }
    if (path == "/__test/faults" && request.method == "POST") {
        Fault fault;
        fault.method = body->value("method", "");
        fault.pathPrefix = body->value("path", "");
        fault.status = body->value("status", 0);
        fault.body = body->contains("body") ? (*body)["body"].dump() : std::string();
        fault.delayMs = body->value("delay_ms", 0);
        fault.remaining = body->value("times", -1);
        if (fault.pathPrefix.empty() || fault.remaining == 0) return HttpResponse::json(400, "{\"message\":\"path required\"}");
        faults_.push_back(fault);
        return HttpResponse::empty(204);
    }
    if (path == "/__test/realtime/drop" && request.method == "POST") {
        realtime_->dropAllSockets();
        return HttpResponse::empty(204);
    }
    if (path == "/__test/realtime/heartbeats" && request.method == "POST") {
        realtime_->setAnswerHeartbeats(body->value("answer", true));
        return HttpResponse::empty(204);
    }
    if (path == "/__test/faults" && request.method == "DELETE") {
        faults_.clear();
        return HttpResponse::empty(204);
    }
    return HttpResponse::json(404, "{\"message\":\"Not found\"}");
}

} // namespace zarid
