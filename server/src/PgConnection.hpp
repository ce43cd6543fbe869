#pragma once
// A libpq connection with parameterised statements only: request values are
// always bound as parameters, never spliced into SQL text.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace zarid {

struct PgError {
    std::string sqlstate; // five characters, "" for a connection failure
    std::string message;
    std::optional<std::string> detail;
    std::optional<std::string> hint;
};

using PgValue = std::optional<std::string>; // nullopt is SQL NULL
using PgParams = std::vector<PgValue>;

struct PgResult {
    bool ok = false;
    PgError error;
    std::vector<std::string> columns;
    std::vector<std::vector<PgValue>> rows;

    // The text of row r, column c ("" for NULL or when out of range).
    std::string text(std::size_t r = 0, std::size_t c = 0) const;
    bool isNull(std::size_t r = 0, std::size_t c = 0) const;
    bool empty() const { return rows.empty(); }
};

class PgConnection {
public:
    explicit PgConnection(std::string conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool connect(std::string* error = nullptr);
    bool connected() const;
    int socket() const;
    pg_conn* raw() { return conn_; }

    // Runs one statement with text parameters. Reconnects once when the
    // connection was lost between statements.
    PgResult exec(const std::string& sql, const PgParams& params = {});

    // A time by which every statement from now on must have ended (none:
    // as long as the database takes). Past it the statement is cancelled;
    // one still running kCancelGrace later (PostgreSQL heeds a cancel only
    // between steps of its work) is left behind with its connection, and
    // fails as a time-out (57014): the caller's request ends on time.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    static constexpr std::chrono::milliseconds kCancelGrace{1000};

    // A setting of the session ("statement_timeout", custom "x.y" settings),
    // applied when it changes and again after every reconnection.
    void setSessionSetting(const std::string& name, const std::string& value);

    // Runs the server process of this connection `steps` nice levels below
    // the default, now and after every reconnection, so that the statements
    // of background work yield a core to everyone else's. Where the server
    // runs as another user and this process may not renice it, nothing
    // changes.
    void lowerServerPriority(int steps);

    // Ends whatever transaction the connection is still in, so that the
    // next user finds it idle: a ROLLBACK under a deadline of its own
    // (kRollbackDeadline), never the caller's, which may have passed and
    // would cancel the ROLLBACK itself; tried again when a cancel or a
    // time-out still ended it. A connection that stays in a transaction is
    // given up (the next statement opens a new one). True when idle.
    bool endTransaction();

    // After a connection was given up while its statement still ran: waits
    // until its server process is gone (PostgreSQL ends it only when its
    // step of work is done), so that no new connection is opened beside it
    // and the pool stays within its count. Waits no longer than the
    // deadline (then false), nor than kAbandonedPatience in all; a server
    // elsewhere, whose processes cannot be seen from here, is given that.
    bool awaitAbandoned();
    static constexpr std::chrono::seconds kAbandonedPatience{30};
    static constexpr std::chrono::milliseconds kRollbackDeadline{2000};
    static constexpr int kRollbackTries = 2;

    // Test hook: asked before each statement is sent; an error it gives
    // ends the statement instead (it is not sent), as a cancel that lands
    // while the database handles the statement does.
    using StatementHook = std::function<std::optional<PgError>(const std::string& sql)>;
    void setStatementHook(StatementHook hook) { hook_ = std::move(hook); }

private:
    void applySettings();
    void applyPriority();
    // The server process of this connection, when it runs on this machine: 0 otherwise.
    int localServerPid() const;

    // Sends the statement and waits for its result until the deadline (and
    // the grace after the cancel); false when the connection was given up.
    bool awaitResult(const std::string& sql, const std::vector<const char*>& values, pg_result** res);

    std::string conninfo_;
    pg_conn* conn_ = nullptr;
    std::map<std::string, std::string> settings_;
    std::map<std::string, std::string> applied_;
    int lowerBy_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    StatementHook hook_;
    int abandonedPid_ = 0;
    std::chrono::steady_clock::time_point abandonedAt_{};
};

// Who a statement runs as: the role and the caller's claims, so that row
// level security and auth.uid() see the caller.
struct PgCaller {
    std::string role = "anon"; // "anon" or "authenticated"
    std::string userId;        // empty for anon
    std::string claimsJson = "{}";
};

// Runs `body` inside a transaction as the caller; commits when it returns
// true and its statements succeeded, rolls back otherwise.
class PgTransaction {
public:
    PgTransaction(PgConnection& db, const PgCaller* caller);
    ~PgTransaction();
    bool ok() const { return ok_; }
    const PgError& error() const { return error_; }
    PgResult exec(const std::string& sql, const PgParams& params = {});
    // Runs what follows as `caller` (again and again within one transaction).
    bool actAs(const PgCaller& caller);
    bool commit();
    void rollback();

private:
    PgConnection& db_;
    bool open_ = false;
    bool ok_ = false;
    PgError error_;
};

std::string quoteIdentifier(const std::string& name);

} // namespace zarid
