#include "AuthEndpoints.hpp"

#include "EmailAddress.hpp"
#include "Jwt.hpp"
#include "core/FileOps.hpp"

#include <QUrl>

#include <cstdio>
#include <filesystem>

namespace zarid {

using json = nlohmann::json;

namespace {

std::string appendQuery(const std::string& url, const std::string& query) {
    auto hash = url.find('#');
    std::string base = url.substr(0, hash);
    std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    return base + (base.find('?') == std::string::npos ? "?" : "&") + query + fragment;
}

std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpResponse tooManyRequests(long long retryAfter, const std::string& message) {
    HttpResponse response = authError(429, "over_request_rate_limit", message);
    response.setHeader("Retry-After", std::to_string(retryAfter));
    return response;
}

HttpResponse redirect(int status, const std::string& location) {
    HttpResponse response = HttpResponse::empty(status);
    response.setHeader("Location", location);
    return response;
}

bool plausibleEmail(const std::string& email) {
    auto at = email.find('@');
    return email.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < email.size() &&
           email.find_first_of(" \t\r\n") == std::string::npos;
}

// bcrypt reads 72 bytes: a longer password would be equal to every other
// password with the same first 72 bytes, so none is set.
std::optional<HttpResponse> passwordRefusal(const std::string& password) {
    if (password.size() < 6) return authError(422, "weak_password", "Password should be at least 6 characters.");
    if (password.size() > 72) return authError(422, "weak_password", "Password cannot be longer than 72 bytes.");
    return std::nullopt;
}

// The key of the address's account where it has one, so that every way of
// writing it counts as one account; any length in, a short key out.
std::string accountKey(const std::string& email) {
    auto forms = emailForms(email);
    return jwt::sha256Hex(forms ? forms->key : lowerAscii(email));
}

// How a typed address finds its account: by its key, or by the text stored
// before addresses were keyed (lower-case ASCII letters, the rest as typed),
// which an account whose address could not be keyed is found by alone. That
// one wins where both find an account. `key` and `legacy` are the
// parameters holding lookupOf's values.
std::string accountOf(const std::string& key, const std::string& legacy) {
    return "(SELECT * FROM auth.users AS x WHERE x.email_key = " + key + " OR x.email = " + legacy + " ORDER BY x.email = " +
           legacy + " DESC, x.created_at LIMIT 1)";
}

struct AddressLookup {
    PgValue key;        // none for an address that cannot be keyed
    std::string legacy;
};

AddressLookup lookupOf(const std::string& typed) {
    auto forms = emailForms(typed);
    return {forms ? PgValue(forms->key) : PgValue(), lowerAscii(typed)};
}

// The user object the auth routes answer with, from auth.users AS u.
const char* const kUserObject =
    "json_build_object('id', u.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', u.email, "
    "'phone', '', 'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at, "
    "'last_sign_in_at', u.last_sign_in_at, 'app_metadata', u.raw_app_meta_data, 'user_metadata', "
    "u.raw_user_meta_data, 'identities', '[]'::json, 'created_at', u.created_at, 'updated_at', u.updated_at, "
    "'is_anonymous', false)::text";

// The end of a statement that opens a session, after a CTE `s` (id,
// user_id) holding the session, new or kept: stores the digest of its new
// refresh token (the parameter `digest`; a refresh's successor may be there
// already) and notes the sign-in in the user's row, within the same
// statement and commit. kSessionColumns then
// selects the session id and the user object (NULL without the user).
std::string sessionSteps(const std::string& digest) {
    return "t AS (INSERT INTO auth.refresh_tokens (token_hash, session_id) SELECT " + digest +
           ", id FROM s ON CONFLICT (token_hash) DO NOTHING), "
           "n AS (UPDATE auth.users AS u SET last_sign_in_at = now() FROM s WHERE u.id = s.user_id RETURNING " +
           std::string(kUserObject) + " AS user_object) ";
}
const char* const kSessionColumns = "(SELECT id::text FROM s), (SELECT user_object FROM n)";

// Whether a path holds a "." or ".." segment, also percent-encoded.
bool climbs(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains('\\')) return true;
    for (const QString& segment : path.split('/'))
        if (segment == "." || segment == "..") return true;
    return false;
}

} // namespace

AuthEndpoints::~AuthEndpoints() { mailer_.reset(); }

RequestWorkerPool& AuthEndpoints::mailer() {
    std::call_once(mailerStarted_, [this] {
        mailDb_ = std::make_unique<PgConnection>(ctx_.settings.database);
        mailDb_->setSessionSetting("statement_timeout", std::to_string(ctx_.settings.statementTimeoutMs));
        mailer_ = std::make_unique<RequestWorkerPool>(1, WorkerShares{}, [this](int) { BackendContext::useConnectionOnThisThread(mailDb_.get()); });
    });
    return *mailer_;
}

