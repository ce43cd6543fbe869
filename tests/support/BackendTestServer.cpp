/*
 * Runs a throwaway PostgreSQL cluster and the backend program for one test run, and sends the
 * tests' HTTP requests to it. start() makes a temporary folder, launches the watchdog, creates and
 * starts the cluster, loads the schema and seed, then starts the backend and polls it until it
 * answers. stop() takes these down with the backend first and the watchdog last; if it never runs,
 * the watchdog does the cleaning. get, postJson and signUp all go through request(), which needs
 * the network_ object that exists only from start() to stop().
 */
#include "support/BackendTestServer.hpp"

#include "PgConnection.hpp"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <QDir>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace zarid::test {

namespace {

// Port 0 lets the system choose. The probe lets go of the port on return, so another program can
// take it before it is used; start() therefore retries with a new port each time. Returns 0 when
// listening fails.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

std::string randomSecret() {
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    // The bound is exclusive and the alphabet has 26 + 26 + 10 = 62 characters, so the index runs
    // from 0 to 61. Change both together.
    for (int i = 0; i < 48; ++i) out += alphabet[QRandomGenerator::system()->bounded(62)];
    return out;
}

// start() spells this prefix out again in its mkdtemp pattern; the two must agree or
// sweepStaleFolders no longer finds the folders.
constexpr const char* kFolderPrefix = "zarid-backend-test-";
// The file of a folder naming the test program and its watchdog.
constexpr const char* kOwnersFile = "owners";

// The watchdog: it reads its input, which nobody writes, so the read ends
// when the test program has ended, however it ended (its end of the pipe
// closes with it). It then stops what is left of the cluster and removes
// the folder. $1 is the folder, $2 PostgreSQL's program folder.
constexpr const char* kWatchdogScript = R"sh(read -r _
[ -d "$1" ] || exit 0
if [ -f "$1/data/postmaster.pid" ]; then
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$2/pg_ctl" -D "$1/data" -m immediate -w stop
  else "$2/pg_ctl" -D "$1/data" -m immediate -w stop; fi
fi >/dev/null 2>&1
rm -rf "$1"
)sh";

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does, under
// another user. Zero and negative numbers would address process groups, so they count as not
// alive.
bool alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Folders left by test programs whose watchdog was killed with them: their
// cluster is stopped and the folder removed.
void sweepStaleFolders(const std::string& pgBin) {
    // With the error code, a /tmp that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        std::ifstream owners(entry.path() / kOwnersFile);
        long program = 0, watchdog = 0;
        // A folder without two readable process numbers is left alone: it may belong to a test
        // program that has made its folder but not yet written the file. One living owner is
        // enough to keep the folder.
        if (!(owners >> program >> watchdog) || alive(program) || alive(watchdog)) continue;
        QProcess stop;
        stop.setProcessChannelMode(QProcess::MergedChannels);
        stop.start("sh", {"-c", QString::fromLatin1(kWatchdogScript), "sh", QString::fromStdString(entry.path().string()),
                          QString::fromStdString(pgBin)});
        // Ends the script's first read at once, so it goes straight on to the cleanup.
        stop.closeWriteChannel();
        if (!stop.waitForFinished(60000)) stop.kill();
        stop.waitForFinished(5000);
    }
}

} // namespace

// Header names compare without regard to case; the first match wins, and a missing header gives an
// empty value.
QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.toLower() == name.toLower()) return value;
    return {};
}

