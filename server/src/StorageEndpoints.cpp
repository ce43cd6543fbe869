/*
 * Stores and serves objects of a fixed set of buckets: each object has a file under the storage
 * directory and a row in storage.objects with its owner, type and size. handle() matches the route
 * and checks bucket and object path before anything touches a file. Uploads write the row first
 * and take it back if the file cannot be written; removals delete rows first and then the files of
 * the rows returned. Rights to recipe photos are asked of the recipes table in a transaction
 * opened for the caller, while storage.objects is queried directly, so the checks here must come
 * first. render() builds on download().
 */
#include "StorageEndpoints.hpp"

#include "HttpParser.hpp"
#include "ImageResizer.hpp"
#include "core/FileOps.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace zarid {

using json = nlohmann::json;

namespace {

// The bucket becomes a directory name and a query parameter, and comparing it with this set means
// no other text from a path gets that far.
const std::set<std::string>& buckets() {
    static const std::set<std::string> names{"recipe-photos", "avatars", "camera-bodies"};
    return names;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty part.
// validObjectPath() relies on this to notice doubled and trailing slashes.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        auto next = text.find(sep, pos);
        parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return parts;
}

// Filled from either a multipart or a plain body, so the checks after parsing are the same for
// both.
struct Upload {
    std::string bytes;
    std::string contentType;
    std::string cacheControl;
};

// A bare number of seconds becomes a directive: "3600" turns into "max-age=3600", while "no-cache"
// and an empty value stay as they are.
std::string cacheHeader(std::string value) {
    if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) value = "max-age=" + value;
    return value;
}

// The casts matter where char is signed: a byte 0xFF would otherwise compare as -1 and never
// match.
bool isJpeg(const std::string& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// Types a browser shows as a picture and never runs: anything else is
// served as a download.
bool isInertImageType(const std::string& type) {
    // SVG is left out on purpose of the rule above, since such a picture can carry scripts.
    // Parameters are stripped before the lookup.
    static const std::set<std::string> types{"image/jpeg", "image/png", "image/gif", "image/webp", "image/avif",
                                             "image/heic", "image/heif", "image/bmp"};
    return types.count(mediaTypeEssence(type)) > 0;
}

// A stored object's file, open for reading; nothing unless it is a regular
// file (a folder of objects is not an object).
std::optional<FileBody> openObjectFile(const std::filesystem::path& path) {
    // The deleter closes the file on every way out. A shared_ptr with its own deleter calls it for
    // a null pointer too, hence the test.
    std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
        if (f) std::fclose(f);
    });
    struct stat info {};
    // Asks the open descriptor and not the path, so type and size belong to the very file that
    // will be read, even if the path changes meanwhile.
    if (!file || ::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileBody{std::move(file), static_cast<long long>(info.st_size)};
}

// Reads from the file's current position, so the body must not have been read before. Fewer bytes
// than the recorded size count as a failure, not as a shorter object.
std::optional<std::string> readWhole(const FileBody& body) {
    std::string bytes(static_cast<std::size_t>(body.size), '\0');
    if (body.size > 0 && std::fread(bytes.data(), 1, bytes.size(), body.file.get()) != bytes.size()) return std::nullopt;
    return bytes;
}

} // namespace