long long AuthEndpoints::passwordWait(const std::string& email, const std::string& address) {
    long long now = ctx_.now();
    const long long window = BackendContext::kSignInFailureWindowSeconds;
    return std::max(ctx_.signInFailures.retryAfter(address, ctx_.limits.failedSignInsPerAddress, window, now),
                    ctx_.accountFailures.retryAfter(accountKey(email), ctx_.limits.failedSignInsPerAccount, window, now));
}

void AuthEndpoints::passwordFailed(const std::string& email, const std::string& address) {
    long long now = ctx_.now();
    const long long window = BackendContext::kSignInFailureWindowSeconds;
    ctx_.signInFailures.record(address, ctx_.limits.failedSignInsPerAddress, window, now);
    ctx_.accountFailures.record(accountKey(email), ctx_.limits.failedSignInsPerAccount, window, now);
}

void AuthEndpoints::passwordProven(const std::string& email) { ctx_.accountFailures.clear(accountKey(email)); }

// Sign-ups are counted per client address and in all (under a key no address has).
constexpr const char* kAllSignUps = "*";

std::optional<HttpResponse> AuthEndpoints::signUpRefusal(const std::string& address) {
    if (long long wait = ctx_.signUps.retryAfter(address, ctx_.limits.signUpsPerHour, 3600, ctx_.now()))
        return tooManyRequests(wait, "Too many sign-ups from this address, please try again later");
    if (long long wait = ctx_.signUps.retryAfter(kAllSignUps, ctx_.limits.signUpsPerHourTotal, 3600, ctx_.now()))
        return tooManyRequests(wait, "Too many sign-ups, please try again later");
    return std::nullopt;
}

void AuthEndpoints::countSignUp(const std::string& address) {
    if (int limit = ctx_.limits.signUpsPerHour; limit > 0) ctx_.signUps.record(address, limit, 3600, ctx_.now());
    if (int limit = ctx_.limits.signUpsPerHourTotal; limit > 0) ctx_.signUps.record(kAllSignUps, limit, 3600, ctx_.now());
}

AuthEndpoints::HashingTurn AuthEndpoints::hashingTurn(const HttpRequest& request) const {
    long long now = ctx_.now();
    const long long window = BackendContext::kSignInFailureWindowSeconds;
    HashingTurn turn;
    turn.rank = ctx_.signInFailures.count(request.peerAddress, window, now);
    if (!request.account.empty()) {
        turn.lane = "account:" + request.account;
        return turn;
    }
    json body = json::parse(request.body, nullptr, false);
    if (body.is_object() && body["email"].is_string()) {
        std::string key = accountKey(body["email"].get<std::string>());
        turn.lane = "address:" + key;
        turn.rank += ctx_.accountFailures.count(key, window, now);
    }
    return turn;
}

void AuthEndpoints::applyTestLimits(const JsonFields& body) {
    ctx_.limits.recoveriesPerHour = static_cast<int>(body.integer("recover_limit", ctx_.limits.recoveriesPerHour));
    if (long long keys = body.integer("attempt_table_keys", 0); keys > 0) {
        for (AttemptLimiter* table : {&ctx_.signInFailures, &ctx_.accountFailures, &ctx_.signUps, &ctx_.recoveries, &ctx_.recoveryMails})
            table->setMaxKeys(static_cast<std::size_t>(keys));
    }
    if (body.boolean("reset_counters", false)) {
        for (AttemptLimiter* table : {&ctx_.signInFailures, &ctx_.accountFailures, &ctx_.signUps, &ctx_.recoveries, &ctx_.recoveryMails})
            table->clearAll();
    }
}

void AuthEndpoints::keyAddresses() {
    // Also the keys kept in an earlier form: made again in this one.
    PgResult rows = ctx_.db().exec("SELECT id::text, email FROM auth.users WHERE email_key IS NULL OR email_key_form IS DISTINCT "
                                   "FROM 2 ORDER BY created_at LIMIT 1000");
    if (!rows.ok) return;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        auto forms = emailForms(rows.text(i, 1));
        // The oldest of the accounts a key would be shared by keeps it:
        // accounts are keyed here oldest first, so a newer one still holding
        // it in the earlier form lets it go (and is keyed in its turn, then
        // finding it taken). One keyed in this form keeps what it holds.
        // The other (and an address that cannot be keyed) is found by its text.
        if (forms)
            ctx_.db().exec("UPDATE auth.users SET email_key = NULL WHERE email_key = $2 AND id <> $1::uuid "
                           "AND email_key_form IS DISTINCT FROM 2",
                           {rows.text(i, 0), PgValue(forms->key)});
        ctx_.db().exec("UPDATE auth.users SET email_key_form = 2, email_key = CASE WHEN $2::text IS NULL OR EXISTS "
                       "(SELECT 1 FROM auth.users WHERE email_key = $2 AND id <> $1::uuid) THEN 'unkeyed:' || id ELSE $2 END "
                       "WHERE id = $1::uuid AND (email_key IS NULL OR email_key_form IS DISTINCT FROM 2)",
                       {rows.text(i, 0), forms ? PgValue(forms->key) : PgValue()});
    }
}