// A body that is not JSON gives a null value, so callers can test the type, as signUp does with
// is_object().
nlohmann::json HttpReply::json() const {
    try {
        return nlohmann::json::parse(body.toStdString());
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

BackendTestServer& BackendTestServer::instance() {
    static BackendTestServer server;
    return server;
}

// Destroying a QProcess kills its running child, so the object is deliberately never destroyed.
// After stop() the pointer is already null and nothing is released.
BackendTestServer::~BackendTestServer() {
    // The program ends without stop() (an exit() in a test): the watchdog
    // cleans up once the program is gone, so it is left running here.
    (void)watchdog_.release();
}

std::string BackendTestServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool BackendTestServer::run(const QString& program, const QStringList& args, bool asPostgres, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // PostgreSQL's server programs refuse to run as root, so under root they are started as the
    // postgres user; for anyone else asPostgres changes nothing.
    if (asPostgres && geteuid() == 0) {
        QStringList wrapped{"-u", "postgres", "--", program};
        wrapped += args;
        process.start("runuser", wrapped);
    } else {
        process.start(program, args);
    }
    // This is also false at once when the program could not be started, so error_ reads "did not
    // finish" in that case too.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        error_ = program.toStdString() + " did not finish";
        return false;
    }
    QString text = QString::fromUtf8(process.readAll());
    // Handed over before the exit code is looked at, so the caller has the text of a failed run as
    // well.
    if (output) *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = program.toStdString() + " failed: " + text.toStdString();
        return false;
    }
    return true;
}

bool BackendTestServer::start() {
    network_ = std::make_unique<QNetworkAccessManager>();
    QString bindir;
    if (run("pg_config", {"--bindir"}, false, &bindir)) pgBin_ = bindir.trimmed().toStdString();
    if (pgBin_.empty() || !std::filesystem::exists(pgBin_ + "/initdb")) pgBin_ = "/usr/lib/postgresql/15/bin";
    if (!std::filesystem::exists(pgBin_ + "/initdb")) {
        error_ = "PostgreSQL server binaries not found (install the postgresql package)";
        return false;
    }
    // Needs pgBin_ for stopping old clusters, so it comes after the search for the binaries.
    sweepStaleFolders(pgBin_);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zarid-backend-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = "cannot create a temporary folder";
        return false;
    }
    dir_ = pattern;
    // mkdtemp gives access to the owner alone. Under root the cluster runs as postgres, which
    // could not create its data in the folder without owning it.
    if (geteuid() == 0) {
        passwd* pg = getpwnam("postgres");
        if (!pg || chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
            error_ = "cannot hand the temporary folder to the postgres user";
            return false;
        }
    }
    // Started before the cluster exists, so that a test program killed at any later step still has
    // its folder and server cleaned up.
    startWatchdog();
    QString data = QString::fromStdString(dir_ + "/data");
    // Trust authentication is what lets databaseConnection() do without a password. Syncing to
    // disk is skipped, as the data does not outlive the run.
    if (!run(QString::fromStdString(pgBin_ + "/initdb"),
             {"-D", data, "-U", "postgres", "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C.UTF-8"}, true))
        return false;
    for (int attempt = 0; attempt < 5 && !pgStarted_; ++attempt) {
        pgPort_ = freePort();
        // The Unix socket goes into the test folder as well, so the cluster needs no access to the
        // system's usual socket folder.
        QString options = QString("-h 127.0.0.1 -p %1 -k %2 -F -c fsync=off -c full_page_writes=off")
                              .arg(pgPort_).arg(QString::fromStdString(dir_));
        pgStarted_ = run(QString::fromStdString(pgBin_ + "/pg_ctl"),
                         {"-D", data, "-o", options, "-l", QString::fromStdString(dir_ + "/postgres.log"), "-w", "-t", "30", "start"},
                         true);
    }
    if (!pgStarted_) return false;
    std::string conninfo = databaseConnection();

    QString exe = ZARID_BACKEND_EXE;
    // A separate run of the backend program that has to finish before the serving one starts, so
    // the server never meets a database without its schema.
    if (!run(exe, {"--apply-schema", ZARID_SERVER_SQL_DIR, "--seed", ZARID_SERVER_SEED_FILE, "--db",
                   QString::fromStdString(conninfo)},
             false))
        return false;

    std::filesystem::create_directories(dir_ + "/storage");
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        backend_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARID_BACKEND_JWT_SECRET", QString::fromStdString(randomSecret()));
        env.insert("ZARID_BACKEND_DB", QString::fromStdString(conninfo));
        env.insert("ZARID_BACKEND_PUBLISHABLE_KEY", "local-test-key");
        backend_->setProcessEnvironment(env);
        // The backend dies with the test program, also when that is killed.
        const pid_t program = getpid();
        backend_->setChildProcessModifier([program] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the test program ended before prctl took effect, the death signal would never
            // come. The child then has a different parent, sees that here and quits.
            if (::getppid() != program) ::_exit(1);
        });
        // Quiet drops the backend's error output; otherwise it appears among the test program's
        // own. Standard output is collected by QProcess either way.
        backend_->setProcessChannelMode(quiet_ ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        if (quiet_) backend_->setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{"--port", QString::number(port_), "--storage", QString::fromStdString(dir_ + "/storage"),
                              "--test-mode", "--bcrypt-cost", "4", "--stand-in-providers", "--redirect-allow",
                              "https://zarid.example/auth/", "--redirect-allow",
                              "zarid-test://", "--public-url", QString::fromStdString(baseUrl()), "--signup-limit", "0",
                              "--render-deadline", QString::number(kTestRenderDeadlineMs), "--statement-timeout",
                              QString::number(kTestStatementTimeoutMs), "--anon-read-timeout",
                              QString::number(kTestAnonReadTimeoutMs)};
        backend_->start(exe, arguments + extraArguments_);
        if (!backend_->waitForStarted(10000)) continue;
        // Up to 100 tries with pauses of 100 ms, so about 10 s plus the time of the requests. A
        // backend that has exited, for instance because its port was taken, ends the wait early
        // and the next attempt picks another port.
        for (int i = 0; i < 100; ++i) {
            if (backend_->state() != QProcess::Running) break;
            if (get("/health").status == 200) return true;
            QThread::msleep(100);
        }
        backend_->kill();
        backend_->waitForFinished(5000);
    }
    error_ = "zarid-backend did not start";
    return false;
}

