/*
 * Helpers around the backend client for storage requests, along with checks on names and bytes
 * that involve no network. The request helpers take the token from the caller, which can get it
 * through optionalSession(), and return futures.
 */
#include "backend/services/BackendCalls.hpp"

#include <QUrl>

#include "backend/UrlParts.hpp"

namespace zarid::backendcalls {

// Any failure becomes an empty value, a failed refresh as well as a missing session, so callers
// cannot tell the two apart.
QFuture<std::optional<AuthSession>> optionalSession(BackendClient& client) {
    return client.auth()
        .session()
        .then([](const AuthSession& s) { return std::optional<AuthSession>(s); })
        .onFailed([] { return std::optional<AuthSession>(); });
}

QFuture<QByteArray> storageList(BackendClient& client, const QString& token, const QString& bucket, const QString& prefix,
                                const QString& search, int limit, int offset) {
    // The ordered type writes the keys in the order they are set; search is left out when empty.
    nlohmann::ordered_json j;
    j["prefix"] = prefix.toStdString();
    j["limit"] = limit;
    j["offset"] = offset;
    j["sortBy"] = {{"column", "name"}, {"order", "asc"}};
    if (!search.isEmpty()) j["search"] = search.toStdString();
    return client.call("POST", "/storage/v1/object/list/" + QString::fromLatin1(QUrl::toPercentEncoding(bucket)), body(j),
                       token);
}

QFuture<void> storageUpload(BackendClient& client, const QString& token, const QString& bucket, const QString& path,
                            const QByteArray& jpeg, const QByteArray& cacheControl) {
    // The bucket is encoded as one segment, so a slash in it becomes %2F, while the path goes
    // through its own encoder.
    const QString target = "/storage/v1/object/" + QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + "/" +
                           QString::fromStdString(percentEncodePath(path.toStdString()));
    return client
        .call("POST", target, jpeg, token,
              {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=" + cacheControl}, {"x-upsert", "false"}})
        .then([](const QByteArray&) {});
}

QFuture<void> storageRemove(BackendClient& client, const QString& token, const QString& bucket,
                            const std::vector<std::string>& paths) {
    // The paths travel in the JSON body, so they are not percent-encoded.
    nlohmann::json j{{"prefixes", paths}};
    return client.call("DELETE", "/storage/v1/object/" + QString::fromLatin1(QUrl::toPercentEncoding(bucket)), body(j), token)
        .then([](const QByteArray&) {});
}

std::vector<std::string> listedNames(const QByteArray& answer) {
    const auto array = json::parse(answer.toStdString());
    if (!array.is_array()) throw json::DecodeError("Expected a list of objects.");
    std::vector<std::string> names;
    for (const auto& entry : array) names.push_back(json::requireString(entry, "name"));
    return names;
}

// Looks at the size and the first three bytes only and does not decode the picture. The size test
// comes first so that the indexing stays in range; exactly 10485760 bytes still passes. The casts
// matter because a signed char would never equal 0xFF.
bool isUploadableJpeg(const QByteArray& bytes) {
    return bytes.size() >= 3 && bytes.size() <= 10 * 1024 * 1024 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool isPlainObjectName(const std::string& name) {
    // The limit counts bytes, not characters: 128 two-byte letters make 256 and are refused.
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // With a signed char, bytes from 0x80 up would be negative and rejected as control characters;
    // unsigned lets UTF-8 names through.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace zarid::backendcalls