std::optional<std::string> AuthEndpoints::userJson(const std::string& userId) {
    PgResult r = ctx_.db().exec("SELECT " + std::string(kUserObject) + " FROM auth.users u WHERE u.id = $1::uuid", {userId});
    if (!r.ok || r.empty()) return std::nullopt;
    return r.text();
}

HttpResponse AuthEndpoints::issueSession(const std::string& userId, const std::string& existingSession, bool recovery) {
    std::string refresh = jwt::randomToken(32);
    PgResult r = ctx_.db().exec(
        "WITH made AS (INSERT INTO auth.sessions (user_id, recovery) SELECT $1::uuid, $2::boolean WHERE $3::uuid IS NULL "
        "RETURNING id, user_id), "
        "s AS (SELECT id, user_id FROM made UNION ALL SELECT $3::uuid, $1::uuid WHERE $3::uuid IS NOT NULL), " +
            sessionSteps("$4") + "SELECT " + kSessionColumns,
        {userId, recovery ? "true" : "false", existingSession.empty() ? PgValue() : PgValue(existingSession),
         jwt::sha256Hex(refresh)});
    if (!r.ok) return authDatabaseError(r.error);
    return sessionAnswer(userId, r.text(0, 0), r.isNull(0, 1) ? std::nullopt : std::optional<std::string>(r.text(0, 1)), refresh);
}

HttpResponse AuthEndpoints::sessionAnswer(const std::string& userId, const std::string& sessionId,
                                          const std::optional<std::string>& user, const std::string& refresh) {
    if (!user) return authError(404, "user_not_found", "User not found");
    json userObject = json::parse(*user);
    long long now = ctx_.now();
    long long lifetime = ctx_.tokenLifetime.load();
    long long expiresAt = now + lifetime;
    json claims{{"aud", "authenticated"},
                {"exp", expiresAt},
                {"iat", now},
                {"iss", ctx_.settings.publicUrl + "/auth/v1"},
                {"sub", userId},
                {"email", userObject.value("email", "")},
                {"phone", ""},
                {"app_metadata", userObject.value("app_metadata", json::object())},
                {"user_metadata", userObject.value("user_metadata", json::object())},
                {"role", "authenticated"},
                {"aal", "aal1"},
                {"session_id", sessionId},
                {"is_anonymous", false}};
    json body{{"access_token", jwt::sign(claims, ctx_.settings.jwtSecret)},
              {"token_type", "bearer"},
              {"expires_in", lifetime},
              {"expires_at", expiresAt},
              {"refresh_token", refresh},
              {"user", userObject}};
    return HttpResponse::json(200, body.dump());
}

std::optional<Caller> AuthEndpoints::callerForToken(const std::string& token) {
    auto claims = jwt::verify(token, ctx_.settings.jwtSecret, ctx_.now());
    if (!claims) return std::nullopt;
    try {
        JsonFields fields(*claims, "token");
        std::string role = fields.text("role");
        Caller caller;
        caller.expiresAt = static_cast<long long>((*claims)["exp"].get<double>());
        if (role == "anon") {
            caller.pg.role = "anon";
            caller.pg.claimsJson = claims->dump();
            return caller;
        }
        if (role != "authenticated") return std::nullopt;
        std::string sub = fields.text("sub");
        std::string session = fields.text("session_id");
        if (!isUuid(sub) || !isUuid(session)) return std::nullopt;
        PgResult s = ctx_.db().exec("SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid", {session, sub});
        if (!s.ok || s.empty()) return std::nullopt;
        caller.pg.role = "authenticated";
        caller.pg.userId = sub;
        caller.pg.claimsJson = claims->dump();
        caller.sessionId = session;
        caller.email = fields.text("email");
        return caller;
    } catch (const BadField&) {
        return std::nullopt; // claims of the wrong types: not a token of ours
    }
}