// Each segment must be a plain name, which keeps the joined path below the bucket's directory:
// "id/1.jpg" passes, while "a/../b", "/a", "a//b" and "a/" are refused. Control characters and
// backslashes are refused anywhere in the path.
bool StorageEndpoints::validObjectPath(const std::string& path) {
    if (path.empty() || path.size() > 1024 || path.front() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    for (const auto& segment : split(path, '/'))
        if (segment.empty() || segment == "." || segment == ".." || segment.size() > kMaxNameSegmentBytes) return false;
    return true;
}

// Does no checking itself: `bucket` must be a known one and `name` must have passed
// validObjectPath(). An absolute name would replace the directory in front of it when joined.
std::filesystem::path StorageEndpoints::fileOf(const std::string& bucket, const std::string& name) const {
    return std::filesystem::path(ctx_.settings.storageDir) / bucket / name;
}

// Three outcomes: true, false for a refusal, and a PgError when the question could not be
// answered. Callers must look for the error before reading the bool.
std::variant<bool, PgError> StorageEndpoints::mayWrite(const std::string& bucket, const std::string& name, const Caller& caller) {
    if (!caller.authenticated()) return false;
    auto segments = split(name, '/');
    if (bucket == "avatars") {
        // An avatar lies at the top of its bucket and starts with the user's id in lower case,
        // followed by '-' or '.', as in "<id>-1.jpg". The separator ends the id, and the length
        // test ensures that character exists.
        std::string uid = lowerAscii(caller.pg.userId);
        return segments.size() == 1 && name.size() > uid.size() && name.rfind(uid, 0) == 0 &&
               (name[uid.size()] == '-' || name[uid.size()] == '.');
    }
    if (bucket == "recipe-photos") {
        if (segments.size() != 2 || !isUuid(segments[0]) || segments[0] != lowerAscii(segments[0])) return false;
        PgTransaction tx(ctx_.db(), &caller.pg);
        PgResult r = tx.exec("SELECT 1 FROM public.recipes WHERE id = $1::uuid AND user_id = auth.uid()", {segments[0]});
        // A statement that failed (timed out, say) refused nothing: the client may try again.
        if (!r.ok) return r.error;
        return !r.empty();
    }
    return false; // camera-bodies is filled by the operator
}

// The longer prefixes are tried before "/object/", which they would match too. A request with
// another method on "/object/public/..." falls through to that branch, where "public" is not a
// bucket, and gets 404.
HttpResponse StorageEndpoints::handle(const std::string& path, const HttpRequest& request, const Caller& caller) {
    const std::string& m = request.method;
    // "avatars/a.jpg" splits into "avatars" and "a.jpg"; a path without a slash is all bucket and
    // leaves the name empty. Both outputs are set even when the result is false.
    auto bucketAndName = [&](const std::string& rest, std::string& bucket, std::string& name) {
        auto slash = rest.find('/');
        bucket = rest.substr(0, slash);
        name = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        return buckets().count(bucket) > 0;
    };
    std::string bucket, name;
    if (path.rfind("/object/list/", 0) == 0 && m == "POST") {
        // The listed folder comes in the request body as a prefix, so a name in the path is
        // refused.
        if (!bucketAndName(path.substr(13), bucket, name) || !name.empty())
            return storageError(404, "Bucket not found", "Bucket not found");
        return list(bucket, request, caller);
    }
    if (path.rfind("/object/public/", 0) == 0 && (m == "GET" || m == "HEAD")) {
        if (!bucketAndName(path.substr(15), bucket, name)) return storageError(404, "Bucket not found", "Bucket not found");
        if (!validObjectPath(name)) return storageError(400, "Invalid key", "Invalid object path");
        return download(bucket, name);
    }
    if (path.rfind("/render/image/public/", 0) == 0 && m == "GET") {
        if (!bucketAndName(path.substr(21), bucket, name)) return storageError(404, "Bucket not found", "Bucket not found");
        if (!validObjectPath(name)) return storageError(400, "Invalid key", "Invalid object path");
        return render(bucket, name, request);
    }
    if (path.rfind("/object/", 0) == 0) {
        if (!bucketAndName(path.substr(8), bucket, name)) return storageError(404, "Bucket not found", "Bucket not found");
        // Must precede the path check, which refuses an empty name: here the names to delete are
        // in the body.
        if (m == "DELETE" && name.empty()) return remove(bucket, request, caller);
        if (!validObjectPath(name)) return storageError(400, "Invalid key", "Invalid object path");
        // POST replaces an existing object only when the x-upsert header says true; PUT may
        // replace in any case.
        if (m == "POST") return upload(bucket, name, request, caller, lowerAscii(request.header("x-upsert")) == "true");
        if (m == "PUT") return upload(bucket, name, request, caller, true);
        if (m == "GET") return download(bucket, name);
    }
    return storageError(404, "not_found", "Not found");
}

// Runs from permission over content checks and quota to the row and last the file, so a refused
// upload leaves neither row nor file behind.
HttpResponse StorageEndpoints::upload(const std::string& bucket, const std::string& name, const HttpRequest& request,
                                      const Caller& caller, bool upsert) {
    if (!caller.authenticated()) return storageError(401, "Unauthorized", "You must be signed in to upload");
    auto may = mayWrite(bucket, name, caller);
    if (const PgError* failure = std::get_if<PgError>(&may)) return storageDatabaseError(*failure);
    if (!std::get<bool>(may)) return storageError(403, "Unauthorized", "new row violates row-level security policy");
    Upload upload;
    std::string contentType = request.header("content-type");
    if (lowerAscii(contentType).rfind("multipart/form-data", 0) == 0) {
        auto parsed = parseMultipart(request.body, contentType);
        if (!parsed) return storageError(400, "Invalid body", "Could not read the multipart body");
        upload.bytes = std::move(parsed->bytes);
        upload.contentType = parsed->contentType;
        upload.cacheControl = cacheHeader(parsed->cacheControl.value_or(""));
    } else {
        upload.bytes = request.body;
        upload.contentType = contentType;
        upload.cacheControl = cacheHeader(request.header("cache-control"));
    }
    // Both are sent back as header fields to every reader.
    if (!upload.contentType.empty() && !isValidMediaType(upload.contentType))
        return storageError(400, "Invalid content type", "The content type is not a media type");
    if (!upload.cacheControl.empty() && !isValidCacheControl(upload.cacheControl))
        return storageError(400, "Invalid cache control", "The cache control is not a list of directives");
    // Measures the object after it was taken out of a multipart body, so the envelope does not
    // count.
    if (static_cast<long long>(upload.bytes.size()) > kMaxObjectBytes)
        return storageError(413, "Payload too large", "The object exceeded the maximum allowed size of 10 MiB");
    // Avatars and recipe photos are JPEG pictures, checked by their first bytes.
    std::string claimed = mediaTypeEssence(upload.contentType);
    // The first bytes must be those of a JPEG whatever was claimed. A missing or generic type is
    // accepted with them, but a claim such as image/png is refused even for JPEG bytes.
    if (!isJpeg(upload.bytes) || (!claimed.empty() && claimed != "image/jpeg" && claimed != "application/octet-stream"))
        return storageError(415, "invalid_mime_type", "Only JPEG pictures are accepted in " + bucket);
    // Every scan of a progressive JPEG is a pass over the whole picture: a
    // file of many costs every reader many decodes.
    if (countJpegScans(upload.bytes).value_or(0) > kMaxJpegScans)
        return storageError(422, "Unsupported image", "The picture has more than " + std::to_string(kMaxJpegScans) + " scans");
    // Stored in place of the claimed type: a picture sent as application/octet-stream would
    // otherwise come back from download() as an attachment.
    upload.contentType = "image/jpeg";
    if (upload.cacheControl.empty()) upload.cacheControl = "max-age=3600";
    // Chosen from two constant texts, so nothing from the request enters the SQL. An update
    // returns the row's id just as an insert does, while DO NOTHING returns no row for an existing
    // name.
    std::string conflict = upsert ? "ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, "
                                    "content_type = EXCLUDED.content_type, cache_control = EXCLUDED.cache_control, "
                                    "size = EXCLUDED.size, updated_at = now()"
                                  : "ON CONFLICT (bucket_id, name) DO NOTHING";
    // The account's objects, the one replaced left out, stay within its
    // quota. Its writes to storage run one at a time, so the sum holds.
    PgResult held = ctx_.db().exec("SELECT coalesce(sum(size), 0) FROM storage.objects WHERE owner = $1::uuid "
                                   "AND NOT (bucket_id = $2 AND name = $3 AND $4)",
                                   {caller.pg.userId, bucket, name, upsert ? "true" : "false"});
    if (!held.ok) return storageDatabaseError(held.error);
    // With a quota of 100 and 90 held, of which 30 are the object being replaced, the query
    // returns 60 and a new size of 35 fits. Sent as an additional object, the same 35 would be
    // added to 90 and refused.
    long long quota = ctx_.limits.storageQuotaBytes;
    if (std::atoll(held.text().c_str()) + static_cast<long long>(upload.bytes.size()) > quota)
        return storageError(413, "quota_exceeded",
                            "The account's stored objects would exceed its quota of " + std::to_string(quota) + " bytes");
    PgResult row = ctx_.db().exec("INSERT INTO storage.objects (bucket_id, name, owner, content_type, cache_control, size) "
                                "VALUES ($1, $2, $3::uuid, $4, $5, $6::bigint) " + conflict + " RETURNING id",
                                {bucket, name, caller.pg.userId, upload.contentType, upload.cacheControl,
                                 std::to_string(upload.bytes.size())});
    if (!row.ok) return storageDatabaseError(row.error);
    // Only the DO NOTHING form ends here. As the file is written later, a refused duplicate leaves
    // the existing object's bytes untouched.
    if (row.empty()) return storageError(409, "Duplicate", "The resource already exists");
    std::filesystem::path file = fileOf(bucket, name);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The parent directory is made on demand, since a recipe's first photo has no folder yet. If
    // either step fails the row is deleted, so that listings and the quota do not count an object
    // that was not stored.
    if (ec || fileops::atomicWrite(file, upload.bytes)) {
        ctx_.db().exec("DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
        return storageError(500, "internal", "The object could not be stored");
    }
    return HttpResponse::json(200, json{{"Key", bucket + "/" + name}, {"Id", row.text()}}.dump());
}

// Object names are flat in the table; folders are derived here from the text up to the next slash.
// Filtering, sorting and paging all happen in memory after the rows under the prefix are read.
HttpResponse StorageEndpoints::list(const std::string& bucket, const HttpRequest& request, const Caller& caller) {
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return storageError(400, "Invalid body", "Could not read the request body");
    JsonFields body(*parsed);
    std::string prefix = body.text("prefix");
    std::string search = body.text("search");
    long long limit = body.integer("limit", 100);
    long long offset = body.integer("offset", 0);
    bool descending = false;
    if (auto sortBy = body.object("sortBy")) descending = lowerAscii(sortBy->text("order", "asc")) == "desc";
    // A limit of 5000 becomes 1000 and a negative one 0, which gives an empty list; a negative
    // offset starts at the beginning.
    limit = std::clamp(limit, 0LL, 1000LL);
    offset = std::max(0LL, offset);
    // The closing slash makes the prefix a whole folder: "ab" becomes "ab/" and so does not match
    // "abc/1.jpg". An empty prefix stays empty and lists the top level.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    PgResult rows = ctx_.db().exec(
        "SELECT name, json_build_object('name', name, 'id', id, 'updated_at', updated_at, 'created_at', created_at, "
        "'last_accessed_at', updated_at, 'metadata', json_build_object('eTag', '\"' || md5(id::text || updated_at::text) || '\"', "
        "'size', size, 'mimetype', content_type, 'cacheControl', cache_control, 'lastModified', updated_at, "
        "'contentLength', size, 'httpStatusCode', 200))::text "
        "FROM storage.objects WHERE bucket_id = $1 AND starts_with(name, $2)",
        {bucket, prefix});
    if (!rows.ok) return storageDatabaseError(rows.error);
    // Recipe folders are named by recipe id: list only those of recipes the
    // caller can read, asked once, under the recipes' own read policy.
    std::set<std::string> readable;
    if (bucket == "recipe-photos") {
        std::set<std::string> folders;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            std::string folder = rows.text(r, 0).substr(0, rows.text(r, 0).find('/'));
            // recipeFolders() casts every entry to uuid in one statement, so a single other name
            // would fail them all. Folders left out here are never in `readable` and are skipped
            // below.
            if (isUuid(folder)) folders.insert(folder);
        }
        auto visible = recipeFolders(folders, caller, false);
        if (!visible) return storageError(500, "internal", "The recipes could not be read");
        readable = std::move(*visible);
    }
    std::map<std::string, json> entries; // by name: files and folders one level below the prefix
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        // Applied to the full name, so it holds at the top level and inside a folder alike.
        if (bucket == "recipe-photos" && !readable.count(rows.text(r, 0).substr(0, rows.text(r, 0).find('/')))) continue;
        // With an empty prefix, "a/1.jpg", "a/2.jpg" and "b.jpg" give the folder "a" once and the
        // file "b.jpg". The query matched the prefix, so the cut is within the name.
        std::string rest = rows.text(r, 0).substr(prefix.size());
        auto slash = rest.find('/');
        std::string entryName = rest.substr(0, slash);
        // The search text is matched against the start of the entry's own name, not anywhere
        // inside it.
        if (!search.empty() && entryName.rfind(search, 0) != 0) continue;
        // A file carries the JSON built by the query, a folder an entry with null fields. If both
        // share a name the file's entry wins, whichever comes first.
        if (slash == std::string::npos)
            entries[entryName] = json::parse(rows.text(r, 1)) ;
        else if (!entries.count(entryName))
            entries[entryName] = json{{"name", entryName}, {"id", nullptr}, {"updated_at", nullptr},
                                      {"created_at", nullptr}, {"last_accessed_at", nullptr}, {"metadata", nullptr}};
    }
    // The query's JSON holds the full object name; the entry shows it relative to the prefix,
    // "1.jpg" and not "a/1.jpg".
    for (auto& [entryName, entry] : entries) entry["name"] = entryName;
    // The map already orders entries by name, so a descending list is just the reverse. This must
    // precede the paging, or each page would be reversed within itself.
    std::vector<json> sorted;
    for (auto& [entryName, entry] : entries) sorted.push_back(std::move(entry));
    if (descending) std::reverse(sorted.begin(), sorted.end());
    json out = json::array();
    for (long long i = offset; i < static_cast<long long>(sorted.size()) && i < offset + limit; ++i)
        out.push_back(sorted[static_cast<std::size_t>(i)]);
    return HttpResponse::json(200, out.dump());
}

