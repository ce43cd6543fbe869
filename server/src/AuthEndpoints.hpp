#pragma once
// /auth/v1: sign-up, the password, refresh-token and PKCE grants, password
// recovery by mail, the user record, logout, and the stand-in providers.
#include "BackendContext.hpp"

namespace zarid {

class AuthEndpoints {
public:
    explicit AuthEndpoints(BackendContext& context) : ctx_(context) {}

    // `path` is the part after "/auth/v1".
    HttpResponse handle(const std::string& path, const HttpRequest& request, const Caller& caller);

    // The claims of a verified access token whose session still exists.
    std::optional<Caller> callerForToken(const std::string& token);

private:
    HttpResponse signUp(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse recover(const HttpRequest& request);
    HttpResponse verify(const HttpRequest& request);
    HttpResponse authorize(const HttpRequest& request);
    HttpResponse getUser(const Caller& caller);
    HttpResponse updateUser(const HttpRequest& request, const Caller& caller);
    HttpResponse logout(const HttpRequest& request, const Caller& caller);

    // A new session (or a new refresh token of an existing one) as the
    // token response body.
    HttpResponse issueSession(const std::string& userId, const std::string& sessionId = {});
    std::optional<std::string> userJson(const std::string& userId);
    std::string allowedRedirect(const std::string& requested) const;
    void sendMail(const std::string& to, const std::string& subject, const std::string& link);

    BackendContext& ctx_;
};

} // namespace zarid
