#pragma once
// /rest/v1: table reads and writes and /rest/v1/rpc procedure calls, run as
// the caller under row-level security.
#include "BackendContext.hpp"

namespace zarid {

class RestEndpoints {
public:
    explicit RestEndpoints(BackendContext& context) : ctx_(context) {}

    // `path` is the part after "/rest/v1".
    HttpResponse handle(const std::string& path, const HttpRequest& request, const Caller& caller);

private:
    HttpResponse run(const Translation& translation, const HttpRequest& request, const Caller& caller, int okStatus,
                     bool representation);
    // One try of run(); nothing when a deadlock or serialisation failure
    // rolled it back and `mayRetry`.
    std::optional<HttpResponse> runOnce(const SqlStatement& statement, const HttpRequest& request, const Caller& caller,
                                        int okStatus, bool representation, bool mayRetry);
    HttpResponse rpc(const std::string& name, const HttpRequest& request, const Caller& caller);

    // A statement rolled back by a deadlock or a serialisation failure runs again, this often in all.
    static constexpr int kAttempts = 3;

    BackendContext& ctx_;
};

} // namespace zarid