// A redirect is followed only to an address of the allow list: the same
// scheme, host and port, and a path under the allowed one. It is parsed as
// an address and written out again encoded, so that nothing in it can end
// the Location header line.
std::string AuthEndpoints::allowedRedirect(const std::string& requested) const {
    if (requested.empty()) return ctx_.settings.siteUrl;
    for (unsigned char c : requested)
        if (c <= 0x20 || c == 0x7F) return ctx_.settings.siteUrl;
    QUrl url(QString::fromStdString(requested), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !url.userInfo().isEmpty() || climbs(url)) return ctx_.settings.siteUrl;
    for (const auto& entry : ctx_.settings.redirectAllowList) {
        QUrl allowed(QString::fromStdString(entry), QUrl::StrictMode);
        if (entry.empty() || !allowed.isValid() || allowed.scheme().compare(url.scheme(), Qt::CaseInsensitive) != 0) continue;
        if (!allowed.host().isEmpty() &&
            (allowed.host().compare(url.host(), Qt::CaseInsensitive) != 0 || allowed.port() != url.port()))
            continue;
        QString prefix = allowed.path();
        QString path = url.path();
        bool under = prefix.isEmpty() || path == prefix ||
                     (path.startsWith(prefix) && (prefix.endsWith('/') || path.at(prefix.size()) == '/'));
        if (!under) continue;
        return url.toEncoded(QUrl::FullyEncoded).toStdString();
    }
    return ctx_.settings.siteUrl;
}

void AuthEndpoints::sendRecoveryMail(const std::string& email, const std::string& challenge, const std::string& method,
                                     const std::string& redirectTo) {
    // A few mails per account and hour; beyond that nothing is sent, and
    // the answer (given before this ran) is the same.
    long long now = ctx_.now();
    std::string key = accountKey(email);
    if (ctx_.recoveryMails.retryAfter(key, kRecoveryMailsPerHour, 3600, now)) return;
    std::string token = jwt::randomToken(24);
    AddressLookup lookup = lookupOf(email);
    // The mail goes to the address the account keeps, however it was typed here.
    PgResult r = ctx_.db().exec(
        "WITH u AS " + accountOf("$6", "$1") + ", f AS (INSERT INTO auth.flow_state (user_id, kind, code_challenge, "
        "code_challenge_method, verify_token_hash, redirect_to) "
        "SELECT id, 'recovery', nullif($2, ''), nullif($3, ''), $4, $5 FROM u RETURNING id) SELECT u.email FROM u, f",
        {lookup.legacy, challenge, method, jwt::sha256Hex(token), redirectTo, lookup.key});
    if (!r.ok) {
        std::fprintf(stderr, "recovery mail not sent: %s\n", r.error.message.c_str());
        return;
    }
    if (r.empty()) return;
    ctx_.recoveryMails.record(key, kRecoveryMailsPerHour, 3600, now);
    std::string link = ctx_.settings.publicUrl + "/auth/v1/verify?token=" + token + "&type=recovery&redirect_to=" + urlEncode(redirectTo);
    sendMail(r.text(0, 0), "Reset your Zarid password", link);
}

void AuthEndpoints::sendMail(const std::string& to, const std::string& subject, const std::string& link) {
    OutboxMail mail{to, subject, "Follow this link to reset the password of your Zarid account:\n" + link + "\n", link, ctx_.now()};
    if (!ctx_.settings.mailDir.empty()) {
        std::filesystem::path dir(ctx_.settings.mailDir);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string text = "To: " + to + "\nSubject: " + subject + "\n\n" + mail.body;
        fileops::atomicWrite(dir / (std::to_string(mail.sentAt) + "-" + jwt::randomToken(6) + ".eml"), text);
    }
    ctx_.addMail(std::move(mail));
}

HttpResponse AuthEndpoints::handle(const std::string& path, const HttpRequest& request, const Caller& caller) {
    const std::string& m = request.method;
    if (path == "/signup" && m == "POST") return signUp(request);
    if (path == "/token" && m == "POST") return token(request);
    if (path == "/recover" && m == "POST") return recover(request);
    if (path == "/verify" && m == "GET") return verify(request);
    if (path == "/authorize" && m == "GET") return authorize(request);
    if (path == "/user" && m == "GET") return getUser(caller);
    if (path == "/user" && m == "PUT") return updateUser(request, caller);
    if (path == "/logout" && m == "POST") return logout(request, caller);
    if (path == "/health" || path == "/settings")
        return HttpResponse::json(200, json{{"external", {{"email", true}, {"apple", ctx_.settings.standInProviders},
                                                          {"google", ctx_.settings.standInProviders}}},
                                            {"mailer_autoconfirm", true}}
                                           .dump());
    return authError(404, "not_found", "Not found");
}

