#pragma once
// zarid-backend's request router: checks the API key, verifies the caller's
// token and hands the request to auth, REST, storage or function endpoints.
// With the test flag it also serves the /__test hooks.
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"
#include "FunctionEndpoints.hpp"
#include "RealtimeServer.hpp"
#include "RestEndpoints.hpp"
#include "StorageEndpoints.hpp"

#include <QObject>

#include <memory>

namespace zarid {

class HttpServer;

class BackendServer : public QObject {
    Q_OBJECT
public:
    explicit BackendServer(BackendSettings settings, QObject* parent = nullptr);
    ~BackendServer() override;

    // Connects to the database, loads the catalogue and starts listening.
    bool start(std::string* error);
    quint16 port() const;
    BackendContext& context() { return ctx_; }
    HttpServer* http() { return http_.get(); }
    AuthEndpoints& auth() { return auth_; }

private:
    struct Fault {
        std::string method;     // empty: any
        std::string pathPrefix;
        int status = 0;         // 0: no forced error, only the delay
        std::string body;
        int delayMs = 0;
        int remaining = -1;     // -1: until cleared
    };
    struct LoggedRequest {
        std::string method, path, query;
        int status = 0;
    };

    void handle(const HttpRequest& request, HttpResponder respond);
    HttpResponse route(const HttpRequest& request);
    HttpResponse testHook(const HttpRequest& request);

    BackendContext ctx_;
    AuthEndpoints auth_;
    RestEndpoints rest_;
    StorageEndpoints storage_;
    FunctionEndpoints functions_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<RealtimeServer> realtime_;
    std::vector<Fault> faults_;
    std::vector<LoggedRequest> requestLog_;
};

} // namespace zarid