// Each step first checks that there is something to undo, so this also works after a start() that
// failed half way, and a second call is harmless. The backend goes before the database it is
// connected to.
void BackendTestServer::stop() {
    if (backend_ && backend_->state() == QProcess::Running) {
        backend_->terminate();
        if (!backend_->waitForFinished(5000)) {
            backend_->kill();
            backend_->waitForFinished(5000);
        }
    }
    backend_.reset();
    if (pgStarted_) {
        // Immediate mode skips the orderly shutdown, which would only protect data that is deleted
        // next.
        run(QString::fromStdString(pgBin_ + "/pg_ctl"), {"-D", QString::fromStdString(dir_ + "/data"), "-m", "immediate", "-w", "stop"}, true);
        pgStarted_ = false;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    // Comes after the folder's removal: the script exits when the folder is gone, and tries to
    // remove it again if something was left.
    if (watchdog_) {
        // Its input ends: it finds nothing left to do.
        watchdog_->closeWriteChannel();
        if (!watchdog_->waitForFinished(30000)) watchdog_->kill();
        watchdog_->waitForFinished(5000);
        watchdog_.reset();
    }
    // The server object is static and outlives the application made in runTestsAgainstBackend, so
    // the network manager is destroyed here, while that still exists.
    network_.reset();
}

void BackendTestServer::startWatchdog() {
    watchdog_ = std::make_unique<QProcess>();
    watchdog_->setStandardOutputFile(QProcess::nullDevice());
    watchdog_->setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: a signal to the test program's process group
    // (an interrupt at the terminal) does not end it before its work.
    watchdog_->setChildProcessModifier([] { ::setsid(); });
    // The "sh" after the script becomes $0, which makes the folder $1 and the program folder $2.
    watchdog_->start("sh", {"-c", QString::fromLatin1(kWatchdogScript), "sh", QString::fromStdString(dir_),
                            QString::fromStdString(pgBin_)});
    if (!watchdog_->waitForStarted(10000)) return;
    // sweepStaleFolders reads the numbers in this order, test program first. If the watchdog did
    // not start, no file is written and later sweeps pass the folder over.
    std::ofstream(std::filesystem::path(dir_) / kOwnersFile) << getpid() << ' ' << watchdog_->processId() << '\n';
}

// Blocks the caller in a local event loop, in which other Qt events, such as WebSocket messages,
// are still delivered. When no answer comes, the transfer timeout finishes the reply and the
// status is 0.
HttpReply BackendTestServer::request(const std::string& method, const std::string& pathAndQuery, const QByteArray& body,
                                     const QList<QPair<QByteArray, QByteArray>>& headers, const std::string& token) {
    // Strict parsing does not repair malformed escapes, so pathAndQuery must already be
    // percent-encoded.
    QNetworkRequest req(QUrl(QString::fromStdString(baseUrl() + pathAndQuery), QUrl::StrictMode));
    // Redirects are not followed, so a test sees the 3xx status and its Location header.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(kPatienceMs);
    if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("apikey", "local-test-key");
    if (!token.empty()) req.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    // Set last because setRawHeader replaces a header of the same name: a caller can override the
    // key, the token or the content type above.
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);
    QNetworkReply* reply = network_->sendCustomRequest(req, QByteArray::fromStdString(method), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
}

HttpReply BackendTestServer::get(const std::string& path, const std::string& token,
                                 const QList<QPair<QByteArray, QByteArray>>& headers) {
    return request("GET", path, {}, headers, token);
}

HttpReply BackendTestServer::postJson(const std::string& path, const nlohmann::json& body, const std::string& token,
                                      const QList<QPair<QByteArray, QByteArray>>& headers) {
    return request("POST", path, QByteArray::fromStdString(body.dump()), headers, token);
}

std::string BackendTestServer::databaseConnection() const {
    return "host=127.0.0.1 port=" + std::to_string(pgPort_) + " user=postgres dbname=postgres";
}

// 0 when the backend is not running.
qint64 BackendTestServer::pid() const { return backend_ ? backend_->processId() : 0; }

// Goes to the database directly as the superuser, past the backend, on a connection of its own for
// each call. A failure comes back as text beginning "error: ", not as an exception.
std::string BackendTestServer::sql(const std::string& statement) {
    PgConnection db(databaseConnection());
    PgResult result = db.exec(statement);
    if (!result.ok) return "error: " + result.error.message;
    return result.text();
}

Session BackendTestServer::signUp(const std::string& displayName, const std::string& password) {
    Session session;
    // The counter separates the users of one run and the process number those of different
    // programs: the third call in process 4120 gets a name starting "user3-4120".
    session.email = "user" + std::to_string(++userCounter_) + "-" + std::to_string(getpid()) + "@example.test";
    HttpReply reply = postJson("/auth/v1/signup",
                               {{"email", session.email}, {"password", password}, {"data", {{"display_name", displayName}}}});
    auto body = reply.json();
    // On failure only the email is filled in, so an empty accessToken tells the caller that the
    // sign-up did not succeed.
    if (reply.status != 200 || !body.is_object()) return session;
    session.userId = body["user"]["id"].get<std::string>();
    session.accessToken = body["access_token"].get<std::string>();
    session.refreshToken = body["refresh_token"].get<std::string>();
    return session;
}

int runTestsAgainstBackend(int argc, char** argv) {
    // A program that drives windows makes its QGuiApplication first.
    std::optional<QCoreApplication> app;
    // Made before start(), whose processes and requests need an application object, and kept until
    // after stop() because it is destroyed only on return.
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // settings never reach the user's own
    ::testing::InitGoogleTest(&argc, argv);
    BackendTestServer& server = BackendTestServer::instance();
    if (!server.start()) {
        std::fprintf(stderr, "backend test server: %s\n", server.error().c_str());
        // Clears away whatever start() had set up before it failed.
        server.stop();
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    server.stop();
    return result;
}

} // namespace zarid::test
