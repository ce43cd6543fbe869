#pragma once
// A throw-away PostgreSQL cluster with the Zarid schema and seed, and a
// zarid-backend in test mode over it, for one test program. PostgreSQL
// refuses to run as root: under root the cluster belongs to the "postgres"
// user. Everything listens on 127.0.0.1 and is removed at the end.
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class QProcess;

namespace zarid::test {

// How long a test waits for what must happen (an answer, a close, a
// message). CI runs many test programs at once on few cores, where the
// server's lower-priority threads can wait seconds for one: a wait ends as
// soon as it is met, so a generous one costs nothing when all is well.
inline constexpr int kPatienceMs = 30000;
// The test server's render deadline: long enough that only a test that
// lowers it sees a render run out of time, however loaded the machine.
inline constexpr int kTestRenderDeadlineMs = 60000;
// The test server's statement time-outs (for a request's statements and for
// a table read without a session): an ordinary request never meets them on
// a loaded machine. A check of the time-outs sets the limit it needs and puts
// these back afterwards.
inline constexpr int kTestStatementTimeoutMs = 20000;
inline constexpr int kTestAnonReadTimeoutMs = 20000;

struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
    nlohmann::json json() const;
};

struct Session {
    std::string userId;
    std::string email;
    std::string accessToken;
    std::string refreshToken;
};

class BackendTestServer {
public:
    static BackendTestServer& instance();
    ~BackendTestServer();

    // Options added to the backend's command line (set before start(); later
    // options win over the defaults of the test server).
    void setExtraArguments(const QStringList& arguments) { extraArguments_ = arguments; }
    // Drops the backend's log (one line per request) instead of passing it
    // on; for load benchmarks. Set before start().
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // Starts everything; false with a message in error() when a step fails.
    bool start();
    void stop();
    const std::string& error() const { return error_; }
    std::string baseUrl() const;
    // The backend's storage folder: <storageDir>/<bucket>/<object name>. The
    // operator fills "camera-bodies" by hand; tests put files there the same way.
    std::string storageDir() const { return dir_ + "/storage"; }

    // One HTTP exchange with the backend (redirects are not followed).
    HttpReply request(const std::string& method, const std::string& pathAndQuery, const QByteArray& body = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {}, const std::string& token = {});
    HttpReply get(const std::string& path, const std::string& token = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
    HttpReply postJson(const std::string& path, const nlohmann::json& body, const std::string& token = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // Runs SQL as the database superuser; returns the first value or "".
    std::string sql(const std::string& statement);
    // The libpq connection string of the database superuser, for tests that
    // hold a transaction open (a lock) while they talk to the server.
    std::string databaseConnection() const;
    // The backend's process id (0 when it does not run), to read its memory.
    qint64 pid() const;
    // The folder of the cluster, the storage and the logs.
    const std::string& folder() const { return dir_; }

    // Signs up a new user with a unique address and the given display name.
    Session signUp(const std::string& displayName, const std::string& password = "secret-pass");

private:
    bool run(const QString& program, const QStringList& args, bool asPostgres, QString* output = nullptr);
    void startWatchdog();

    std::string error_;
    std::string dir_;
    std::string pgBin_;
    int pgPort_ = 0;
    int port_ = 0;
    std::unique_ptr<QProcess> backend_;
    std::unique_ptr<QProcess> watchdog_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool pgStarted_ = false;
    int userCounter_ = 0;
    QStringList extraArguments_;
    bool quiet_ = false;
};

// The main of a test program that runs against one throw-away backend:
// starts it, runs every test (with a QCoreApplication unless the program
// made its application before), stops it.
int runTestsAgainstBackend(int argc, char** argv);

} // namespace zarid::test