HttpResponse AuthEndpoints::signUp(const HttpRequest& request) {
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return authError(400, "bad_json", "Could not parse request body as JSON");
    JsonFields body(*parsed);
    auto email = emailForms(body.text("email"));
    std::string password = body.text("password");
    const json* dataField = body.rawObject("data");
    json data = dataField ? *dataField : json::object();
    if (!email || !plausibleEmail(email->stored))
        return authError(400, "validation_failed", "Unable to validate email address: invalid format");
    if (auto refusal = passwordRefusal(password)) return *refusal;
    if (auto refusal = signUpRefusal(request.peerAddress)) return *refusal;
    countSignUp(request.peerAddress);
    // Accounts made before keys (or by hand) are told apart by theirs too.
    keyAddresses();
    PgResult r = ctx_.db().exec(
        "INSERT INTO auth.users (email, email_key, encrypted_password, raw_user_meta_data, raw_app_meta_data, email_confirmed_at) "
        "VALUES ($1, $5, crypt($2, gen_salt('bf', $3::int)), $4::jsonb, "
        "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, now()) "
        "ON CONFLICT DO NOTHING RETURNING id",
        {email->stored, password, std::to_string(ctx_.settings.bcryptCost), data.dump(), email->key});
    if (!r.ok) return authDatabaseError(r.error);
    if (r.empty()) return authError(422, "user_already_exists", "User already registered");
    return issueSession(r.text());
}

HttpResponse AuthEndpoints::token(const HttpRequest& request) {
    std::string grant = request.queryValue("grant_type");
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return authError(400, "bad_json", "Could not parse request body as JSON");
    JsonFields body(*parsed);
    if (grant == "password") {
        std::string email = body.text("email");
        std::string password = body.text("password");
        AddressLookup lookup = lookupOf(email);
        if (long long wait = passwordWait(email, request.peerAddress))
            return tooManyRequests(wait, "Too many failed sign-in attempts, please try again later");
        // One row whether or not the address has an account with a password,
        // and the hash compared in the select list, so that it is computed
        // either way (against a dummy of the same cost when there is no
        // password): the answer's timing tells nothing. (A condition on the
        // joined row in WHERE would turn the join into a filter that skips
        // the hashing for unknown addresses.) The check is computed once
        // (materialised), and the session is opened in the same statement
        // when it passed: one round trip and one commit for a sign-in, so
        // that a loaded database process is waited for once, not five times.
        std::string refresh = jwt::randomToken(32);
        PgResult r = ctx_.db().exec(
            "WITH c AS MATERIALIZED (SELECT u.id, u.encrypted_password IS NOT NULL AS has_password, "
            "crypt($2, coalesce(u.encrypted_password, d.dummy)) = coalesce(u.encrypted_password, d.dummy) AS proven "
            "FROM (SELECT $3::text AS dummy) AS d LEFT JOIN LATERAL " + accountOf("$5", "$1") + " AS u ON true), "
            "s AS (INSERT INTO auth.sessions (user_id) SELECT id FROM c WHERE has_password AND proven RETURNING id, user_id), " +
                sessionSteps("$4") + "SELECT c.has_password AND c.proven, c.id, " + kSessionColumns + " FROM c",
            {lookup.legacy, password, ctx_.dummyPasswordHash, jwt::sha256Hex(refresh), lookup.key});
        if (!r.ok) return authDatabaseError(r.error);
        if (r.empty() || r.text(0, 0) != "t") {
            passwordFailed(email, request.peerAddress);
            return authError(400, "invalid_credentials", "Invalid login credentials");
        }
        passwordProven(email);
        return sessionAnswer(r.text(0, 1), r.text(0, 2), r.isNull(0, 3) ? std::nullopt : std::optional<std::string>(r.text(0, 3)),
                             refresh);
    }
    if (grant == "refresh_token") {
        std::string refresh = body.text("refresh_token");
        std::string hash = jwt::sha256Hex(refresh);
        // A used token stays good for a short while, so that two refreshes
        // racing each other do not sign the user out. Its successor is
        // derived from it: every refresh of it gives the same one, so racing
        // refreshes go on as one chain, not as one chain each. One statement:
        // the token used, the successor stored, the sign-in noted.
        std::string successor = jwt::derivedToken("refresh-successor", refresh, ctx_.settings.jwtSecret);
        PgResult r = ctx_.db().exec(
            "WITH s AS (UPDATE auth.refresh_tokens AS r SET revoked = true, revoked_at = coalesce(r.revoked_at, now()) "
            "FROM auth.sessions AS x WHERE r.token_hash = $1 AND x.id = r.session_id "
            "AND (NOT r.revoked OR r.revoked_at > now() - make_interval(secs => $2::int)) RETURNING x.id, x.user_id), " +
                sessionSteps("$3") + "SELECT (SELECT user_id::text FROM s), " + kSessionColumns,
            {hash, std::to_string(ctx_.settings.refreshReuseSeconds), jwt::sha256Hex(successor)});
        if (!r.ok) return authDatabaseError(r.error);
        if (r.isNull(0, 0)) {
            // A revoked token presented again later ends its whole session.
            ctx_.db().exec("DELETE FROM auth.sessions WHERE id IN (SELECT session_id FROM auth.refresh_tokens "
                         "WHERE token_hash = $1 AND revoked)",
                         {hash});
            return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        }
        return sessionAnswer(r.text(0, 0), r.text(0, 1), r.isNull(0, 2) ? std::nullopt : std::optional<std::string>(r.text(0, 2)),
                             successor);
    }
    if (grant == "pkce") {
        std::string code = body.text("auth_code");
        std::string verifier = body.text("code_verifier");
        if (code.empty()) return authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        // The code is used up only by the right verifier: a stranger who saw
        // the code cannot spoil it by guessing.
        PgResult r = ctx_.db().exec(
            "DELETE FROM auth.flow_state WHERE auth_code_hash = $1 AND created_at > now() - interval '10 minutes' "
            "AND $2 <> '' AND code_challenge <> '' AND CASE lower(coalesce(code_challenge_method, 's256')) "
            "WHEN 'plain' THEN code_challenge = $2 ELSE code_challenge = $3 END RETURNING user_id, kind",
            {jwt::sha256Hex(code), verifier, jwt::sha256Base64Url(verifier)});
        if (!r.ok) return authDatabaseError(r.error);
        if (!r.empty()) return issueSession(r.text(0, 0), {}, r.text(0, 1) == "recovery");
        PgResult live = ctx_.db().exec(
            "SELECT 1 FROM auth.flow_state WHERE auth_code_hash = $1 AND created_at > now() - interval '10 minutes'",
            {jwt::sha256Hex(code)});
        if (!live.ok) return authDatabaseError(live.error);
        if (live.empty()) return authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        return authError(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
    }
    return authError(400, "unsupported_grant_type", "unsupported_grant_type");
}

HttpResponse AuthEndpoints::recover(const HttpRequest& request) {
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return authError(400, "bad_json", "Could not parse request body as JSON");
    JsonFields body(*parsed);
    std::string email = lowerAscii(body.text("email"));
    if (!plausibleEmail(email)) return authError(400, "validation_failed", "Unable to validate email address: invalid format");
    std::string redirectTo = request.queryValue("redirect_to");
    if (redirectTo.empty()) redirectTo = body.text("redirect_to");
    redirectTo = allowedRedirect(redirectTo);
    std::string challenge = body.text("code_challenge");
    std::string method = body.text("code_challenge_method");
    long long now = ctx_.now();
    int limit = ctx_.limits.recoveriesPerHour;
    if (long long wait = ctx_.recoveries.retryAfter(request.peerAddress, limit, 3600, now))
        return tooManyRequests(wait, "Too many recovery requests from this address, please try again later");
    if (limit > 0) ctx_.recoveries.record(request.peerAddress, limit, 3600, now);
    // The answer is given before the account is even looked up, so it is
    // the same, and as quick, whether or not the address has an account.
    ctx_.mailUnderWay();
    mailer().submit([this, email, challenge, method, redirectTo] {
        try {
            sendRecoveryMail(email, challenge, method, redirectTo);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "recovery mail not sent: %s\n", failure.what());
        }
        ctx_.mailDone();
    });
    return HttpResponse::json(200, "{}");
}

