/*
 * Answers a REST call by having the translator turn it into one SQL statement and running that in
 * a transaction opened with the caller's settings. handle() chooses the statement from path and
 * method; table requests then go through run() and runOnce(), procedure calls through rpc(). Both
 * ways repeat a try that ended in a retryable SQL state, with a new transaction for each try, and
 * report success only after the commit. A table statement yields one row: column 0 holds the rows
 * as JSON text or null, column 1 their count.
 */
#include "RestEndpoints.hpp"

namespace zarid {

using json = nlohmann::json;

namespace {

struct Prefer {
    bool representation = false;
    bool mergeDuplicates = false;
    bool ignoreDuplicates = false;
    bool countExact = false;
};

// Tokens are compared whole and exactly, and a token that matches none of these is ignored, so an
// unfamiliar preference does not fail the request.
Prefer parsePrefer(const std::string& header) {
    Prefer p;
    for (const auto& token : headerListItems(header)) {
        if (token == "return=representation") p.representation = true;
        if (token == "resolution=merge-duplicates") p.mergeDuplicates = true;
        if (token == "resolution=ignore-duplicates") p.ignoreDuplicates = true;
        if (token == "count=exact") p.countExact = true;
    }
    return p;
}

// A substring search, so the type is found anywhere in a list of accepted types and also with
// parameters after it.
bool wantsObject(const HttpRequest& request) {
    return request.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

} // namespace

HttpResponse RestEndpoints::handle(const std::string& path, const HttpRequest& request, const Caller& caller) {
    // rfind with position 0 tests the start of the path alone. "/rpc/add" leaves "add" after the
    // five characters are cut.
    if (path.rfind("/rpc/", 0) == 0) {
        if (request.method != "POST") return restError({405, "PGRST117", "Unsupported HTTP method", {}, {}});
        return rpc(path.substr(5), request, caller);
    }
    // Exactly one segment is accepted: "/recipes" passes, while "/", "recipes" and "/recipes/1"
    // are answered with 404.
    if (path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string::npos)
        return restError({404, "PGRST125", "Invalid path specified in request URL", {}, {}});
    std::string table = path.substr(1);
    Prefer prefer = parsePrefer(request.header("prefer"));
    const std::string& m = request.method;
    // HEAD runs the full select, so its status and Content-Range match those of GET; runOnce()
    // drops the body at the end.
    if (m == "GET" || m == "HEAD") return run(ctx_.translator.select(table, request.query), request, caller, 200, true);
    // Handled before the body is parsed, because a DELETE without a body would otherwise be
    // refused as invalid JSON.
    if (m == "DELETE") return run(ctx_.translator.remove(table, request.query), request, caller, 200, prefer.representation);
    auto body = parseJsonBody(request.body);
    if (!body) return restError({400, "PGRST102", "Empty or invalid json", {}, {}});
    if (m == "POST") {
        // An empty array has no rows to insert, so it is answered here without a statement, in the
        // shape the caller preferred.
        if (body->is_array() && body->empty()) {
            return prefer.representation ? HttpResponse::json(201, "[]") : HttpResponse::empty(201);
        }
        // With both resolutions sent, both flags are true, exactly as for ignore-duplicates alone.
        WriteOptions options{prefer.mergeDuplicates || prefer.ignoreDuplicates, prefer.ignoreDuplicates};
        return run(ctx_.translator.insert(table, request.query, *body, options), request, caller, 201, prefer.representation);
    }
    if (m == "PATCH") return run(ctx_.translator.update(table, request.query, *body), request, caller, 200, prefer.representation);
    return restError({405, "PGRST117", "Unsupported HTTP method", {}, {}});
}

// A refused translation is answered before any transaction is opened. The loop ends because
// runOnce() returns nothing only when it may retry: with kAttempts at 3, tries 1 and 2 may, and
// try 3 must give a response.
HttpResponse RestEndpoints::run(const Translation& translation, const HttpRequest& request, const Caller& caller,
                                int okStatus, bool representation) {
    if (const auto* error = std::get_if<RestError>(&translation)) return restError(*error);
    const auto& statement = std::get<SqlStatement>(translation);
    for (int attempt = 1;; ++attempt) {
        std::optional<HttpResponse> response = runOnce(statement, request, caller, okStatus, representation, attempt < kAttempts);
        if (response) return *response;
    }
}

std::optional<HttpResponse> RestEndpoints::runOnce(const SqlStatement& statement, const HttpRequest& request, const Caller& caller,
                                                   int okStatus, bool representation, bool mayRetry) {
    PgTransaction tx(ctx_.db(), &caller.pg);
    PgResult result = tx.exec(statement.sql, statement.params);
    // Leaving here ends this try without a commit; the next try opens its own transaction and
    // repeats the whole statement.
    if (!result.ok && mayRetry && isRetryableSqlState(tx.error().sqlstate)) return std::nullopt;
    if (!result.ok) return restErrorResponse(tx.error(), caller.authenticated());
    // A null in place of the rows stands for a result over the size limit. It is tested before the
    // commit, so a write whose answer would be too large is undone too.
    if (result.isNull(0, 0)) {
        tx.rollback();
        long long limit = ctx_.limits.maxResponseBytes;
        return restError({400, "54000", "The response would be larger than " + std::to_string(limit) + " bytes",
                          std::nullopt, std::string("Select fewer columns or embeds, or fewer rows with limit")});
    }
    std::string rows = result.text(0, 0);
    long long count = std::atoll(result.text(0, 1).c_str());
    if (wantsObject(request) && count != 1) {
        // Nothing may change when a single object was asked for and not found.
        tx.rollback();
        return restError({406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                          "The result contains " + std::to_string(count) + " rows", {}});
    }
    // The commit itself can fail, for instance on a deferred constraint or a serialisation
    // failure, so no success response is built before it.
    if (!tx.commit()) {
        if (mayRetry && isRetryableSqlState(tx.error().sqlstate)) return std::nullopt;
        return restErrorResponse(tx.error(), caller.authenticated());
    }
    HttpResponse response;
    if (!representation) {
        // Without a representation a 200 turns into 204, while an insert keeps its 201.
        response = HttpResponse::empty(okStatus == 201 ? 201 : 204);
    } else if (wantsObject(request)) {
        // The rows are a JSON array, and the check above let only a count of 1 through, so element
        // 0 exists.
        response = HttpResponse::json(okStatus, json::parse(rows).at(0).dump());
        response.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
    } else {
        response = HttpResponse::json(okStatus, rows);
    }
    response.setHeader("Content-Range", count == 0 ? "*/0" : "0-" + std::to_string(count - 1) + "/*");
    if (request.method == "HEAD") response.body.clear();
    return response;
}

HttpResponse RestEndpoints::rpc(const std::string& name, const HttpRequest& request, const Caller& caller) {
    auto body = parseJsonBody(request.body);
    if (!body) return restError({400, "PGRST102", "Empty or invalid json", {}, {}});
    RpcResultKind kind = RpcResultKind::Void;
    Translation translation = ctx_.translator.call(name, *body, &kind);
    if (const auto* error = std::get_if<RestError>(&translation)) return restError(*error);
    const auto& statement = std::get<SqlStatement>(translation);
    // Declared outside the loop because the row of the successful try is read after its
    // transaction is gone.
    PgResult result;
    for (int attempt = 1;; ++attempt) {
        PgTransaction tx(ctx_.db(), &caller.pg);
        result = tx.exec(statement.sql, statement.params);
        // The commit is tried only when the statement succeeded. Either failure leaves its cause
        // in tx.error(), which decides between another try and an error response.
        if (result.ok && tx.commit()) break;
        if (attempt == kAttempts || !isRetryableSqlState(tx.error().sqlstate))
            return restErrorResponse(tx.error(), caller.authenticated());
    }
    if (kind == RpcResultKind::Void) return HttpResponse::empty(204);
    // A procedure returning SQL null is answered with the JSON literal null, so the body stays
    // valid JSON.
    std::string text = result.isNull(0, 0) ? std::string("null") : result.text(0, 0);
    if (wantsObject(request) && kind == RpcResultKind::Rows) {
        json rows = json::parse(text);
        if (rows.size() != 1)
            return restError({406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                              "The result contains " + std::to_string(rows.size()) + " rows", {}});
        return HttpResponse::json(200, rows.at(0).dump());
    }
    return HttpResponse::json(200, text);
}

} // namespace zarid
