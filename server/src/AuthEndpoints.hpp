#pragma once
// /auth/v1: sign-up, the password, refresh-token and PKCE grants, password
// recovery by mail, the user record, logout, and the stand-in providers.
#include "BackendContext.hpp"
#include "RequestWorkerPool.hpp"

#include <memory>
#include <mutex>

namespace zarid {

class AuthEndpoints {
public:
    explicit AuthEndpoints(BackendContext& context) : ctx_(context) {}
    static constexpr int kLogoutAttempts = 5; // a logout the database picked to end a deadlock runs again
    ~AuthEndpoints(); // waits for a recovery mail being sent

    // Where a request that hashes a password waits for a worker: its lane,
    // the account it is about (the one its address names at sign-in and
    // sign-up, else the signed-in caller), and its rank, the failed
    // sign-ins lately of that account and of the client's address. The
    // hashing workers take the lanes in turn, those of the lowest rank
    // first, so failures for other accounts (from however many addresses)
    // do not queue a sign-in, and a client that keeps failing waits behind
    // those that do not.
    struct HashingTurn {
        std::string lane;
        int rank = 0;
    };
    HashingTurn hashingTurn(const HttpRequest& request) const;

    // `path` is the part after "/auth/v1".
    HttpResponse handle(const std::string& path, const HttpRequest& request, const Caller& caller);

    // The claims of a verified access token whose session still exists.
    std::optional<Caller> callerForToken(const std::string& token);

    // Gives the accounts whose addresses have no key yet (made before keys
    // were kept, or by hand) theirs; called at start and before accounts are made.
    void keyAddresses();

    // Test hooks: `recover_limit`, `attempt_table_keys` (the keys each attempt
    // table remembers) and `reset_counters`.
    void applyTestLimits(const JsonFields& body);

    // Recovery mails allowed per account and hour; further requests send nothing.
    static constexpr int kRecoveryMailsPerHour = 5;

private:
    HttpResponse signUp(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse recover(const HttpRequest& request);
    HttpResponse verify(const HttpRequest& request);
    HttpResponse authorize(const HttpRequest& request);
    HttpResponse getUser(const Caller& caller);
    HttpResponse updateUser(const HttpRequest& request, const Caller& caller);
    HttpResponse logout(const HttpRequest& request, const Caller& caller);
    // Nothing when the password was set (or stays as it is), the refusal otherwise.
    std::optional<HttpResponse> changePassword(const HttpRequest& request, const Caller& caller, const std::string& password,
                                               const std::optional<std::string>& current);

    // A new session (or a new refresh token of an existing one) as the
    // token response body. A recovery session comes from a recovery link.
    HttpResponse issueSession(const std::string& userId, const std::string& sessionId = {}, bool recovery = false);
    // The token response for an opened session: `user` is the user object
    // (none when the user is gone), `refresh` the new refresh token.
    HttpResponse sessionAnswer(const std::string& userId, const std::string& sessionId, const std::optional<std::string>& user,
                               const std::string& refresh);
    std::optional<std::string> userJson(const std::string& userId);
    std::string allowedRedirect(const std::string& requested) const;
    // Looks up the account and mails the link; runs on the mail thread, after the answer.
    void sendRecoveryMail(const std::string& email, const std::string& challenge, const std::string& method,
                          const std::string& redirectTo);
    void sendMail(const std::string& to, const std::string& subject, const std::string& link);
    RequestWorkerPool& mailer();
    // Password attempts, counted per account and per client address.
    long long passwordWait(const std::string& email, const std::string& address);
    void passwordFailed(const std::string& email, const std::string& address);
    void passwordProven(const std::string& email);
    std::optional<HttpResponse> signUpRefusal(const std::string& address);
    void countSignUp(const std::string& address);

    BackendContext& ctx_;
    std::once_flag mailerStarted_;
    std::unique_ptr<PgConnection> mailDb_;
    std::unique_ptr<RequestWorkerPool> mailer_; // last: stops before what it uses goes
};

} // namespace zarid
