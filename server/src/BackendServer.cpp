/*
 * Puts the HTTP server, the worker pools, the database connections and the endpoint groups
 * together and takes a request from its head to its answer. checkHead() judges the head before the
 * body is read, handle() applies test faults, and submit() picks a pool, a kind of work and a
 * turn. On the worker, safeRoute() calls route(), which checks key and token again and passes the
 * request to its group; finish() logs and answers. start() must succeed before requests are
 * served, since it opens the connections and creates the pools. Test hooks reach the same state
 * through testHook(), in test mode only.
 */
#include "BackendServer.hpp"

#include "ColumnLimits.hpp"
#include "HttpServer.hpp"
#include "Jwt.hpp"
#include "Priority.hpp"

#include <QTimer>

#include <algorithm>
#include <set>

#include <cstdio>

namespace zarid {

using json = nlohmann::json;

namespace {

// The tables, and below them the functions, that start() asks the catalog to load. If the load
// fails, the server does not start.
const std::vector<std::string> kTables{"profiles", "recipes", "fujifilm_settings", "ricoh_settings", "favorites",
                                       "recipe_photos"};
const std::vector<std::string> kFunctions{"upsert_custom_recipe", "upsert_custom_recipe_ricoh", "set_recipe_photo_order",
                                          "check_recipe_name_available", "check_username_available"};

// Searching backwards from position 0 can match only at the start, so a long text is not scanned.
// An empty prefix matches every text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A table read (not a procedure's).
bool isTableRead(const HttpRequest& request) {
    return (request.method == "GET" || request.method == "HEAD") && startsWith(request.path, "/rest/v1/") &&
           !startsWith(request.path, "/rest/v1/rpc/");
}

// A table read without a session: its statements have a time-out of their own.
bool isAnonymousRead(const HttpRequest& request) { return request.account.empty() && isTableRead(request); }

// What a table read's deadline leaves its statements beyond their time-out.
constexpr auto kDeadlineSlack = std::chrono::milliseconds(250);

// Turns the measured figures into the answer of the read-figures test hook. Tables, named entries
// and children share one shape for their bytes, a widest and a total for each column; children
// carry a row count as well.
nlohmann::json figuresJson(const DataFigures& figures) {
    auto bytes = [](const std::map<std::string, DataFigures::Bytes>& byColumn) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [column, b] : byColumn) out[column] = {{"widest", b.widest}, {"total", b.total}};
        return out;
    };
    nlohmann::json out{{"rows", figures.rows}, {"columns", nlohmann::json::object()}, {"named", nlohmann::json::object()},
                       {"children", nlohmann::json::object()}};
    for (const auto& [table, byColumn] : figures.columns) out["columns"][table] = bytes(byColumn);
    for (const auto& [key, reach] : figures.named) out["named"][key] = {{"bytes", bytes(reach.bytes)}};
    for (const auto& [key, reach] : figures.children) out["children"][key] = {{"rows", reach.rows}, {"bytes", bytes(reach.bytes)}};
    return out;
}

// An error in the form of the endpoint group the path belongs to.
HttpResponse errorFor(const std::string& path, int status, const std::string& message) {
    // Below 500 the fault lies with the request and the group's validation code is used; from 500
    // on it is the group's internal code. A path outside the groups gets a bare message.
    bool client = status < 500;
    if (startsWith(path, "/auth/v1/")) return authError(status, client ? "validation_failed" : "unexpected_failure", message);
    if (startsWith(path, "/rest/v1/")) return restError({status, client ? "PGRST102" : "PGRST000", message, {}, {}});
    if (startsWith(path, "/storage/v1/")) return storageError(status, client ? "Invalid body" : "internal", message);
    // Here and in the last form the message is sent as given, without clientMessage(). The caller
    // must therefore pass a text fit for clients, as safeRoute() does with its fixed sentence for
    // a 500.
    if (startsWith(path, "/functions/v1/")) return HttpResponse::json(status, dumpJson(json{{"error", message}}));
    return HttpResponse::json(status, dumpJson(json{{"message", message}}));
}

// Shared by checkHead() and route(), so a bad token gets the same answer whether it is refused at
// the head or on the worker. Paths of no other group fall through to the REST form.
HttpResponse invalidToken(const std::string& path) {
    if (startsWith(path, "/auth/v1/"))
        return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired or its session ended");
    if (startsWith(path, "/storage/v1/")) return storageError(401, "Unauthorized", "invalid or expired JWT");
    if (startsWith(path, "/functions/v1/")) return HttpResponse::json(401, "{\"error\":\"Invalid JWT\"}");
    return restError({401, "PGRST301", "JWT expired or invalid", {}, {}});
}

std::string bearerToken(const HttpRequest& request) {
    std::string authorization = request.header("authorization");
    // The scheme is compared in lower case, but the token is cut from the original text, because
    // its letters are case-sensitive. "Bearer abc" gives "abc", 7 being the length of the scheme
    // with its space. Another scheme or no header gives an empty token, which counts as no
    // session.
    return startsWith(lowerAscii(authorization), "bearer ") ? authorization.substr(7) : std::string();
}

std::string apiKeyOf(const HttpRequest& request) {
    std::string apikey = request.header("apikey");
    // The header wins; the query parameter is read only when the header is missing or empty.
    return apikey.empty() ? request.queryValue("apikey") : apikey;
}

