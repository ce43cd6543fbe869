#pragma once
// State shared by the endpoint groups of zarid-backend. Requests run on the
// worker threads: what lives here is either fixed after start-up, atomic, or
// guarded by its own lock.
#include "AttemptLimiter.hpp"
#include "BackendSettings.hpp"
#include "HttpServer.hpp"
#include "JsonFields.hpp"
#include "PgConnection.hpp"
#include "PostgrestTranslator.hpp"
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarid {

// The verified caller of one request.
struct Caller {
    PgCaller pg;            // role and claims for the database
    std::string sessionId;  // empty for anon
    std::string email;
    long long expiresAt = 0; // the token's expiry, seconds since 1970
    bool authenticated() const { return pg.role == "authenticated"; }
};

struct OutboxMail {
    std::string to;
    std::string subject;
    std::string body;
    std::string link;
    long long sentAt = 0;
};

// Limits that the test hooks may change while the server runs.
struct RuntimeLimits {
    std::atomic<int> statementTimeoutMs{5000};
    std::atomic<int> anonReadTimeoutMs{3000};     // table reads without a session: one class of query cannot hold the workers
    std::atomic<long long> maxResponseBytes{16LL * 1024 * 1024};
    std::atomic<int> signUpsPerHour{30};          // per client address
    std::atomic<int> signUpsPerHourTotal{300};    // in all
    std::atomic<int> failedSignInsPerAccount{10}; // per failure window
    std::atomic<int> failedSignInsPerAddress{30};
    std::atomic<int> recoveriesPerHour{30};       // recovery requests per client address
    std::atomic<long long> storageQuotaBytes{512LL * 1024 * 1024}; // per account
    std::atomic<int> renderDeadlineMs{5000};
    std::atomic<long long> analyticsBytes{4LL * 1024 * 1024};      // analytics events held, all together
};

struct BackendContext {
    explicit BackendContext(BackendSettings s);

    BackendSettings settings;
    // The event loop's own connection (realtime, start-up); workers have theirs.
    PgConnection mainDb;
    SchemaCatalog catalog;
    PostgrestTranslator translator;
    std::atomic<long long> tokenLifetime{3600};
    RuntimeLimits limits;
    AttemptLimiter signInFailures;  // per client address
    AttemptLimiter accountFailures; // per account (failed sign-ins and password proofs)
    AttemptLimiter signUps;         // per address, also accounts made by the stand-in providers
    AttemptLimiter recoveries;      // recovery requests per address
    AttemptLimiter recoveryMails;   // recovery mails per account
    std::string dummyPasswordHash; // compared against when an account has no password
    static constexpr long long kSignInFailureWindowSeconds = 15 * 60;

    // The database connection of the calling thread.
    PgConnection& db();
    // Makes `connection` the one db() gives on this thread.
    static void useConnectionOnThisThread(PgConnection* connection);

    // The outbox keeps the newest kMaxOutboxMails. Recovery mails are sent
    // after the answer: a mail under way is announced first, and mails()
    // waits (a few seconds at most) until those under way are done.
    void mailUnderWay();
    void mailDone();
    void addMail(OutboxMail mail);
    std::vector<OutboxMail> mails() const;
    static constexpr std::size_t kMaxOutboxMails = 1000;

    long long now() const;

private:
    mutable std::mutex outboxMutex_;
    mutable std::condition_variable outboxDone_;
    std::deque<OutboxMail> outbox_;
    int mailsUnderWay_ = 0;
};

// PostgreSQL errors in PostgREST's form and status codes. The database's
// details and hints are never sent; failures of the server (5xx) carry a
// plain message, a busy database (deadlock, serialisation, time-out) is 503
// with Retry-After.
HttpResponse restErrorResponse(const PgError& error, bool authenticated);
// A deadlock or serialisation failure: the transaction was rolled back and may run again.
bool isRetryableSqlState(const std::string& state);
// The text a client sees for an error of this status: server failures
// (500 and the like) are logged and answered with a plain text.
std::string clientMessage(int status, const std::string& message);
HttpResponse restError(const RestError& error);
// The auth server's error form.
HttpResponse authError(int status, const std::string& code, const std::string& message);
// A failed statement of the auth server: a busy database (deadlock,
// serialisation, time-out, lost connection) is 503 with Retry-After, anything
// else 500; neither carries the database's text.
HttpResponse authDatabaseError(const PgError& error);
// The storage server's error form.
HttpResponse storageError(int status, const std::string& error, const std::string& message);
// A failed statement of the storage server, answered as the auth server's
// are (503 with Retry-After when busy, else 500; never the database's text).
HttpResponse storageDatabaseError(const PgError& error);

std::optional<nlohmann::json> parseJsonBody(const std::string& body);
bool isUuid(const std::string& text);
std::string lowerAscii(std::string text);

} // namespace zarid