HttpResponse AuthEndpoints::verify(const HttpRequest& request) {
    std::string token = request.queryValue("token");
    std::string type = request.queryValue("type");
    PgResult r = ctx_.db().exec(
        "SELECT id, user_id, coalesce(code_challenge, ''), redirect_to FROM auth.flow_state "
        "WHERE verify_token_hash = $1 AND kind = 'recovery' AND created_at > now() - interval '1 hour'",
        {jwt::sha256Hex(token)});
    std::string fallback = allowedRedirect(request.queryValue("redirect_to"));
    if (!r.ok || r.empty() || type != "recovery" || token.empty())
        return redirect(303, fallback + "#error=access_denied&error_code=otp_expired&error_description=" +
                                 urlEncode("Email link is invalid or has expired"));
    std::string flowId = r.text(0, 0);
    std::string userId = r.text(0, 1);
    std::string target = r.text(0, 3).empty() ? fallback : allowedRedirect(r.text(0, 3));
    if (r.text(0, 2).empty()) {
        // No proof key: the implicit flow carries the session in the fragment.
        ctx_.db().exec("DELETE FROM auth.flow_state WHERE id = $1::uuid", {flowId});
        HttpResponse session = issueSession(userId, {}, true);
        if (session.status != 200) return session;
        json s = json::parse(session.body);
        return redirect(303, target + "#access_token=" + s["access_token"].get<std::string>() +
                                 "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
                                 "&expires_in=" + std::to_string(ctx_.tokenLifetime.load()) +
                                 "&refresh_token=" + s["refresh_token"].get<std::string>() +
                                 "&token_type=bearer&type=recovery");
    }
    std::string code = jwt::randomUuid();
    ctx_.db().exec("UPDATE auth.flow_state SET verify_token_hash = NULL, auth_code_hash = $2, created_at = now() "
                 "WHERE id = $1::uuid",
                 {flowId, jwt::sha256Hex(code)});
    return redirect(303, appendQuery(target, "code=" + code + "&type=recovery"));
}