// Decides which body cap checkHead() sets and whether a session is required at the head. Listing
// is sent to a path under object/ too but carries no file, so it is left out and keeps the smaller
// JSON cap.
bool isUpload(const HttpRequest& request) {
    return (request.method == "POST" || request.method == "PUT") && startsWith(request.path, "/storage/v1/object/") &&
           !startsWith(request.path, "/storage/v1/object/list/") && !startsWith(request.path, "/storage/v1/object/public/");
}

// Password hashing keeps a thread busy for long.
bool hashesPassword(const HttpRequest& request) {
    const std::string& path = request.path;
    // The grant type matters: a token request with any other grant than password is not counted as
    // hashing and runs as light work.
    return (request.method == "POST" && path == "/auth/v1/signup") ||
           (request.method == "POST" && path == "/auth/v1/token" && request.queryValue("grant_type") == "password") ||
           (request.method == "PUT" && path == "/auth/v1/user");
}

// What one account's writes are serialised by: the table (or storage) a
// request writes; "" for reads and anonymous requests.
std::string writeTarget(const HttpRequest& request) {
    const std::string& path = request.path;
    const std::string& m = request.method;
    // An empty result means that the request waits for no other write. submit() puts the account
    // before the target, so two accounts writing the same table do not hold each other up.
    if (request.account.empty() || m == "GET" || m == "HEAD") return {};
    if (startsWith(path, "/rest/v1/rpc/")) {
        std::string name = path.substr(13);
        // A procedure is named after the table it writes, so that it takes turns with direct
        // writes to that table: upsert_custom_recipe and a POST to /rest/v1/recipes both give
        // "recipes". Procedures not listed here, such as the name checks, are not serialised.
        if (name == "upsert_custom_recipe" || name == "upsert_custom_recipe_ricoh") return "recipes";
        if (name == "set_recipe_photo_order") return "recipe_photos";
        return {};
    }
    if (startsWith(path, "/rest/v1/")) return path.substr(9);
    if (startsWith(path, "/storage/v1/object/") && !startsWith(path, "/storage/v1/object/list/")) return "storage";
    // Calls of functions share the turn of recipe writes, so one account's function call and its
    // recipe upsert run one after the other.
    if (startsWith(path, "/functions/v1/")) return "recipes";
    return {};
}

} // namespace

// The endpoint groups are built on ctx_, and functions_ also on storage_, so the class must
// declare those members first. Nothing is opened here: connections, pools and the listening socket
// wait for start(), which can report a failure.
BackendServer::BackendServer(BackendSettings settings, QObject* parent)
    : QObject(parent), ctx_(std::move(settings)), auth_(ctx_), rest_(ctx_), storage_(ctx_), functions_(ctx_, storage_) {
    http_ = std::make_unique<HttpServer>([this](HttpRequest r, HttpResponder respond) { handle(std::move(r), std::move(respond)); });
    http_->setHeadCheck([this](const HttpRequest& head) { return checkHead(head); });
    HttpLimits limits;
    // Settings are in seconds, the HTTP limits in milliseconds: 30 becomes 30000. Fields of
    // HttpLimits not set here keep their defaults.
    limits.idleTimeoutMs = ctx_.settings.idleTimeoutSeconds * 1000;
    limits.requestTimeoutMs = ctx_.settings.requestTimeoutSeconds * 1000;
    limits.connectionsPerAddress = ctx_.settings.connectionsPerAddress;
    limits.connectionsPerAccount = ctx_.settings.connectionsPerAccount;
    limits.socketsPerAddress = ctx_.settings.socketsPerAddress;
    http_->setLimits(limits);
    realtime_ = std::make_unique<RealtimeServer>(ctx_, auth_);
    // A WebSocket on this path goes to the realtime server with its head and does not pass through
    // handle() or the worker pools.
    http_->setWebSocketHandOver("/realtime/v1/websocket",
                                [this](QTcpSocket* socket, const HttpRequest& head) { realtime_->adopt(socket, head); });
}

BackendServer::~BackendServer() {
    // No request reaches the pool once it stops; answers it still gives are dropped.
    if (http_) http_->close();
    pool_.reset();
}

