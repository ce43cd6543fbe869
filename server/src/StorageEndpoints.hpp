#pragma once
// /storage/v1: the buckets "recipe-photos", "avatars" and "camera-bodies"
// on disk, with upload, list, remove, download, public and resized reads.
#include "BackendContext.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <variant>

namespace zarid {

class StorageEndpoints {
public:
    explicit StorageEndpoints(BackendContext& context) : ctx_(context) {}

    // `path` is the part after "/storage/v1".
    HttpResponse handle(const std::string& path, const HttpRequest& request, const Caller& caller);

    // Removes every object of a bucket whose name starts with `prefix`
    // (files and catalogue rows), as the server.
    void removeByPrefix(const std::string& bucket, const std::string& prefix);
    static bool validObjectPath(const std::string& path);

    // Uploads to "avatars" and "recipe-photos" are JPEG files of at most this size.
    static constexpr long long kMaxObjectBytes = 10LL * 1024 * 1024;
    // Renditions are made of objects up to this size (uploads and the operator's pictures).
    static constexpr long long kMaxRenderSourceBytes = 32LL * 1024 * 1024;
    // A segment of an object path is a file name on disk: at most this long.
    static constexpr std::size_t kMaxNameSegmentBytes = 255;
    // Objects one removal may name (as the hosted storage API allows); more are refused with 400.
    static constexpr std::size_t kMaxRemovedPerRequest = 1000;

private:
    HttpResponse upload(const std::string& bucket, const std::string& name, const HttpRequest& request,
                        const Caller& caller, bool upsert);
    HttpResponse list(const std::string& bucket, const HttpRequest& request, const Caller& caller);
    HttpResponse remove(const std::string& bucket, const HttpRequest& request, const Caller& caller);
    HttpResponse download(const std::string& bucket, const std::string& name);
    HttpResponse render(const std::string& bucket, const std::string& name, const HttpRequest& request);
    // Whether the caller may write object `name` of `bucket`, as the bucket's
    // policy decides; the database's error when it could not be asked.
    std::variant<bool, PgError> mayWrite(const std::string& bucket, const std::string& name, const Caller& caller);
    // Of these recipe folders (recipe ids), those of recipes the caller can
    // read, or owns with `ownOnly`, asked once under the recipes' read
    // policy, in lower case; nothing when the database fails.
    std::optional<std::set<std::string>> recipeFolders(const std::set<std::string>& folders, const Caller& caller, bool ownOnly);
    std::filesystem::path fileOf(const std::string& bucket, const std::string& name) const;

    BackendContext& ctx_;
};

} // namespace zarid