HttpResponse AuthEndpoints::authorize(const HttpRequest& request) {
    std::string provider = request.queryValue("provider");
    if (provider != "apple" && provider != "google")
        return authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
    if (!ctx_.settings.standInProviders)
        return authError(400, "provider_disabled", "Unsupported provider: provider is not enabled");
    std::string redirectTo = allowedRedirect(request.queryValue("redirect_to"));
    std::string challenge = request.queryValue("code_challenge");
    std::string method = request.queryValue("code_challenge_method");
    if (challenge.empty()) return authError(400, "validation_failed", "PKCE flow requires code_challenge");
    // The stand-in provider knows one account per login hint; it never
    // signs in to an account that belongs to another provider.
    std::string hint = request.queryValue("login_hint");
    auto forms = emailForms(hint);
    if (!forms || !plausibleEmail(forms->stored)) {
        hint = provider + ".user@zarid.invalid";
        forms = emailForms(hint);
    }
    AddressLookup lookup = lookupOf(hint);
    keyAddresses();
    // A new account counts as a sign-up of the client address.
    PgResult known = ctx_.db().exec("SELECT 1 FROM " + accountOf("$2", "$1") + " AS u", {lookup.legacy, lookup.key});
    if (!known.ok) return authDatabaseError(known.error);
    if (known.empty())
        if (auto refusal = signUpRefusal(request.peerAddress)) return *refusal;
    json appMeta{{"provider", provider}, {"providers", json::array({provider})}};
    PgResult user = ctx_.db().exec(
        "WITH ins AS (INSERT INTO auth.users (email, email_key, raw_app_meta_data, raw_user_meta_data, email_confirmed_at) "
        "VALUES ($1, $3, $2::jsonb, '{}'::jsonb, now()) ON CONFLICT DO NOTHING RETURNING id, raw_app_meta_data) "
        "SELECT id, raw_app_meta_data ->> 'provider', true FROM ins UNION ALL "
        "SELECT id, raw_app_meta_data ->> 'provider', false FROM " + accountOf("$3", "$4") + " AS u "
        "WHERE NOT EXISTS (SELECT 1 FROM ins)",
        {forms->stored, appMeta.dump(), forms->key, lookup.legacy});
    if (!user.ok || user.empty()) return authError(500, "unexpected_failure", user.ok ? "no user" : user.error.message);
    if (user.text(0, 2) == "t") countSignUp(request.peerAddress);
    if (user.text(0, 1) != provider)
        return redirect(302, appendQuery(redirectTo, "error=access_denied&error_description=" +
                                                         urlEncode("This e-mail address signs in another way")));
    std::string code = jwt::randomUuid();
    PgResult flow = ctx_.db().exec(
        "INSERT INTO auth.flow_state (user_id, kind, code_challenge, code_challenge_method, auth_code_hash, redirect_to) "
        "VALUES ($1::uuid, 'oauth', $2, $3, $4, $5)",
        {user.text(0, 0), challenge, method.empty() ? std::string("s256") : method, jwt::sha256Hex(code), redirectTo});
    if (!flow.ok) return authDatabaseError(flow.error);
    return redirect(302, appendQuery(redirectTo, "code=" + code));
}

HttpResponse AuthEndpoints::getUser(const Caller& caller) {
    if (!caller.authenticated()) return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    auto user = userJson(caller.pg.userId);
    if (!user) return authError(404, "user_not_found", "User from sub claim in JWT does not exist");
    return HttpResponse::json(200, *user);
}

HttpResponse AuthEndpoints::updateUser(const HttpRequest& request, const Caller& caller) {
    if (!caller.authenticated()) return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return authError(400, "bad_json", "Could not parse request body as JSON");
    JsonFields body(*parsed);
    auto email = body.optionalText("email");
    if (email && accountKey(*email) != accountKey(caller.email))
        return authError(422, "email_change_unsupported", "Changing the e-mail address is not supported");
    if (body.has("password")) {
        std::string password = body.text("password");
        auto current = body.optionalText("current_password");
        if (auto refusal = passwordRefusal(password)) return *refusal;
        if (auto refusal = changePassword(request, caller, password, current)) return *refusal;
    }
    if (const json* data = body.rawObject("data")) {
        PgResult r = ctx_.db().exec("UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, "
                                  "updated_at = now() WHERE id = $1::uuid",
                                  {caller.pg.userId, data->dump()});
        if (!r.ok) return authDatabaseError(r.error);
    }
    return getUser(caller);
}