// The order matters: the catalog is loaded over mainDb, each pool needs its connections first, and
// listening comes last, so that no request arrives before there is something to serve it. On
// failure it returns false and puts the reason into error, which may be null.
bool BackendServer::start(std::string* error) {
    std::string message;
    if (!ctx_.mainDb.connect(&message)) {
        if (error) *error = "cannot connect to the database: " + message;
        return false;
    }
    // submit() sets the time-out on the workers' connections for each request. The event loop's
    // own connection does not pass through there, so it gets its time-out once, here.
    ctx_.mainDb.setSessionSetting("statement_timeout", std::to_string(ctx_.settings.statementTimeoutMs));
    // The translator works from this catalog, so a schema that cannot be loaded ends the start
    // instead of failing requests later.
    if (!ctx_.catalog.load(ctx_.mainDb, kTables, kFunctions, &message)) {
        if (error) *error = "the database schema is not usable: " + message;
        return false;
    }
    auth_.keyAddresses();
    // Values stored before the columns had their limits are kept, and told.
    if (auto widths = reportRowsBeyondLimits(ctx_.mainDb, ctx_.catalog)) ctx_.translator.setWidthsBeyondLimits(std::move(*widths));
    // Sign-ins for addresses without an account (or without a password)
    // compare against this, so that they take as long as real ones.
    PgResult dummy = ctx_.mainDb.exec("SELECT crypt($1, gen_salt('bf', $2::int))",
                                      {jwt::randomToken(24), std::to_string(ctx_.settings.bcryptCost)});
    // crypt and gen_salt come from PostgreSQL's pgcrypto extension. Without it this statement
    // fails, and the server stops here rather than at the first sign-up.
    if (!dummy.ok) {
        if (error) *error = "cannot hash passwords: " + dummy.error.message;
        return false;
    }
    ctx_.dummyPasswordHash = dummy.text();
    // `count` database connections into `into`, their server processes
    // `lowerBy` nice levels below the others.
    auto connectAll = [&](int count, int lowerBy, std::vector<std::unique_ptr<PgConnection>>& into) {
        // Stops at the first connection that fails. Those already opened stay in the vector, which
        // owns them.
        for (int i = 0; i < count; ++i) {
            auto db = std::make_unique<PgConnection>(ctx_.settings.database);
            if (!db->connect(&message)) {
                if (error) *error = "cannot connect to the database: " + message;
                return false;
            }
            db->lowerServerPriority(lowerBy);
            into.push_back(std::move(db));
        }
        return true;
    };
    WorkerShares shares = WorkerShares::of(ctx_.settings.workers);
    // The connections must all be in place before the pool exists: its threads look up theirs by
    // index as they start, and the vector must not change after that. Thread and connection are
    // paired one to one, so a connection is not shared between workers.
    if (!connectAll(ctx_.settings.workers, 0, workerDbs_)) return false;
    pool_ = std::make_unique<RequestWorkerPool>(ctx_.settings.workers, shares, [this](int index) {
        BackendContext::useConnectionOnThisThread(workerDbs_[static_cast<std::size_t>(index)].get());
    });
    // The background threads: anonymous renders and expensive reads keep
    // their shares of threads there, each kind apart.
    WorkerShares background;
    background.render = shares.render;
    background.expensiveRead = shares.expensiveRead;
    // One thread and one connection for each unit of the two shares: with 2 for renders and 1 for
    // expensive reads there are 3 of both, and neither kind can take the threads of the other.
    int backgroundThreads = shares.render + shares.expensiveRead;
    if (!connectAll(backgroundThreads, kBackgroundNiceness, backgroundDbs_)) return false;
    backgroundPool_ = std::make_unique<RequestWorkerPool>(backgroundThreads, background, [this](int index) {
        // Both sides are lowered: this thread here, and its PostgreSQL process through
        // connectAll() above. Lowering the thread alone would leave the queries it starts
        // competing at full priority.
        lowerThisThreadPriority(kBackgroundNiceness);
        BackendContext::useConnectionOnThisThread(backgroundDbs_[static_cast<std::size_t>(index)].get());
    });
    // Started before the HTTP server listens, so that a WebSocket handed over at once finds the
    // realtime server running.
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

// Returns nothing when the request may go on, otherwise the 401 to send. checkHead() asks before
// the body is read and route() asks again on the worker. With no publishable key configured the
// check is off.
std::optional<HttpResponse> BackendServer::keyRefusal(const HttpRequest& request) const {
    const std::string& path = request.path;
    // Public storage reads and the links opened in a browser carry no key.
    bool browserRoute = startsWith(path, "/storage/v1/object/public/") || startsWith(path, "/storage/v1/render/image/public/") ||
                        path == "/auth/v1/verify" || path == "/auth/v1/authorize";
    if (browserRoute || ctx_.settings.publishableKey.empty() || apiKeyOf(request) == ctx_.settings.publishableKey)
        return std::nullopt;
    return HttpResponse::json(401, json{{"message", "Invalid API key"}, {"hint", "Double check the apikey"}}.dump());
}

// Runs on the event loop as soon as a head is in: what can be decided
// without the body and without the database is decided here, so that a
// stranger cannot make the server hold a large body.
HttpHeadDecision BackendServer::checkHead(const HttpRequest& head) {
    HttpHeadDecision decision;
    bool upload = isUpload(head);
    // Set before any early return below, so that the cap holds for every path, also for the health
    // probe and the test hooks.
    decision.maxBodyBytes = upload ? kUploadBodyBytes : kJsonBodyBytes;
    // Sign-in gets through even from an address that has used its
    // connections: its answer is the session that counts per account.
    decision.admitBeyondAddressCap = head.method == "POST" && head.path == "/auth/v1/token";
    decision.probe = head.path == "/health";
    // The probe and the test hooks need no key. Outside test mode route() answers the hooks with
    // 404.
    if (head.path == "/health" || startsWith(head.path, "/__test/")) return decision;
    if (auto refusal = keyRefusal(head)) {
        decision.refusal = std::move(*refusal);
        return decision;
    }
    std::string token = bearerToken(head);
    std::string apikey = apiKeyOf(head);
    // Clients may send the API key as the bearer token when nobody is signed in. Such a token is
    // not a session and must not be verified as one, or each anonymous request would be refused.
    // route() repeats this test and the two must agree.
    bool isKey = token.empty() || token == apikey || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey);
    std::optional<json> claims;
    if (!isKey) {
        // Uses the secret and the clock alone, since the event loop must not wait for the
        // database. route() asks auth_.callerForToken() afterwards, and a token that passes here
        // can still be refused there.
        claims = jwt::verify(token, ctx_.settings.jwtSecret, ctx_.now());
        if (!claims) {
            decision.refusal = invalidToken(head.path);
            return decision;
        }
    }
    // Looking up a missing claim adds a null to this local copy, which then fails is_string(). A
    // token without a role therefore counts as not signed in instead of throwing.
    bool signedIn = claims && (*claims)["role"].is_string() && (*claims)["role"].get<std::string>() == "authenticated";
    // Without an account the request counts as anonymous, so a valid token with another role or
    // without a text subject brings no account of its own.
    if (signedIn && (*claims)["sub"].is_string()) decision.account = (*claims)["sub"].get<std::string>();
    if (upload && !signedIn) decision.refusal = storageError(401, "Unauthorized", "You must be signed in to upload");
    return decision;
}

