// zarid-backend: the local backend server of Zarid.
#include "BackendServer.hpp"
#include "PgConnection.hpp"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Applies DIR/*.sql in file-name order, then the seed files, each file in
// one transaction.
int applySchema(const zarid::BackendSettings& settings) {
    zarid::PgConnection db(settings.database);
    std::string error;
    if (!db.connect(&error)) {
        std::fprintf(stderr, "zarid-backend: cannot connect to the database: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(settings.sqlDir))
        if (entry.path().extension() == ".sql") files.push_back(entry.path());
    // Only the directory's files are sorted; the seeds follow in the order they were given.
    std::sort(files.begin(), files.end());
    for (const auto& seed : settings.seedFiles) files.emplace_back(seed);
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // The text goes out as one simple query, so PQexec returns the result of the last command,
        // COMMIT when all went well. A failing statement stops the rest, COMMIT included, and
        // leaves the transaction open.
        std::string sql = "BEGIN;\n" + text.str() + "\nCOMMIT;";
        PGresult* res = PQexec(db.raw(), sql.c_str());
        bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok) {
            std::fprintf(stderr, "zarid-backend: %s failed: %s\n", file.c_str(), PQerrorMessage(db.raw()));
            if (res) PQclear(res);
            // Ends the transaction the failed file left open. Files applied before it stay
            // committed.
            PQclear(PQexec(db.raw(), "ROLLBACK"));
            return 1;
        }
        PQclear(res);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::fputs(zarid::BackendSettings::usage().c_str(), stdout);
        return 0;
    }
    zarid::BackendSettings settings;
    std::string error;
    if (!settings.parse(args, &error)) {
        std::fprintf(stderr, "zarid-backend: %s\n%s", error.c_str(), zarid::BackendSettings::usage().c_str());
        return 2;
    }
    // With a SQL directory set, the program applies the schema and exits with that result; no
    // server is created.
    if (!settings.sqlDir.empty()) return applySchema(settings);
    zarid::BackendServer server(settings);
    if (!server.start(&error)) {
        std::fprintf(stderr, "zarid-backend: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stdout, "zarid-backend listening on %s:%u\n", settings.listenAddress.c_str(), server.port());
    // Output to a pipe or file is fully buffered, so without the flush a process waiting for this
    // line would not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
