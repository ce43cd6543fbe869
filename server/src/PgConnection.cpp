/*
 * Runs SQL over one libpq connection, opening it again when it is down, and wraps statements in
 * transactions. PgTransaction sends BEGIN, its statements and COMMIT through PgConnection::exec,
 * which first makes sure of a connection, then waits either without limit or, under a deadline, in
 * awaitResult. Giving up a running statement leaves conn_ null and a mark that awaitAbandoned has
 * to clear before a new connection is opened. Settings and priority are remembered here, and
 * connect applies them again. Nothing is locked, so a connection serves one thread at a time.
 */
#include "PgConnection.hpp"

#include "Priority.hpp"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zarid {

std::string PgResult::text(std::size_t r, std::size_t c) const {
    if (r >= rows.size() || c >= rows[r].size() || !rows[r][c]) return {};
    return *rows[r][c];
}

bool PgResult::isNull(std::size_t r, std::size_t c) const {
    return r >= rows.size() || c >= rows[r].size() || !rows[r][c];
}

PgConnection::PgConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

bool PgConnection::connect(std::string* error) {
    if (conn_) PQfinish(conn_);
    // PQconnectdb gives a handle even for a failed attempt, so the status tells whether it worked,
    // not the pointer. The handle is freed by the next connect or by the destructor.
    conn_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        if (error) *error = PQerrorMessage(conn_);
        return false;
    }
    PQclear(PQexec(conn_, "SET TIME ZONE 'UTC'"));
    PQclear(PQexec(conn_, "SET client_min_messages TO warning"));
    // A new session knows none of the settings the old one was given, so the record is emptied and
    // applySettings sends them all.
    applied_.clear();
    applySettings();
    applyPriority();
    return true;
}

void PgConnection::lowerServerPriority(int steps) {
    lowerBy_ = steps;
    applyPriority();
}

namespace {

// Whether process `pid` of this machine is a PostgreSQL one (a server in a
// container of its own numbers its processes apart).
bool isPostgresProcess(int pid) {
    std::string comm;
    if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
        char name[32] = {};
        if (std::fgets(name, sizeof name, file)) comm = name;
        std::fclose(file);
    }
    // fgets keeps the line's newline, so the comparison includes it.
    return comm == "postgres\n";
}

} // namespace

int PgConnection::localServerPid() const {
    if (!connected()) return 0;
    // Only a server process on this machine can be seen; a remote one's
    // process id means nothing here.
    const char* host = PQhost(conn_);
    // A host that starts with a slash is the directory of a Unix socket, so it counts as local, as
    // do an empty host and the loopback names.
    if (host && *host && *host != '/' && std::strcmp(host, "localhost") != 0 && std::strcmp(host, "127.0.0.1") != 0 &&
        std::strcmp(host, "::1") != 0)
        return 0;
    int pid = PQbackendPID(conn_);
    return pid > 0 && isPostgresProcess(pid) ? pid : 0;
}

void PgConnection::applyPriority() {
    if (lowerBy_ <= 0) return;
    if (int pid = localServerPid()) lowerPriority(pid, lowerBy_);
}

bool PgConnection::awaitAbandoned() {
    using Clock = std::chrono::steady_clock;
    // The default time point means that no statement was left behind.
    if (abandonedAt_ == Clock::time_point{}) return true;
    // The wait ends at the earlier of the patience and the caller's deadline. Running out of
    // patience clears the mark and lets a new connection open. Reaching the deadline first gives
    // false and keeps the mark, so the next statement goes on waiting: with the deadline 5 seconds
    // away, the call gives up after 5 of the 30 seconds.
    auto until = std::min(abandonedAt_ + kAbandonedPatience, deadline_.value_or(Clock::time_point::max()));
    while (true) {
        // A pid of 0 means the process cannot be seen from here, so only time ends the wait.
        bool gone = abandonedPid_ > 0 ? !isPostgresProcess(abandonedPid_) : false;
        if (gone || Clock::now() >= abandonedAt_ + kAbandonedPatience) {
            abandonedPid_ = 0;
            abandonedAt_ = {};
            return true;
        }
        if (Clock::now() >= until) return false;
        ::poll(nullptr, 0, 20);
    }
}

void PgConnection::setSessionSetting(const std::string& name, const std::string& value) {
    settings_[name] = value;
    if (connected()) applySettings();
}