// The request is shared and constant because it outlives this call: a delayed fault and the job on
// the worker both hold it until the answer is given.
void BackendServer::handle(HttpRequest request, HttpResponder respond) {
    auto shared = std::make_shared<const HttpRequest>(std::move(request));
    const HttpRequest& r = *shared;
    // The test hooks are exempt from faults; otherwise a fault on a broad prefix such as "/" would
    // also block the request that clears it.
    if (ctx_.settings.testMode && !startsWith(r.path, "/__test/")) {
        std::lock_guard lock(testMutex_);
        // The first fault in the order of adding that matches wins, and later ones are not looked
        // at. An empty method matches all methods.
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (!startsWith(r.path, it->pathPrefix) || (!it->method.empty() && it->method != r.method)) continue;
            // Copied because the next line may erase the entry, after which the iterator is no
            // longer valid.
            Fault fault = *it;
            // With times 2 the first match leaves 1 and the second brings it to 0 and removes the
            // fault. A negative count is never lowered, so such a fault stays until it is deleted.
            if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
            std::optional<HttpResponse> forced;
            // Status 0 means that no answer is forced: the fault then only delays the request or
            // cancels a statement, and the real route runs.
            if (fault.status)
                forced = HttpResponse::json(fault.status, fault.body.empty() ? "{\"message\":\"forced failure\"}" : fault.body);
            // The delay is a timer and not a sleep, so other requests go on meanwhile. With this
            // as its context the timer does not fire once the server object is gone.
            if (fault.delayMs > 0)
                QTimer::singleShot(fault.delayMs, this, [this, shared, respond, forced, cancel = fault.cancelStatement] {
                    submit(shared, respond, forced, cancel);
                });
            else
                submit(shared, std::move(respond), std::move(forced), fault.cancelStatement);
            return;
        }
    }
    submit(std::move(shared), std::move(respond), std::nullopt);
}

// Sorts the request by cost and puts it into a pool; the job given to the pool does the rest on a
// worker. Two kinds of request are answered at once, without a worker. A forced answer still goes
// through the pool, so that it waits and is logged like a real one.
void BackendServer::submit(std::shared_ptr<const HttpRequest> request, HttpResponder respond, std::optional<HttpResponse> forced,
                           std::string cancelStatement) {
    // The liveness probe needs neither the database nor a worker: it tells
    // that the event loop answers, whatever the workers are busy with.
    if (!forced && request->path == "/health") {
        finish(*request, HttpResponse::json(200, "{\"status\":\"ok\"}"), respond);
        return;
    }
    // Nor does the test hook that tells what waits for the workers.
    if (ctx_.settings.testMode && request->path == "/__test/workers" && request->method == "GET") {
        // The figures are read without queueing, since a job asking for them would have to wait
        // behind the work it wants to count. They cover the ordinary pool, not the background one.
        finish(*request, HttpResponse::json(200, nlohmann::json{{"hashing", pool_->queued(WorkKind::Hashing)},
                                                                {"light", pool_->queued(WorkKind::Light)},
                                                                {"light_running", pool_->running(WorkKind::Light)}}.dump()),
               respond);
        return;
    }
    // Long-running work has its own shares of the workers; one account's
    // writes to one table run one after the other.
    WorkKind kind = WorkKind::Light;
    const std::string& path = request->path;
    // The first match decides, and what matches nothing stays light. A table read counts as
    // expensive only above kExpensiveReadCost, so a cost equal to it is still light. The cost is
    // estimated from the table name and the query, before any statement runs.
    if (hashesPassword(*request))
        kind = WorkKind::Hashing;
    else if (startsWith(path, "/storage/v1/render/image/"))
        kind = WorkKind::Render;
    else if ((request->method == "GET" || request->method == "HEAD") && startsWith(path, "/rest/v1/") &&
             !startsWith(path, "/rest/v1/rpc/") &&
             ctx_.translator.readCost(path.substr(9), request->query) > PostgrestTranslator::kExpensiveReadCost)
        kind = WorkKind::ExpensiveRead;
    std::string target = writeTarget(*request);
    // For hashing, auth_ chooses both the lane and the rank. Other kinds start from an empty turn
    // and get their lane below, where the words "address" and "account" keep the two sorts of
    // client apart.
    AuthEndpoints::HashingTurn turn = kind == WorkKind::Hashing ? auth_.hashingTurn(*request) : AuthEndpoints::HashingTurn{};
    // Other work takes turns by client (an account, or an address for
    // anonymous requests): a burst of one crowd's requests (thousands of
    // kept-alive connections opened again at once) waits behind itself, and
    // another client's request goes after one of each of the crowd's clients,
    // not after all of them.
    if (kind != WorkKind::Hashing) turn.lane = request->account.empty() ? "address " + request->peerAddress : "account " + request->account;
    // Heavy work of strangers runs at the lower priority; a signed-in
    // user's renders and reads keep their shares of the ordinary workers.
    bool background = (kind == WorkKind::Render || kind == WorkKind::ExpensiveRead) && request->account.empty();
    // The kind goes along with the job in either case, because the background pool holds shares
    // for these same two kinds.
    RequestWorkerPool& pool = background ? *backgroundPool_ : *pool_;
    // The job runs after submit() has returned, so it captures its own copies, and the shared
    // request keeps the data alive. Its last arguments are the kind, the key that serialises
    // writes, such as "<account>/recipes", and the turn.
    pool.submit(
        [this, request, respond = std::move(respond), forced = std::move(forced), cancel = std::move(cancelStatement)] {
            // Numbers the requests in the order workers take them up, which can differ from the
            // order they arrived in. The request log of the test hooks shows it.
            std::uint64_t started = ++started_;
            PgConnection& db = ctx_.db();
            if (!cancel.empty())
                db.setStatementHook([cancel, armed = true](const std::string& sql) mutable -> std::optional<PgError> {
                    // Hits the first statement whose text equals the fault's exactly, and that one
                    // once; others pass. State 57014 is PostgreSQL's own for a cancelled
                    // statement, so the endpoints handle it like a real time-out, which
                    // statusForSqlState() makes a 503.
                    if (!armed || sql != cancel) return std::nullopt;
                    armed = false;
                    return PgError{"57014", "canceling statement due to user request", {}, {}};
                });
            // With the default limits an anonymous table read gets the smaller of 5000 and 3000
            // ms, so 3000, and its deadline lies 250 ms later, at 3250. A signed-in read gets 5000
            // and 5250.
            int timeout = ctx_.limits.statementTimeoutMs;
            if (isAnonymousRead(*request)) timeout = std::min(timeout, ctx_.limits.anonReadTimeoutMs.load());
            // Set anew for each request: the connection still has the values of the one before,
            // and the limits can change while the server runs.
            db.setSessionSetting("statement_timeout", std::to_string(timeout));
            db.setSessionSetting("zarid.max_response_bytes", std::to_string(ctx_.limits.maxResponseBytes.load()));
            // A request to the tables (a read or a write) holds its worker
            // no longer than its time-out (and the cancel's grace): its
            // statements end by then, also one PostgreSQL would not stop.
            if (startsWith(request->path, "/rest/v1/"))
                db.setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout) + kDeadlineSlack);
            // safeRoute() lets no exception out, so the cleaning up below is reached also when an
            // endpoint fails.
            HttpResponse response = forced ? *forced : safeRoute(*request);
            // The connection outlives the request. A deadline or hook left on it would strike the
            // endTransaction() below or the next request on this worker.
            db.setDeadline(std::nullopt);
            db.setStatementHook({});
            // Whatever the request left (a ROLLBACK that a cancel or a
            // time-out ended too), the next one finds the connection idle.
            db.endTransaction();
            finish(*request, std::move(response), respond, started);
            // A connection given up during the request counts against this
            // worker until PostgreSQL has ended its process: the worker
            // takes no other request meanwhile (the others do).
            db.awaitAbandoned();
        },
        kind, target.empty() ? std::string() : request->account + "/" + target, turn.lane, turn.rank);
}