// Answers with the objects that were really deleted. Names that are malformed, not writable or
// without a row are missing from the answer and raise no error.
HttpResponse StorageEndpoints::remove(const std::string& bucket, const HttpRequest& request, const Caller& caller) {
    if (!caller.authenticated()) return storageError(401, "Unauthorized", "You must be signed in to remove objects");
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object() || !(*parsed).contains("prefixes") || !(*parsed)["prefixes"].is_array())
        return storageError(400, "Invalid body", "prefixes must be an array of object paths");
    const json& prefixes = (*parsed)["prefixes"];
    // Checked before any item is looked at, which bounds the work below.
    if (prefixes.size() > kMaxRemovedPerRequest)
        return storageError(400, "Invalid Input",
                            "prefixes may name at most " + std::to_string(kMaxRemovedPerRequest) + " objects");
    // Paths the caller may not write are skipped, as row-level security would.
    std::set<std::string> names;
    // The set also drops repeated names, so each is checked and deleted once.
    for (const auto& item : prefixes)
        if (item.is_string() && validObjectPath(item.get<std::string>())) names.insert(item.get<std::string>());
    json writable = json::array();
    if (bucket == "recipe-photos") {
        // The folders of the caller's own recipes among those named, asked once.
        std::set<std::string> folders;
        // Applies the same naming rule as mayWrite(), but collects the folders so that one query
        // replaces one per name.
        for (const auto& name : names) {
            auto segments = split(name, '/');
            if (segments.size() == 2 && isUuid(segments[0]) && segments[0] == lowerAscii(segments[0])) folders.insert(segments[0]);
        }
        auto own = recipeFolders(folders, caller, true);
        if (!own) return storageError(500, "internal", "The recipes could not be read");
        for (const auto& name : names) {
            auto segments = split(name, '/');
            // `own` holds lower-case ids, so a folder written in upper case is not found and its
            // name is skipped.
            if (segments.size() == 2 && own->count(segments[0])) writable.push_back(name);
        }
    } else {
        for (const auto& name : names) {
            // The recipe bucket was handled above, so mayWrite() runs no query here and there is
            // no database error to pass on.
            auto may = mayWrite(bucket, name, caller); // decided from the name alone
            if (const bool* yes = std::get_if<bool>(&may); yes && *yes) writable.push_back(name);
        }
    }
    json removed = json::array();
    if (writable.empty()) return HttpResponse::json(200, removed.dump());
    // One statement, whatever the count.
    PgResult r = ctx_.db().exec(
        "DELETE FROM storage.objects WHERE bucket_id = $1 AND name IN (SELECT json_array_elements_text($2::json)) "
        "RETURNING name, json_build_object('name', name, "
        "'bucket_id', bucket_id, 'id', id, 'owner', owner, 'updated_at', updated_at, 'created_at', created_at, "
        "'metadata', json_build_object('size', size, 'mimetype', content_type, 'cacheControl', cache_control))::text",
        {bucket, writable.dump()});
    if (!r.ok) return storageDatabaseError(r.error);
    // Only files whose rows were just deleted are touched. The error_code form does not throw, and
    // a file that is already gone counts as no error, so the remaining names are still worked
    // through.
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(fileOf(bucket, r.text(i, 0)), ec);
        removed.push_back(json::parse(r.text(i, 1)));
    }
    return HttpResponse::json(200, removed.dump());
}

