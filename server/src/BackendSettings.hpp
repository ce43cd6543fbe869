#pragma once
// The settings of zarid-backend, from the command line and the environment.
// Secrets (the JWT secret) come from the environment or a file, never from
// a built-in value.
#include <string>
#include <vector>

namespace zarid {

struct BackendSettings {
    std::string listenAddress = "127.0.0.1";
    int port = 54321;
    std::string database;            // libpq connection string
    std::string storageDir;
    std::string jwtSecret;
    std::string publishableKey;      // when set, requests must present it as "apikey"
    std::string publicUrl;           // defaults to http://<listen>:<port>
    std::string siteUrl = "dev.pruvo.zarid://auth/callback";
    std::vector<std::string> redirectAllowList{"dev.pruvo.zarid://"};
    std::string mailDir;             // recovery mails are written here when set
    int bcryptCost = 10;
    long long tokenLifetimeSeconds = 3600;
    int refreshReuseSeconds = 10;    // a used refresh token still works this long
    bool standInProviders = false;   // "apple" and "google" sign in through a local stand-in
    bool testMode = false;           // enables the /__test hooks
    int workers = 8;                 // request threads, each with its own database connection
    int statementTimeoutMs = 5000;   // per SQL statement of a request
    int anonReadTimeoutMs = 3000;    // per SQL statement of a table read without a session
    long long maxResponseBytes = 16LL * 1024 * 1024; // of a table read's answer
    int signUpsPerHour = 30;         // per client address; 0: no limit
    int signUpsPerHourTotal = -1;    // in all; 0: no limit; -1: ten times signUpsPerHour
    int failedSignInsPerAccount = 10; // within 15 minutes; 0: no limit
    int failedSignInsPerAddress = 30;
    int recoveriesPerHour = 30;      // recovery requests per client address; 0: no limit
    int idleTimeoutSeconds = 60;     // a kept-alive connection without a request
    int requestTimeoutSeconds = 10;  // to send a request head; a body may not stall longer
    int connectionsPerAddress = 64;  // anonymous HTTP connections of one client address
    int connectionsPerAccount = 64;  // connections whose requests carry one account's token
    int socketsPerAddress = 64;      // WebSockets of one client address
    long long storageQuotaBytes = 512LL * 1024 * 1024; // stored objects per account
    int renderDeadlineMs = 5000;     // longest decoding and resizing of one picture
    std::string sqlDir;              // --apply-schema: applied in file-name order, then exit
    std::vector<std::string> seedFiles;

    // Parses arguments; on failure returns false with a message.
    bool parse(const std::vector<std::string>& args, std::string* error);
    static std::string usage();
};

} // namespace zarid
