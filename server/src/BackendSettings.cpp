/*
 * Fills the server's settings from the environment and the command line and refuses combinations
 * it cannot run with. Three environment variables are read first, then the arguments are walked
 * left to right and overwrite fields that already hold defaults or environment values. Range
 * checks come last, on the final values, so the order of the options does not matter to them. With
 * a schema folder given, the checks stop once the database is known. Everything ends up in plain
 * fields of the settings object, and a failure is reported as false plus a message.
 */
#include "BackendSettings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zarid {

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers need only
// test empty().
std::string env(const char* name) {
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return value ? std::string(value) : std::string();
}

// Strips line ends and spaces from the end only: "abc \r\n" becomes "abc", while leading spaces
// and trailing tabs stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

// The defaults in parentheses are plain text, not taken from the fields. A changed initializer in
// the struct needs the same change here, for example 16777216 for 16 * 1024 * 1024.
std::string BackendSettings::usage() {
    return "usage: zarid-backend --db CONNINFO --storage DIR [options]\n"
           "  --listen ADDRESS            address to listen on (127.0.0.1)\n"
           "  --port N                    port (54321)\n"
           "  --db CONNINFO               libpq connection string (or ZARID_BACKEND_DB)\n"
           "  --storage DIR               folder of the storage buckets\n"
           "  --jwt-secret-file FILE      JWT secret (or ZARID_BACKEND_JWT_SECRET); at least 32 characters\n"
           "  --publishable-key KEY       required apikey (or ZARID_BACKEND_PUBLISHABLE_KEY); any when unset\n"
           "  --public-url URL            address clients reach the server at\n"
           "  --site-url URL              redirect used when a requested one is not allowed\n"
           "  --redirect-allow ADDRESS    allowed redirect: its scheme, host, port and paths below (repeatable)\n"
           "  --mail-dir DIR              folder for outgoing mails\n"
           "  --bcrypt-cost N             password hashing cost (10)\n"
           "  --token-lifetime SECONDS    access token lifetime (3600)\n"
           "  --refresh-reuse-seconds N   a used refresh token still works this long (10)\n"
           "  --stand-in-providers        local stand-in for the apple and google providers\n"
           "  --test-mode                 enable the /__test hooks\n"
           "  --workers N                 request threads, each with a database connection (8)\n"
           "  --statement-timeout MS      longest SQL statement of a request (5000)\n"
           "  --anon-read-timeout MS      longest SQL statement of a table read without a session (3000)\n"
           "  --response-limit BYTES      largest answer of a table read (16777216)\n"
           "  --signup-limit N            sign-ups per client address and hour (30; 0: none)\n"
           "  --signup-limit-total N      sign-ups in all per hour (ten times --signup-limit; 0: none)\n"
           "  --account-failure-limit N   failed sign-ins per account in 15 minutes (10; 0: none)\n"
           "  --address-failure-limit N   failed sign-ins per client address in 15 minutes (30; 0: none)\n"
           "  --recover-limit N           recovery requests per client address and hour (30; 0: none)\n"
           "  --idle-timeout SECONDS      close kept-alive connections idle this long (60)\n"
           "  --request-timeout SECONDS   time to send a request head; longest stall of a body (10)\n"
           "  --connections-per-address N open anonymous connections of one client address (64)\n"
           "  --connections-per-account N open connections of one signed-in account (64)\n"
           "  --sockets-per-address N     open WebSockets of one client address (64)\n"
           "  --storage-quota BYTES       stored objects per account (536870912)\n"
           "  --render-deadline MS        longest rendering of one picture (5000)\n"
           "  --apply-schema DIR          apply DIR/*.sql in order (and --seed FILE) and exit\n";
}