// An empty set means that none of the folders qualify, while nothing means the query failed;
// callers must keep the two apart. Each folder must already be known to be a UUID, since the query
// casts them.
std::optional<std::set<std::string>> StorageEndpoints::recipeFolders(const std::set<std::string>& folders, const Caller& caller,
                                                                    bool ownOnly) {
    std::set<std::string> found;
    if (folders.empty()) return found;
    PgTransaction tx(ctx_.db(), &caller.pg);
    // With `ownOnly` false the NOT $2 part is true, and the caller's read policy on recipes alone
    // decides. Ids come back in lower case for comparison with folder names.
    PgResult r = tx.exec("SELECT lower(r.id::text) FROM public.recipes AS r WHERE r.id IN "
                         "(SELECT json_array_elements_text($1::json)::uuid) AND (NOT $2 OR r.user_id = auth.uid())",
                         {json(folders).dump(), ownOnly ? "true" : "false"});
    if (!r.ok) {
        std::fprintf(stderr, "recipe folders not read: %s\n", tx.error().message.c_str());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < r.rows.size(); ++i) found.insert(r.text(i, 0));
    return found;
}

// Checks no permission, so that is up to whoever calls it. starts_with takes the prefix literally,
// without wildcards: "ab/" covers one folder, "ab" would also remove "abc.jpg", and an empty
// prefix matches the whole bucket. If the statement fails, no file is removed.
void StorageEndpoints::removeByPrefix(const std::string& bucket, const std::string& prefix) {
    PgResult r = ctx_.db().exec("DELETE FROM storage.objects WHERE bucket_id = $1 AND starts_with(name, $2) RETURNING name",
                              {bucket, prefix});
    if (!r.ok) return;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(fileOf(bucket, r.text(i, 0)), ec);
    }
}