void PgConnection::applySettings() {
    for (const auto& [name, value] : settings_) {
        auto it = applied_.find(name);
        // Settings the session already holds are not sent again.
        if (it != applied_.end() && it->second == value) continue;
        const char* values[] = {name.c_str(), value.c_str()};
        // The false makes the setting last for the session rather than for one transaction.
        PGresult* res = PQexecParams(conn_, "SELECT set_config($1, $2, false)", 2, nullptr, values, nullptr, nullptr, 0);
        // Recorded only on success, so a setting that was refused is tried again the next time
        // settings are applied.
        if (res && PQresultStatus(res) == PGRES_TUPLES_OK) applied_[name] = value;
        if (res) PQclear(res);
    }
}

bool PgConnection::connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

int PgConnection::socket() const { return conn_ ? PQsocket(conn_) : -1; }

void PgConnection::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }

PgResult PgConnection::exec(const std::string& sql, const PgParams& params) {
    PgResult result;
    // No new connection is opened while the statement left behind may still run. 53300 is
    // PostgreSQL's code for too many connections.
    if (!connected() && !awaitAbandoned()) {
        result.error.sqlstate = "53300";
        result.error.message = "the database still runs the statement this connection gave up";
        return result;
    }
    // A failed connect leaves sqlstate empty, which sets it apart from an error the database
    // reported.
    if (!connected() && !connect(&result.error.message)) return result;
    if (hook_) {
        if (auto error = hook_(sql)) {
            result.error = std::move(*error);
            return result;
        }
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    // The array points into params and copies nothing; a null pointer is sent as SQL NULL.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* res = nullptr;
    if (!deadline_) {
        res = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 0);
    } else if (!awaitResult(sql, values, &res)) {
        // Past the deadline, and the cancel was not heeded in time: the
        // connection is given up (a new one is made for the next
        // statement), and the statement ends as a time-out.
        result.error.sqlstate = "57014";
        result.error.message = "canceling statement due to the request's deadline";
        return result;
    }
    // The statement is not sent again, as it may have taken effect before the connection broke.
    // The caller gets the error, and only the connection is renewed for what follows.
    if (!res || PQstatus(conn_) != CONNECTION_OK) {
        if (res) PQclear(res);
        // A lost connection between statements: reconnect once. Inside a
        // transaction the caller sees the failure.
        if (PQtransactionStatus(conn_) == PQTRANS_UNKNOWN || PQstatus(conn_) != CONNECTION_OK) {
            result.error.message = "database connection lost";
            connect();
        }
        return result;
    }
    ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        result.ok = true;
        int cols = PQnfields(res);
        for (int c = 0; c < cols; ++c) result.columns.emplace_back(PQfname(res, c));
        int rowCount = PQntuples(res);
        result.rows.reserve(static_cast<std::size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            std::vector<PgValue> row;
            row.reserve(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                // PQgetvalue gives an empty string for NULL as well, so PQgetisnull has to be
                // asked first.
                if (PQgetisnull(res, r, c))
                    row.emplace_back(std::nullopt);
                else
                    row.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
            }
            result.rows.push_back(std::move(row));
        }
    } else {
        auto field = [&](int code) -> std::optional<std::string> {
            const char* v = PQresultErrorField(res, code);
            if (!v) return std::nullopt;
            return std::string(v);
        };
        // XX000, PostgreSQL's internal error, stands in when the result carries no code.
        result.error.sqlstate = field(PG_DIAG_SQLSTATE).value_or("XX000");
        result.error.message = field(PG_DIAG_MESSAGE_PRIMARY).value_or(PQerrorMessage(conn_));
        result.error.detail = field(PG_DIAG_MESSAGE_DETAIL);
        result.error.hint = field(PG_DIAG_MESSAGE_HINT);
    }
    PQclear(res);
    return result;
}

