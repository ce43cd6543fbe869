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
    HttpResponse rpc(const std::string& name, const HttpRequest& request, const Caller& caller);

    BackendContext& ctx_;
};

} // namespace zarid