HttpResponse StorageEndpoints::download(const std::string& bucket, const std::string& name) {
    // The file decides whether the object exists. The row only supplies headers, so a file without
    // a row, or a failed query, is still served with the defaults below.
    auto file = openObjectFile(fileOf(bucket, name));
    if (!file) return storageError(404, "not_found", "Object not found");
    PgResult meta = ctx_.db().exec("SELECT content_type, cache_control FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                                 {bucket, name});
    HttpResponse response;
    response.status = 200;
    response.fileBody = std::move(*file); // sent from the file as the client reads
    std::string type = meta.ok && !meta.empty() ? meta.text(0, 0) : std::string();
    // Without a stored type the extension decides, in any letter case: "A.PNG" is served as
    // image/png, and an unknown ending as a download.
    if (type.empty()) {
        std::string lower = lowerAscii(name);
        auto ends = [&](const char* s) { std::string e(s); return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0; };
        type = ends(".png") ? "image/png" : (ends(".jpg") || ends(".jpeg")) ? "image/jpeg" : "application/octet-stream";
    }
    // What was uploaded is never run by a browser on this origin.
    if (isInertImageType(type)) {
        response.setHeader("Content-Type", type);
    } else {
        response.setHeader("Content-Type", "application/octet-stream");
        response.setHeader("Content-Disposition", "attachment");
    }
    // Keeps browsers from guessing another type out of the bytes, which would defeat the choice
    // made above.
    response.setHeader("X-Content-Type-Options", "nosniff");
    std::string cache = meta.ok && !meta.empty() ? meta.text(0, 1) : std::string();
    // "no-cache" lets a copy be kept but asks for it to be checked again before each use.
    response.setHeader("Cache-Control", cache.empty() ? "no-cache" : cache);
    return response;
}

// Uses download() to find the object, so a missing one gives the same 404 and the cache rule
// carries over to the resized picture.
HttpResponse StorageEndpoints::render(const std::string& bucket, const std::string& name, const HttpRequest& request) {
    // An absent parameter gives the fallback, a malformed or out-of-range one gives nothing and so
    // a 400. The fallback is not range-checked: width 0 thus means "not given", while an explicit
    // "0" is refused. Six digits at most keep stoi within the range of int.
    auto number = [&](const std::string& key, int fallback, int low, int high) -> std::optional<int> {
        std::string text = request.queryValue(key);
        if (text.empty()) return fallback;
        if (text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        int value = std::stoi(text);
        if (value < low || value > high) return std::nullopt;
        return value;
    };
    auto width = number("width", 0, 1, kMaxRenderSide);
    auto height = number("height", 0, 1, kMaxRenderSide);
    auto quality = number("quality", 80, 20, 100);
    std::string resize = request.queryValue("resize");
    if (resize.empty()) resize = "cover";
    if (!width || !height || !quality || (resize != "cover" && resize != "contain" && resize != "fill"))
        return storageError(400, "Invalid parameters", "width and height lie in 1...2500, quality in 20...100, resize is cover, contain or fill");
    HttpResponse original = download(bucket, name);
    if (original.status != 200) return original;
    // Without a width and a height there is nothing to resize, and the stored file is sent as it
    // is, whatever quality or resize say.
    if (*width == 0 && *height == 0) return original;
    // Larger than any upload may be: placed by hand, never rendered.
    if (original.fileBody.size > kMaxRenderSourceBytes)
        return storageError(422, "Image too large", "The object is too large to be resized");
    // Loaded only after the size check above, which bounds the memory this takes.
    auto bytes = readWhole(original.fileBody);
    if (!bytes) return storageError(500, "internal", "The object could not be read");
    // The value was checked above, so whatever is neither contain nor fill is cover.
    ResizeMode mode = resize == "contain" ? ResizeMode::Contain : resize == "fill" ? ResizeMode::Fill : ResizeMode::Cover;
    ResizeFailure failure = ResizeFailure::None;
    // Objects stored before uploads were checked: refused from their markers,
    // before any scan is decoded (the decoder stops at the limit as well).
    if (countJpegScans(*bytes).value_or(0) > kMaxJpegScans) failure = ResizeFailure::TooManyScans;
    std::optional<ResizedImage> resized;
    // Skipped when the scan count has already refused the picture. The deadline is loaded anew for
    // each render, so a changed limit applies from the next request.
    if (failure == ResizeFailure::None)
        resized = resizeImage(*bytes, *width, *height, *quality, mode, &failure,
                               std::chrono::milliseconds(ctx_.limits.renderDeadlineMs.load()));
    if (failure == ResizeFailure::TooLarge)
        return storageError(422, "Image too large", "The picture has more pixels than can be resized");
    if (failure == ResizeFailure::TooManyScans)
        return storageError(422, "Unsupported image", "The picture has more than " + std::to_string(kMaxJpegScans) + " scans");
    // Unlike the other failures this one may pass with the load on the server, so the client is
    // told to try again after five seconds.
    if (failure == ResizeFailure::TooSlow) {
        HttpResponse late = storageError(503, "Render timed out", "The picture could not be resized in time");
        late.setHeader("Retry-After", "5");
        return late;
    }
    // Catches every failure not named above, such as bytes that are no picture.
    if (!resized) return storageError(415, "Unsupported image", "The object is not an image that can be resized");
    // A new response is built because the original still carries the file as its body. The type
    // comes from the resizer, as it may differ from the stored one.
    HttpResponse response;
    response.body = std::move(resized->bytes);
    response.setHeader("Content-Type", resized->contentType);
    response.setHeader("X-Content-Type-Options", "nosniff");
    // Header names are compared without regard to case. Only the cache rule is copied, since the
    // other headers describe the original file.
    for (const auto& [key, value] : original.headers)
        if (lowerAscii(key) == "cache-control") response.setHeader("Cache-Control", value);
    return response;
}

} // namespace zarid