bool PgConnection::awaitResult(const std::string& sql, const std::vector<const char*>& values, PGresult** res) {
    using Clock = std::chrono::steady_clock;
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        return true; // *res stays null: reported as a lost connection
    std::optional<Clock::time_point> giveUp;
    while (true) {
        // PQconsumeInput takes in what has arrived. Once PQisBusy is false, PQgetResult can be
        // called without blocking.
        if (!PQconsumeInput(conn_)) break;
        if (!PQisBusy(conn_)) break;
        auto now = Clock::now();
        // The cancel is sent once, because giveUp is set with it. A statement whose deadline falls
        // at 10 s is cancelled then, and its connection is given up at about 11 s unless a result
        // comes in between.
        if (!giveUp && now >= *deadline_) {
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            giveUp = now + kCancelGrace;
        }
        if (giveUp && now >= *giveUp) {
            // The pid has to be read before PQfinish frees the connection it is read from.
            abandonedPid_ = localServerPid();
            abandonedAt_ = now;
            PQfinish(conn_);
            conn_ = nullptr;
            return false;
        }
        auto until = giveUp ? *giveUp : *deadline_;
        // The cast rounds down, and the extra millisecond keeps poll from waking just short of the
        // limit. The clamp below makes the loop look again at least once a second.
        long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd watch{PQsocket(conn_), POLLIN, 0};
        ::poll(&watch, 1, static_cast<int>(std::clamp<long long>(wait, 1, 1000)));
    }
    // The last result is the statement's; those before it (none for one statement) are dropped.
    while (PGresult* next = PQgetResult(conn_)) {
        if (*res) PQclear(*res);
        *res = next;
    }
    return true;
}

bool PgConnection::endTransaction() {
    // The caller's deadline is set aside for the ROLLBACK and put back on each way out.
    auto callers = deadline_;
    for (int attempt = 0; attempt < kRollbackTries; ++attempt) {
        // A closed connection needs no ROLLBACK: the server undoes an open transaction when its
        // session ends.
        if (!connected() || PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            deadline_ = callers;
            return true;
        }
        deadline_ = std::chrono::steady_clock::now() + kRollbackDeadline;
        // The result is not looked at; the transaction status at the top of the loop decides
        // whether it worked.
        exec("ROLLBACK");
    }
    deadline_ = callers;
    if (!connected() || PQtransactionStatus(conn_) == PQTRANS_IDLE) return true;
    std::fprintf(stderr, "a database connection stayed in a transaction after ROLLBACK; it is given up\n");
    PQfinish(conn_);
    conn_ = nullptr;
    return false;
}

PgTransaction::PgTransaction(PgConnection& db, const PgCaller* caller) : db_(db) {
    PgResult begin = db_.exec("BEGIN");
    // After a failed BEGIN open_ stays false: exec then returns this error, commit gives false and
    // rollback does nothing.
    if (!begin.ok) {
        error_ = begin.error;
        return;
    }
    open_ = true;
    ok_ = true;
    // The result needs no check, since a failure in actAs goes through exec and clears ok_.
    if (caller) actAs(*caller);
}

bool PgTransaction::actAs(const PgCaller& caller) {
    // Any role other than authenticated becomes anon.
    const std::string& role = caller.role == "authenticated" ? caller.role : std::string("anon");
    // With true as the third argument the settings end with the transaction, so neither role nor
    // claims stay on the connection for its next user.
    return exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                "set_config('request.jwt.claim.sub', $3, true), set_config('request.jwt.claim.role', $1, true)",
                {role, caller.claimsJson, caller.userId})
        .ok;
}

PgTransaction::~PgTransaction() {
    if (open_) rollback();
}

PgResult PgTransaction::exec(const std::string& sql, const PgParams& params) {
    // After the first failure nothing more is sent: PostgreSQL refuses further statements in a
    // failed transaction, and the first error is the one that explains it.
    if (!ok_) {
        PgResult failed;
        failed.error = error_;
        return failed;
    }
    PgResult result = db_.exec(sql, params);
    if (!result.ok) {
        ok_ = false;
        error_ = result.error;
    }
    return result;
}

bool PgTransaction::commit() {
    if (!open_) return false;
    // Cleared before the work, so that the destructor does not end the transaction a second time.
    open_ = false;
    if (!ok_) {
        db_.endTransaction();
        return false;
    }
    PgResult done = db_.exec("COMMIT");
    if (!done.ok) {
        ok_ = false;
        error_ = done.error;
    }
    // A failed or cancelled COMMIT may leave the transaction open.
    db_.endTransaction();
    return ok_;
}

void PgTransaction::rollback() {
    if (!open_) return;
    open_ = false;
    db_.endTransaction();
}

std::string quoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace zarid
