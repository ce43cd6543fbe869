/*
 * Gives a thread its own database connection or the main one, copies the start-up settings into
 * limits that can change at run time, and keeps a bounded outbox of mails under one lock. The rest
 * turns failed statements into HTTP answers: statusForSqlState() maps a PostgreSQL state to a
 * status, and the REST, auth and storage error forms build on it. The text behind a 500 goes to
 * stderr, and the client gets a plain sentence.
 */
#include "BackendContext.hpp"

#include <chrono>
#include <cstdio>

namespace zarid {

namespace {
thread_local PgConnection* threadConnection = nullptr;
} // namespace

// The settings member takes over s first, so mainDb must stay declared after it to read
// settings.database. The translator is given the address of limits.maxResponseBytes, not its
// value, so the context has to stay where it was built.
BackendContext::BackendContext(BackendSettings s) : settings(std::move(s)), mainDb(settings.database), translator(catalog, &limits.maxResponseBytes) {
    tokenLifetime = settings.tokenLifetimeSeconds;
    limits.statementTimeoutMs = settings.statementTimeoutMs;
    limits.anonReadTimeoutMs = settings.anonReadTimeoutMs;
    limits.maxResponseBytes = settings.maxResponseBytes;
    limits.signUpsPerHour = settings.signUpsPerHour;
    // A negative total means ten times the limit per address: 30 per address gives 300 in all. A
    // total of 0 stays 0.
    limits.signUpsPerHourTotal = settings.signUpsPerHourTotal < 0 ? 10 * settings.signUpsPerHour : settings.signUpsPerHourTotal;
    limits.failedSignInsPerAccount = settings.failedSignInsPerAccount;
    limits.failedSignInsPerAddress = settings.failedSignInsPerAddress;
    limits.recoveriesPerHour = settings.recoveriesPerHour;
    limits.storageQuotaBytes = settings.storageQuotaBytes;
    limits.renderDeadlineMs = settings.renderDeadlineMs;
}

PgConnection& BackendContext::db() { return threadConnection ? *threadConnection : mainDb; }

// The pointer is kept but not owned: the connection must outlive its use on this thread. Null
// brings db() back to mainDb.
void BackendContext::useConnectionOnThisThread(PgConnection* connection) { threadConnection = connection; }

void BackendContext::mailUnderWay() {
    std::lock_guard lock(outboxMutex_);
    ++mailsUnderWay_;
}

// Pairs with one mailUnderWay(). A mail must be added before this call: mails() is woken here, not
// by addMail(), and may return as soon as the count is 0.
void BackendContext::mailDone() {
    {
        std::lock_guard lock(outboxMutex_);
        --mailsUnderWay_;
    }
    outboxDone_.notify_all();
}

void BackendContext::addMail(OutboxMail mail) {
    std::lock_guard lock(outboxMutex_);
    if (outbox_.size() >= kMaxOutboxMails) outbox_.pop_front();
    outbox_.push_back(std::move(mail));
}

std::vector<OutboxMail> BackendContext::mails() const {
    std::unique_lock lock(outboxMutex_);
    // Waiting releases the lock, so addMail() and mailDone() can go on. After 5 seconds it returns
    // what is there, even with mails still under way.
    outboxDone_.wait_for(lock, std::chrono::seconds(5), [this] { return mailsUnderWay_ <= 0; });
    return {outbox_.begin(), outbox_.end()};
}

long long BackendContext::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

int statusForSqlState(const std::string& state, bool authenticated) {
    if (state == "42501") return authenticated ? 403 : 401;
    // Unique (23505) and foreign key (23503) violations must be picked out before the test for
    // class 23 below, which would make them 400. A not-null violation, 23502, does reach that
    // test.
    if (state == "23505" || state == "23503") return 409;
    if (state == "P0001") return 400;
    if (state == "42883" || state == "42P01") return 404;
    if (state == "42703") return 400;
    if (isRetryableSqlState(state)) return 503; // the transaction was rolled back whole: try again
    if (state == "57014") return 503; // statement timeout
    if (state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0) return 400;
    if (state.rfind("08", 0) == 0 || state.empty()) return 503;
    if (state.rfind("53", 0) == 0) return 503;
    return 500;
}

} // namespace

bool isRetryableSqlState(const std::string& state) { return state == "40001" || state == "40P01"; }

HttpResponse restErrorResponse(const PgError& error, bool authenticated) {
    RestError rest;
    rest.status = statusForSqlState(error.sqlstate, authenticated);
    rest.code = error.sqlstate.empty() ? "PGRST000" : error.sqlstate;
    // The database's details (process ids, transactions, relations, key
    // values of other rows) and hints never reach the client; messages only
    // for refusals of the request itself.
    if (rest.status < 500) {
        rest.message = error.message;
    } else {
        std::fprintf(stderr, "database error %s: %s\n", error.sqlstate.c_str(), error.message.c_str());
        rest.message = rest.status == 503 ? "The database is busy; try again" : "Internal database error";
    }
    HttpResponse response = restError(rest);
    if (response.status == 503) response.setHeader("Retry-After", "1");
    return response;
}

HttpResponse restError(const RestError& error) { return HttpResponse::json(error.status, error.toJson()); }

std::string clientMessage(int status, const std::string& message) {
    // A 503 passes unchanged, so the caller must hand in a text fit for the client, as
    // databaseError() does.
    if (status < 500 || status == 503) return message;
    // Failures of the server itself may carry the database's texts: logged, never sent.
    std::fprintf(stderr, "internal failure answered %d: %s\n", status, message.c_str());
    return "Internal Server Error";
}

HttpResponse authError(int status, const std::string& code, const std::string& message) {
    std::string text = clientMessage(status, message);
    nlohmann::json body{{"code", status}, {"error_code", code}, {"msg", text}, {"error", code},
                        {"error_description", text}};
    return HttpResponse::json(status, dumpJson(body));
}

namespace {

// A failed statement in a server's own error form `form` (status, message):
// a busy database is 503 with Retry-After, anything else 500.
template <typename Form>
HttpResponse databaseError(const PgError& error, Form form) {
    // The flag decides only between 401 and 403 for 42501, so it cannot change this test. The form
    // gets the database's own text with the 500, and clientMessage() logs and replaces it there.
    if (statusForSqlState(error.sqlstate, true) != 503) return form(500, error.message);
    std::fprintf(stderr, "database busy %s: %s\n", error.sqlstate.c_str(), error.message.c_str());
    HttpResponse response = form(503, "The database is busy; try again");
    response.setHeader("Retry-After", "1");
    return response;
}

} // namespace

HttpResponse authDatabaseError(const PgError& error) {
    return databaseError(error, [](int status, const std::string& message) { return authError(status, "unexpected_failure", message); });
}

HttpResponse storageError(int status, const std::string& error, const std::string& message) {
    nlohmann::json body{{"statusCode", std::to_string(status)}, {"error", error}, {"message", clientMessage(status, message)}};
    return HttpResponse::json(status, dumpJson(body));
}

HttpResponse storageDatabaseError(const PgError& error) {
    return databaseError(error, [](int status, const std::string& message) { return storageError(status, "internal", message); });
}

std::optional<nlohmann::json> parseJsonBody(const std::string& body) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
    return parseJsonText(body);
}

bool isUuid(const std::string& text) {
    // Checks the shape alone: hyphens at 8, 13, 18 and 23, hex digits of either case elsewhere.
    // Version digits are not looked at.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Bytes outside A to Z stay as they are, so UTF-8 text survives and the length does not change.
std::string lowerAscii(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace zarid