// A new password from an ordinary session needs the current one; a session
// opened from a recovery link may do without, once, within its first hour
// (and is not held up by the failure limit, which may be locking out a
// guesser). A request without the current password whose new password is
// the current one changes nothing. Wrong proofs count as failed sign-ins of
// the account. A password change ends every other session of the user.
std::optional<HttpResponse> AuthEndpoints::changePassword(const HttpRequest& request, const Caller& caller,
                                                          const std::string& password,
                                                          const std::optional<std::string>& current) {
    // The proof is hashed in every case, against a dummy without a password.
    PgResult r = ctx_.db().exec(
        "SELECT u.encrypted_password IS NOT NULL, "
        "crypt($2, coalesce(u.encrypted_password, $3)) = coalesce(u.encrypted_password, $3), "
        "s.recovery AND s.created_at > now() - interval '1 hour' "
        "FROM auth.users AS u JOIN auth.sessions AS s ON s.user_id = u.id WHERE u.id = $1::uuid AND s.id = $4::uuid",
        {caller.pg.userId, current.value_or(password), ctx_.dummyPasswordHash, caller.sessionId});
    if (!r.ok) return authDatabaseError(r.error);
    if (r.empty()) return authError(401, "session_not_found", "Session from session_id claim in JWT does not exist");
    bool hasPassword = r.text(0, 0) == "t";
    bool proven = hasPassword && r.text(0, 1) == "t";
    bool recovering = r.text(0, 2) == "t";
    if (!recovering) {
        if (long long wait = passwordWait(caller.email, request.peerAddress))
            return tooManyRequests(wait, "Too many failed password attempts, please try again later");
        if (!proven && !hasPassword)
            return authError(422, "reauthentication_needed", "A first password is set through the password reset mail");
        if (!proven) {
            passwordFailed(caller.email, request.peerAddress);
            return current ? authError(422, "current_password_mismatch", "The current password is not correct")
                           : authError(422, "current_password_required", "Changing the password needs the current password");
        }
        passwordProven(caller.email);
        if (!current) return std::nullopt; // the new password is the current one
    }
    PgTransaction tx(ctx_.db(), nullptr);
    // The recovery session's one change: taken here, so that two at once cannot both use it.
    PgResult used = tx.exec("UPDATE auth.sessions SET recovery = false WHERE id = $1::uuid AND recovery RETURNING id",
                            {caller.sessionId});
    if (recovering && !proven && tx.ok() && used.empty())
        return authError(422, "current_password_required", "Changing the password needs the current password");
    tx.exec("UPDATE auth.users SET encrypted_password = crypt($2, gen_salt('bf', $3::int)), updated_at = now() "
            "WHERE id = $1::uuid",
            {caller.pg.userId, password, std::to_string(ctx_.settings.bcryptCost)});
    tx.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid", {caller.pg.userId, caller.sessionId});
    if (!tx.commit()) return authDatabaseError(tx.error());
    return std::nullopt;
}

HttpResponse AuthEndpoints::logout(const HttpRequest& request, const Caller& caller) {
    if (!caller.authenticated()) return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    std::string scope = request.queryValue("scope");
    std::string which; // the sessions ended
    PgParams params;
    if (scope.empty() || scope == "global") {
        which = "user_id = $1::uuid";
        params = {caller.pg.userId};
    } else if (scope == "local") {
        which = "id = $1::uuid";
        params = {caller.sessionId};
    } else if (scope == "others") {
        which = "user_id = $1::uuid AND id <> $2::uuid";
        params = {caller.pg.userId, caller.sessionId};
    } else
        return authError(400, "validation_failed", "Unsupported logout scope");
    // The sessions' refresh tokens first, then the sessions: the order a
    // refresh takes them in (its token, then its session), so that a logout
    // and a refresh racing each other wait for one another instead of
    // deadlocking. Should the database still pick the logout to end a
    // deadlock (or a serialisation failure), it runs again: a logout that
    // was asked for ends its sessions.
    for (int attempt = 1;; ++attempt) {
        PgTransaction tx(ctx_.db(), nullptr);
        tx.exec("DELETE FROM auth.refresh_tokens WHERE session_id IN (SELECT id FROM auth.sessions WHERE " + which + ")", params);
        tx.exec("DELETE FROM auth.sessions WHERE " + which, params);
        if (tx.commit()) return HttpResponse::empty(204);
        if (attempt == kLogoutAttempts || !isRetryableSqlState(tx.error().sqlstate)) return authDatabaseError(tx.error());
    }
}

} // namespace zarid