// Called from the workers and, for answers given without one, directly from submit(), hence the
// lock around the log.
void BackendServer::finish(const HttpRequest& r, HttpResponse response, const HttpResponder& respond, std::uint64_t started) {
    std::fprintf(stderr, "%s %s -> %d\n", r.method.c_str(), r.rawPath.c_str(), response.status);
    // Requests to the test hooks are left out, so reading or clearing the log does not add to it.
    if (ctx_.settings.testMode && !startsWith(r.path, "/__test/")) {
        std::string query;
        for (const auto& [k, v] : r.query) query += (query.empty() ? "" : "&") + k + "=" + v;
        std::lock_guard lock(testMutex_);
        requestLog_.push_back({r.method, r.path, std::move(query), response.status, started});
        requestLogBytes_ += requestLog_.back().bytes();
        // Drops the oldest entries until both caps are met but always leaves the newest, even one
        // larger than the byte cap. The byte sum is lowered before the entry goes, so that it
        // keeps matching what the log holds.
        while (requestLog_.size() > 1 && (requestLog_.size() > kMaxLoggedRequests || requestLogBytes_ > kMaxLoggedRequestBytes)) {
            requestLogBytes_ -= requestLog_.front().bytes();
            requestLog_.pop_front();
        }
    }
    // Answering comes last: once a client has its answer, the request is already in the log, and a
    // test can read it there without waiting.
    respond(std::move(response));
}

// Keeps exceptions from reaching the worker thread. A BadField is the client's mistake and its
// text is sent with a 400; the text of other exceptions is only logged, and both those branches
// fall through to the fixed 500.
HttpResponse BackendServer::safeRoute(const HttpRequest& request) {
    try {
        return route(request);
    } catch (const BadField& bad) {
        return errorFor(request.path, 400, bad.what());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "internal error in %s %s: %s\n", request.method.c_str(), request.rawPath.c_str(), failure.what());
    } catch (...) {
        std::fprintf(stderr, "internal error in %s %s\n", request.method.c_str(), request.rawPath.c_str());
    }
    return errorFor(request.path, 500, "Internal Server Error");
}

