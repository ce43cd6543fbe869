#pragma once
// zarid-backend's request router: checks the API key and the caller's token
// (first from the head alone, before a body is read), then runs the request
// on a worker thread with that thread's own database connection, handing it
// to auth, REST, storage or function endpoints. With the test flag it also
// serves the /__test hooks.
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"
#include "FunctionEndpoints.hpp"
#include "RealtimeServer.hpp"
#include "RestEndpoints.hpp"
#include "StorageEndpoints.hpp"
#include "RequestWorkerPool.hpp"

#include <QObject>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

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

    static constexpr qint64 kJsonBodyBytes = 1024 * 1024;
    static constexpr std::size_t kMaxAnalyticsEvents = 10000;
    static constexpr std::size_t kMaxAnalyticsEventBytes = 16 * 1024; // one event, as JSON
    // The test mode's log of answered requests keeps the newest that fit
    // both: a flood of requests with long query strings is not kept whole.
    static constexpr std::size_t kMaxLoggedRequests = 10000;
    static constexpr std::size_t kMaxLoggedRequestBytes = 8 * 1024 * 1024;
    static constexpr qint64 kUploadBodyBytes = StorageEndpoints::kMaxObjectBytes + 64 * 1024; // room for multipart framing

private:
    struct Fault {
        std::string method;     // empty: any
        std::string pathPrefix;
        int status = 0;         // 0: no forced error, only the delay
        std::string body;
        int delayMs = 0;
        int remaining = -1;     // -1: until cleared
        std::string cancelStatement; // this statement of the request ends as cancelled (once), e.g. "ROLLBACK"
    };
    struct LoggedRequest {
        std::string method, path, query;
        int status = 0;
        std::uint64_t started = 0; // its place in the order workers took requests up (0: not on a worker)
        std::size_t bytes() const { return method.size() + path.size() + query.size(); }
    };

    HttpHeadDecision checkHead(const HttpRequest& head);
    void handle(HttpRequest request, HttpResponder respond);
    void submit(std::shared_ptr<const HttpRequest> request, HttpResponder respond, std::optional<HttpResponse> forced,
                std::string cancelStatement = {});
    // Logs the answer (and keeps it for the test hooks), then sends it.
    void finish(const HttpRequest& request, HttpResponse response, const HttpResponder& respond, std::uint64_t started = 0);
    // route() behind a last catch: no request can end the process.
    HttpResponse safeRoute(const HttpRequest& request);
    HttpResponse route(const HttpRequest& request);
    HttpResponse testHook(const HttpRequest& request);
    std::optional<HttpResponse> keyRefusal(const HttpRequest& request) const;
    // POST /analytics/v1/batch: {"batch": [{"event": …}, …]}, the key checked like every route,
    // the body capped like every JSON body.
    HttpResponse analyticsBatch(const HttpRequest& request);

    BackendContext ctx_;
    AuthEndpoints auth_;
    RestEndpoints rest_;
    StorageEndpoints storage_;
    FunctionEndpoints functions_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<RealtimeServer> realtime_;
    std::mutex testMutex_; // faults_ and requestLog_
    std::vector<Fault> faults_;
    std::deque<LoggedRequest> requestLog_; // newest last, within kMaxLoggedRequests and kMaxLoggedRequestBytes
    std::size_t requestLogBytes_ = 0;
    std::atomic<std::uint64_t> started_{0}; // requests workers took up
    struct HeldEvent {
        nlohmann::json event;
        std::size_t bytes = 0; // its JSON text
    };
    std::mutex analyticsMutex_;              // analyticsEvents_: batches arrive on worker threads
    std::deque<HeldEvent> analyticsEvents_;  // kept in memory, newest last: at most kMaxAnalyticsEvents and
    std::size_t analyticsBytes_ = 0;         // at most RuntimeLimits::analyticsBytes of JSON text
    std::vector<std::unique_ptr<PgConnection>> workerDbs_;
    std::vector<std::unique_ptr<PgConnection>> backgroundDbs_;
    // What the tables hold, for the cost of reads: measured again on a thread
    // (and database process) of the lower priority when rows were written.
    // Anonymous renders and expensive reads, on threads (and database
    // processes) of a lower priority: what strangers make the server compute
    // yields a core to sign-in, the I/O threads and the event loop.
    std::unique_ptr<RequestWorkerPool> backgroundPool_;
    std::unique_ptr<RequestWorkerPool> pool_; // last: its threads stop before anything they use goes
};

} // namespace zarid
