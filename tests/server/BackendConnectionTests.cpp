// zarid-backend's database connections stay usable whatever ends a
// request's transaction: a statement that times out, and a ROLLBACK that a
// cancel ends in turn. The server here has one worker, so every request
// after the fault runs on the very connection the fault touched.
#include "BackendTestData.hpp"
#include "support/BackendTestFixture.hpp"
#include "support/BackendTestServer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using zarid::test::HeldLock;
using zarid::test::HttpReply;
using zarid::test::server;
using zarid::test::Session;
using zarid::test::setLimits;

namespace {

// The next request to `path` runs as usual, except that the first
// `statement` it sends ends as cancelled while the database handles it.
void cancelNext(const std::string& path, const std::string& statement) {
    ASSERT_EQ(server().postJson("/__test/faults", {{"path", path}, {"cancel_statement", statement}, {"times", 1}}).status, 204);
}

} // namespace

TEST(BackendConnections, ATimedOutStatementWhoseRollbackIsCancelledLeavesTheConnectionUsable) {
    Session owner = server().signUp("Rollback Owner");
    std::string profile = "/rest/v1/profiles?id=eq." + owner.userId;
    struct Case {
        const char* name;
        const char* lock;   // held while the request runs: its statement waits until the time-out
        std::string method, path, body, token;
    };
    const std::vector<Case> cases{
        {"anonymous read", "LOCK TABLE public.recipes IN ACCESS EXCLUSIVE MODE", "GET", "/rest/v1/recipes?select=id&limit=1", "", ""},
        {"signed-in write", "LOCK TABLE public.profiles IN ACCESS EXCLUSIVE MODE", "PATCH", profile,
         json{{"bio", "written under a lock"}}.dump(), owner.accessToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLimits({{"statement_timeout_ms", 300}, {"anon_read_timeout_ms", 300}});
        cancelNext(c.path.substr(0, c.path.find('?')), "ROLLBACK");
        HttpReply timedOut;
        {
            HeldLock held(c.lock);
            timedOut = server().request(c.method, c.path, QByteArray::fromStdString(c.body), {}, c.token);
        }
        setLimits({{"statement_timeout_ms", zarid::test::kTestStatementTimeoutMs},
                   {"anon_read_timeout_ms", zarid::test::kTestAnonReadTimeoutMs}});
        EXPECT_EQ(timedOut.status, 503) << timedOut.body.toStdString();
        EXPECT_EQ(timedOut.json()["code"], "57014");
        // The one connection is idle again: reads, writes and sign-ins go on.
        for (int i = 0; i < 3; ++i) {
            HttpReply read = server().get("/rest/v1/recipes?select=id&limit=1");
            EXPECT_EQ(read.status, 200) << read.body.toStdString();
        }
        HttpReply write = server().request("PATCH", profile, QByteArray::fromStdString(json{{"bio", "after"}}.dump()),
                                           {{"Prefer", "return=representation"}}, owner.accessToken);
        EXPECT_EQ(write.status, 200) << write.body.toStdString();
        HttpReply signIn = server().postJson("/auth/v1/token?grant_type=password", {{"email", owner.email}, {"password", "secret-pass"}});
        EXPECT_EQ(signIn.status, 200) << signIn.body.toStdString();
    }
    EXPECT_EQ(server().request("DELETE", "/__test/faults").status, 204);
}

int main(int argc, char** argv) {
    // One worker: every request runs on the connection of the one before.
    zarid::test::BackendTestServer::instance().setExtraArguments({"--workers", "1"});
    return zarid::test::runTestsAgainstBackend(argc, argv);
}