// Runs on a worker, where the database may be asked. Key and token are checked before any endpoint
// group sees the request.
HttpResponse BackendServer::route(const HttpRequest& request) {
    const std::string& path = request.path;
    if (path == "/health") return HttpResponse::json(200, "{\"status\":\"ok\"}");
    if (startsWith(path, "/__test/")) {
        // Outside test mode a hook looks like any unknown path, so the answer does not tell that
        // it exists.
        if (!ctx_.settings.testMode) return HttpResponse::json(404, "{\"message\":\"Not found\"}");
        return testHook(request);
    }
    if (auto refusal = keyRefusal(request)) return *refusal;
    std::string apikey = apiKeyOf(request);

    // Without a session the caller keeps its default values and is handed to the groups like that;
    // each group gets the caller and decides what it may do.
    Caller caller;
    std::string token = bearerToken(request);
    bool isKey = token.empty() || token == apikey || (!ctx_.settings.publishableKey.empty() && token == ctx_.settings.publishableKey);
    if (!isKey) {
        auto verified = auth_.callerForToken(token);
        if (!verified) return invalidToken(path);
        caller = *verified;
    }
    if (path == "/analytics/v1/batch") return analyticsBatch(request);
    // Each cut leaves the slash before the rest in place: "/auth/v1/token" becomes "/token", and
    // "/storage/v1/object/x" becomes "/object/x".
    if (startsWith(path, "/auth/v1/")) return auth_.handle(path.substr(8), request, caller);
    if (startsWith(path, "/rest/v1/")) return rest_.handle(path.substr(8), request, caller);
    if (startsWith(path, "/storage/v1/")) return storage_.handle(path.substr(11), request, caller);
    if (startsWith(path, "/functions/v1/")) return functions_.handle(path.substr(13), request, caller);
    return HttpResponse::json(404, "{\"message\":\"Not found\"}");
}

// Checks the whole batch before it stores anything, so one bad or oversized event refuses the
// batch and leaves the held events untouched.
HttpResponse BackendServer::analyticsBatch(const HttpRequest& request) {
    if (request.method != "POST") return HttpResponse::json(405, "{\"message\":\"Method not allowed\"}");
    // The body is capped at kJsonBodyBytes by checkHead before it is read.
    auto parsed = parseJsonBody(request.body);
    if (!parsed) return HttpResponse::json(400, "{\"message\":\"bad json\"}");
    JsonFields body(*parsed);
    const json* batch = body.array("batch");
    // safeRoute() turns this into a 400 that names the field, as it does for an event without a
    // name below.
    if (!batch) throw BadField("batch", "an array of events");
    // The sizes are kept from the check for the storing below, so the events are not written out
    // as text a second time while the lock is held.
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < batch->size(); ++i) {
        JsonFields event((*batch)[i], "batch[" + std::to_string(i) + "]");
        if (!event.optionalText("event")) throw BadField("batch[" + std::to_string(i) + "].event", "a string");
        sizes.push_back(dumpJson((*batch)[i]).size());
        if (sizes.back() > kMaxAnalyticsEventBytes)
            return HttpResponse::json(413, dumpJson(json{{"message", "batch[" + std::to_string(i) + "] is larger than " +
                                                                          std::to_string(kMaxAnalyticsEventBytes) + " bytes"}}));
    }
    // The newest events are kept, as many as fit both caps.
    std::lock_guard lock(analyticsMutex_);
    // A limit below 0, which the limits hook lets through, would become a huge number as an
    // unsigned size and lift the cap. It counts as 0 instead.
    std::size_t byteCap = static_cast<std::size_t>(std::max(0LL, ctx_.limits.analyticsBytes.load()));
    for (std::size_t i = 0; i < batch->size(); ++i) {
        analyticsEvents_.push_back({(*batch)[i], sizes[i]});
        analyticsBytes_ += sizes[i];
        // With a cap of 100 bytes, 60 and 30 held and 40 new, the sum is 130; the 60 goes and 70
        // remain. Unlike the request log, this one may drop the newest event too, so a cap of 0
        // keeps nothing.
        while (!analyticsEvents_.empty() && (analyticsEvents_.size() > kMaxAnalyticsEvents || analyticsBytes_ > byteCap)) {
            analyticsBytes_ -= analyticsEvents_.front().bytes;
            analyticsEvents_.pop_front();
        }
    }
    return HttpResponse::json(200, "{\"status\":1}");
}

