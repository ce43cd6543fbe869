#pragma once
// /functions/v1: "delete-account" and "recipe-cleanup".
#include "BackendContext.hpp"
#include "StorageEndpoints.hpp"

namespace zarid {

class FunctionEndpoints {
public:
    FunctionEndpoints(BackendContext& context, StorageEndpoints& storage) : ctx_(context), storage_(storage) {}

    // `path` is the part after "/functions/v1".
    HttpResponse handle(const std::string& path, const HttpRequest& request, const Caller& caller);

private:
    HttpResponse deleteAccount(const Caller& caller);
    HttpResponse recipeCleanup(const HttpRequest& request, const Caller& caller);

    BackendContext& ctx_;
    StorageEndpoints& storage_;
};

} // namespace zarid