// A repeated option keeps its last value, except --redirect-allow and --seed, which append. On
// failure the fields set so far keep their new values, so the object should not be used then.
bool BackendSettings::parse(const std::vector<std::string>& args, std::string* error) {
    // Read before the arguments, so that --db, --jwt-secret-file and --publishable-key win over
    // the environment.
    database = env("ZARID_BACKEND_DB");
    jwtSecret = env("ZARID_BACKEND_JWT_SECRET");
    publishableKey = env("ZARID_BACKEND_PUBLISHABLE_KEY");
    // Returns false so that a check can report and leave in one statement; error may be null when
    // the caller wants no message.
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as the value and moves i onto it, so the loop's own ++i
        // then steps past it. With {"--port", "8080"}, i goes from 0 to 1 here and the loop ends
        // at 2. The value is taken as it stands, even if it starts with dashes.
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string value;
        // The two switches without a value must be tested before next() runs, or they would
        // swallow the argument after them.
        if (a == "--test-mode") testMode = true;
        else if (a == "--stand-in-providers") standInProviders = true;
        else if (!next(value)) return fail("unknown or incomplete option " + a);
        else if (a == "--listen") listenAddress = value;
        else if (a == "--port") port = std::atoi(value.c_str());
        else if (a == "--db") database = value;
        else if (a == "--storage") storageDir = value;
        else if (a == "--jwt-secret-file") {
            // Replaces a secret from the environment. The trailing line end that editors add is
            // cut, so it neither becomes part of the key nor counts towards the minimum length.
            std::ifstream in(value);
            if (!in) return fail("cannot read " + value);
            std::stringstream text;
            text << in.rdbuf();
            jwtSecret = trimmed(text.str());
        } else if (a == "--publishable-key") publishableKey = value;
        else if (a == "--public-url") publicUrl = value;
        else if (a == "--site-url") siteUrl = value;
        else if (a == "--redirect-allow") redirectAllowList.push_back(value);
        else if (a == "--mail-dir") mailDir = value;
        else if (a == "--bcrypt-cost") bcryptCost = std::atoi(value.c_str());
        else if (a == "--token-lifetime") tokenLifetimeSeconds = std::atoll(value.c_str());
        else if (a == "--refresh-reuse-seconds") refreshReuseSeconds = std::atoi(value.c_str());
        else if (a == "--apply-schema") sqlDir = value;
        else if (a == "--workers") workers = std::atoi(value.c_str());
        else if (a == "--statement-timeout") statementTimeoutMs = std::atoi(value.c_str());
        else if (a == "--anon-read-timeout") anonReadTimeoutMs = std::atoi(value.c_str());
        else if (a == "--response-limit") maxResponseBytes = std::atoll(value.c_str());
        else if (a == "--signup-limit") signUpsPerHour = std::atoi(value.c_str());
        else if (a == "--signup-limit-total") signUpsPerHourTotal = std::atoi(value.c_str());
        else if (a == "--account-failure-limit") failedSignInsPerAccount = std::atoi(value.c_str());
        else if (a == "--address-failure-limit") failedSignInsPerAddress = std::atoi(value.c_str());
        else if (a == "--recover-limit") recoveriesPerHour = std::atoi(value.c_str());
        else if (a == "--idle-timeout") idleTimeoutSeconds = std::atoi(value.c_str());
        else if (a == "--request-timeout") requestTimeoutSeconds = std::atoi(value.c_str());
        else if (a == "--connections-per-address") connectionsPerAddress = std::atoi(value.c_str());
        else if (a == "--connections-per-account") connectionsPerAccount = std::atoi(value.c_str());
        else if (a == "--sockets-per-address") socketsPerAddress = std::atoi(value.c_str());
        else if (a == "--storage-quota") storageQuotaBytes = std::atoll(value.c_str());
        else if (a == "--render-deadline") renderDeadlineMs = std::atoi(value.c_str());
        else if (a == "--seed") seedFiles.push_back(value);
        else return fail("unknown option " + a);
    }
    // Checked ahead of the schema mode because both modes need a database.
    if (database.empty()) return fail("no database: pass --db or set ZARID_BACKEND_DB");
    // Applying a schema needs no port, storage folder or secret, so these stay unchecked, and
    // publicUrl gets no default on this path.
    if (!sqlDir.empty()) return true;
    // atoi yields 0 for text that is not a number, so "--port abc" is refused here too.
    if (port <= 0 || port > 65535) return fail("bad port");
    if (storageDir.empty()) return fail("no storage folder: pass --storage");
    // size() counts bytes, not characters, which differ for non-ASCII text.
    if (jwtSecret.size() < 32) return fail("the JWT secret must be set and hold at least 32 characters");
    // The cost is an exponent: each step doubles the hashing work, from 2^4 = 16 rounds to 2^15 =
    // 32768.
    if (bcryptCost < 4 || bcryptCost > 15) return fail("--bcrypt-cost must lie between 4 and 15");
    if (tokenLifetimeSeconds < 1) return fail("--token-lifetime must be positive");
    if (refreshReuseSeconds < 0) return fail("--refresh-reuse-seconds must not be negative");
    if (workers < 1 || workers > 64) return fail("--workers must lie between 1 and 64");
    if (statementTimeoutMs < 1 || anonReadTimeoutMs < 1) return fail("--statement-timeout and --anon-read-timeout must be positive");
    if (maxResponseBytes < 1024) return fail("--response-limit must be at least 1024");
    // Only the total may be -1, its mark for ten times the hourly limit per address (30 gives
    // 300). It is left as -1 here, so readers of the field must work it out.
    if (signUpsPerHour < 0 || signUpsPerHourTotal < -1 || failedSignInsPerAccount < 0 || failedSignInsPerAddress < 0 || recoveriesPerHour < 0)
        return fail("the sign-up, sign-in and recovery limits must not be negative");
    if (idleTimeoutSeconds < 1 || requestTimeoutSeconds < 1) return fail("the time-outs must be positive");
    // Unlike the sign-up and sign-in limits, 0 does not switch these off; it is refused.
    if (connectionsPerAddress < 1 || connectionsPerAccount < 1 || socketsPerAddress < 1)
        return fail("--connections-per-address, --connections-per-account and --sockets-per-address must be positive");
    if (storageQuotaBytes < 0) return fail("--storage-quota must not be negative");
    if (renderDeadlineMs < 1) return fail("--render-deadline must be positive");
    if (publicUrl.empty()) publicUrl = "http://" + listenAddress + ":" + std::to_string(port);
    return true;
}

} // namespace zarid