// Picks the hook by path and method and ends in 404 when none fits. It must run on a worker:
// several hooks block until the event loop has done something for them.
HttpResponse BackendServer::testHook(const HttpRequest& request) {
    const std::string& path = request.path;
    // Parsed for all hooks alike. A GET without a body yields an empty object, while broken JSON
    // gets a 400 whatever the path.
    auto parsed = parseJsonBody(request.body);
    if (!parsed) return HttpResponse::json(400, "{\"message\":\"bad json\"}");
    JsonFields body(*parsed);
    if (path == "/__test/outbox" && request.method == "GET") {
        json out = json::array();
        // This may wait a few seconds for recovery mails still under way, so a test can ask for
        // the outbox right after the answer that caused a mail.
        for (const auto& m : ctx_.mails())
            out.push_back({{"to", m.to}, {"subject", m.subject}, {"body", m.body}, {"link", m.link}, {"sent_at", m.sentAt}});
        return HttpResponse::json(200, out.dump());
    }
    if (path == "/__test/requests" && request.method == "GET") {
        json out = json::array();
        std::lock_guard lock(testMutex_);
        for (const auto& r : requestLog_)
            out.push_back({{"method", r.method}, {"path", r.path}, {"query", r.query}, {"status", r.status}, {"started", r.started}});
        return HttpResponse::json(200, out.dump());
    }
    if (path == "/__test/analytics" && request.method == "GET") {
        std::lock_guard lock(analyticsMutex_);
        json events = json::array();
        for (const auto& held : analyticsEvents_) events.push_back(held.event);
        return HttpResponse::json(200, dumpJson(events));
    }
    if (path == "/__test/analytics" && request.method == "DELETE") {
        std::lock_guard lock(analyticsMutex_);
        // The events and their byte sum are reset together under the lock; a sum left behind would
        // make the next batches drop events too early.
        analyticsEvents_.clear();
        analyticsBytes_ = 0;
        return HttpResponse::empty(204);
    }
    if (path == "/__test/requests" && request.method == "DELETE") {
        std::lock_guard lock(testMutex_);
        requestLog_.clear();
        requestLogBytes_ = 0;
        return HttpResponse::empty(204);
    }
    if (path == "/__test/token-lifetime" && request.method == "POST") {
        // A missing field reads as 0 and is refused by the next line, so the lifetime cannot be
        // reset by an empty body.
        long long seconds = body.integer("seconds", 0);
        if (seconds < 1) return HttpResponse::json(400, "{\"message\":\"seconds must be positive\"}");
        ctx_.tokenLifetime = seconds;
        return HttpResponse::empty(204);
    }
    if (path == "/__test/faults" && request.method == "POST") {
        Fault fault;
        fault.method = body.text("method");
        fault.pathPrefix = body.text("path");
        fault.status = static_cast<int>(body.integer("status", 0));
        // Kept as JSON text and sent as it stands by handle(). Without a body the fault answers
        // with its standard message.
        fault.body = body.has("body") ? body.raw()["body"].dump() : std::string();
        fault.delayMs = static_cast<int>(body.integer("delay_ms", 0));
        fault.remaining = static_cast<int>(body.integer("times", -1));
        fault.cancelStatement = body.text("cancel_statement");
        // handle() counts down only from above 0, so a fault with times 0 would never run out. An
        // empty path would match every request outside the hooks. Both are refused.
        if (fault.pathPrefix.empty() || fault.remaining == 0) return HttpResponse::json(400, "{\"message\":\"path required\"}");
        std::lock_guard lock(testMutex_);
        faults_.push_back(fault);
        return HttpResponse::empty(204);
    }
    // The realtime server lives on the event loop (answers go out on the
    // I/O threads): done there before this answer.
    if (path == "/__test/realtime/drop" && request.method == "POST") {
        // The blocking call returns when the event loop has run it, so the effect is in place
        // before the 204. Made on the event loop's own thread it would wait for itself for ever.
        QMetaObject::invokeMethod(realtime_.get(), [this] { realtime_->dropAllSockets(); }, Qt::BlockingQueuedConnection);
        return HttpResponse::empty(204);
    }
    if (path == "/__test/realtime/heartbeats" && request.method == "POST") {
        bool answer = body.boolean("answer", true);
        QMetaObject::invokeMethod(realtime_.get(), [this, answer] { realtime_->setAnswerHeartbeats(answer); },
                                  Qt::BlockingQueuedConnection);
        return HttpResponse::empty(204);
    }
    // What the realtime sockets hold in all (GET), and its caps (POST, bytes; absent: the default).
    if (path == "/__test/realtime/books" && request.method == "POST") {
        WebSocketBooks::Caps caps;
        // The defaults come from a fresh Caps and not from the caps in force, so a cap left out
        // goes back to its default.
        caps.inputBytes = body.integer("input_bytes", caps.inputBytes);
        caps.outputBytes = body.integer("output_bytes", caps.outputBytes);
        QMetaObject::invokeMethod(realtime_.get(), [this, caps] { realtime_->books().setCaps(caps); }, Qt::BlockingQueuedConnection);
        // The caps of the change log are touched only if one of them is given; the other then
        // returns to its default.
        if (body.has("change_log_bytes") || body.has("change_log_bytes_per_account"))
            realtime_->hub().setChangeLogCaps(body.integer("change_log_bytes", ChangeLogBooks::kMaxBytes),
                                              body.integer("change_log_bytes_per_account", ChangeLogBooks::kMaxBytesPerAccount));
        return HttpResponse::empty(204);
    }
    if (path == "/__test/realtime/books" && request.method == "GET") {
        nlohmann::json out;
        // The lambda fills the local out by reference. That works only because the call blocks
        // until the lambda has run; a plain queued call would write into a frame that is gone.
        QMetaObject::invokeMethod(
            realtime_.get(),
            [this, &out] {
                const WebSocketBooks& books = realtime_->books();
                out = {{"input_bytes", books.input()},
                       {"output_bytes", books.output()},
                       {"waited_for_input", books.waitedForInput()},
                       {"ended_for_output", books.endedForOutput()},
                       {"heartbeats_answered", realtime_->heartbeatsAnswered()},
                       {"change_log_bytes", realtime_->hub().changeLogBytes()}};
            },
            Qt::BlockingQueuedConnection);
        return HttpResponse::json(200, out.dump());
    }
    // What the tables hold, measured now (not waiting for the next look), as the cost of reads sees it.
    if (path == "/__test/read-figures" && request.method == "POST") {
        // Taken before the measuring starts, so that the translator is told the moment from which
        // the figures count, not the one at which they were ready.
        auto from = std::chrono::steady_clock::now();
        auto figures = measureData(ctx_.db(), ctx_.catalog);
        if (!figures) return HttpResponse::json(500, "{\"message\":\"the tables could not be measured\"}");
        // The answer is built before the next line moves the figures into the translator.
        nlohmann::json out = figuresJson(*figures);
        ctx_.translator.setDataFigures(std::move(*figures), from);
        // Values written straight into the tables count as if stored before the limits.
        if (auto widths = reportRowsBeyondLimits(ctx_.db(), ctx_.catalog)) ctx_.translator.setWidthsBeyondLimits(std::move(*widths));
        return HttpResponse::json(200, out.dump());
    }
    if (path == "/__test/faults" && request.method == "DELETE") {
        std::lock_guard lock(testMutex_);
        faults_.clear();
        return HttpResponse::empty(204);
    }
    // The HTTP server's books of connections (GET); POST holds the reading of
    // the connections of the addresses in "hold_reading" (none: all are read),
    // and with "hold_closing" their closing to make room until after it.
    if (path == "/__test/connections" && request.method == "GET") {
        HttpServer::Books books = http_->books();
        nlohmann::json out{{"accepted", books.accepted}, {"open", books.open}, {"counted", books.counted}, {"anonymous", books.anonymous},
                           {"signed_in", books.signedIn}, {"sockets", books.sockets}, {"slots", nlohmann::json::object()}};
        for (const auto& [slot, count] : books.bySlot) out["slots"][slot] = count;
        return HttpResponse::json(200, out.dump());
    }
    // Work waiting for a worker, by kind (password hashing: "hashing").
    if (path == "/__test/connections" && request.method == "POST") {
        std::set<std::string> addresses;
        if (const nlohmann::json* held = body.array("hold_reading"))
            for (const auto& address : *held) {
                // Refused before holdReading() is called, so a list with one wrong entry changes
                // nothing.
                if (!address.is_string()) return HttpResponse::json(400, "{\"message\":\"hold_reading: addresses\"}");
                addresses.insert(address.get<std::string>());
            }
        http_->holdReading(std::move(addresses), body.boolean("hold_closing", false));
        return HttpResponse::empty(204);
    }
    if (path == "/__test/limits" && request.method == "POST") {
        // A field that is left out gets its present value as the default and so stays as it is.
        // The limits are atomics stored one by one: a request running meanwhile may see some new
        // and some old.
        RuntimeLimits& l = ctx_.limits;
        l.statementTimeoutMs = static_cast<int>(body.integer("statement_timeout_ms", l.statementTimeoutMs));
        l.anonReadTimeoutMs = static_cast<int>(body.integer("anon_read_timeout_ms", l.anonReadTimeoutMs));
        l.maxResponseBytes = body.integer("response_limit", l.maxResponseBytes);
        l.signUpsPerHour = static_cast<int>(body.integer("signup_limit", l.signUpsPerHour));
        l.signUpsPerHourTotal = static_cast<int>(body.integer("signup_total_limit", l.signUpsPerHourTotal));
        l.failedSignInsPerAccount = static_cast<int>(body.integer("account_failure_limit", l.failedSignInsPerAccount));
        l.failedSignInsPerAddress = static_cast<int>(body.integer("address_failure_limit", l.failedSignInsPerAddress));
        l.storageQuotaBytes = body.integer("storage_quota", l.storageQuotaBytes);
        l.renderDeadlineMs = static_cast<int>(body.integer("render_deadline_ms", l.renderDeadlineMs));
        l.analyticsBytes = body.integer("analytics_bytes", l.analyticsBytes);
        auth_.applyTestLimits(body);
        // Here 0 stands for a field left out. The tests for more than 0 below skip it, and
        // negative values too, so these limits cannot be set to 0 through this hook.
        long long idle = body.integer("idle_timeout_ms", 0), slow = body.integer("request_timeout_ms", 0);
        long long perAddress = body.integer("connections_per_address", 0);
        long long perAccount = body.integer("connections_per_account", 0);
        long long sockets = body.integer("sockets_per_address", 0);
        long long connections = body.integer("connections", 0);
        long long anonymousShare = body.integer("anonymous_share_percent", 0);
        long long signedInShare = body.integer("signed_in_share_percent", 0);
        long long socketShare = body.integer("socket_share_percent", 0);
        long long bodyBytes = body.integer("buffered_body_bytes", 0);
        long long bodyBytesPerClient = body.integer("body_bytes_per_client", 0);
        // In force before this answer: the test hooks come one at a time.
        HttpLimits limits = http_->limits();
        if (idle > 0) limits.idleTimeoutMs = static_cast<int>(idle);
        if (slow > 0) limits.requestTimeoutMs = static_cast<int>(slow);
        if (perAddress > 0) limits.connectionsPerAddress = static_cast<int>(perAddress);
        if (perAccount > 0) limits.connectionsPerAccount = static_cast<int>(perAccount);
        if (sockets > 0) limits.socketsPerAddress = static_cast<int>(sockets);
        if (connections > 0) limits.connections = static_cast<int>(connections);
        if (anonymousShare > 0) limits.anonymousSharePercent = static_cast<int>(anonymousShare);
        if (signedInShare > 0) limits.signedInSharePercent = static_cast<int>(signedInShare);
        if (socketShare > 0) limits.socketSharePercent = static_cast<int>(socketShare);
        if (bodyBytes > 0) limits.bufferedBodyBytes = bodyBytes;
        if (bodyBytesPerClient > 0) limits.bodyBytesPerClient = bodyBytesPerClient;
        // The whole set is written back, changed from a copy of the one in force, so limits that
        // were not named keep their values.
        http_->setLimits(limits);
        return HttpResponse::empty(204);
    }
    return HttpResponse::json(404, "{\"message\":\"Not found\"}");
}

} // namespace zarid
