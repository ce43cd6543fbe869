#pragma once
// State shared by the endpoint groups of zarid-backend.
#include "BackendSettings.hpp"
#include "HttpServer.hpp"
#include "PgConnection.hpp"
#include "PostgrestTranslator.hpp"
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <functional>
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

struct BackendContext {
    explicit BackendContext(BackendSettings s) : settings(std::move(s)), db(settings.database), translator(catalog) {}

    BackendSettings settings;
    PgConnection db;
    SchemaCatalog catalog;
    PostgrestTranslator translator;
    long long tokenLifetime = 3600;
    std::vector<OutboxMail> outbox;

    long long now() const;
};

// PostgreSQL errors in PostgREST's form and status codes.
HttpResponse restErrorResponse(const PgError& error, bool authenticated);
HttpResponse restError(const RestError& error);
// The auth server's error form.
HttpResponse authError(int status, const std::string& code, const std::string& message);
// The storage server's error form.
HttpResponse storageError(int status, const std::string& error, const std::string& message);

std::optional<nlohmann::json> parseJsonBody(const std::string& body);
bool isUuid(const std::string& text);
std::string lowerAscii(std::string text);

} // namespace zarid
