#pragma once
// Shared steps of the services' backend calls: the session guard, JSON
// bodies, decoding off the GUI thread, the refusal mapping and the storage
// requests.
#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/BackendError.hpp"
#include "backend/RecipeRepositoryError.hpp"
#include "backend/services/AuthClient.hpp"
#include "backend/services/BackendClient.hpp"
#include "core/Json.hpp"

namespace zarid::backendcalls {

// The current session, or the given error when nobody is signed in (or the
// session cannot be had).
template <typename E>
QFuture<AuthSession> requireSession(BackendClient& client, E error) {
    return client.auth().session().onFailed([error]() -> AuthSession { throw error; });
}

// The current session, or nothing.
QFuture<std::optional<AuthSession>> optionalSession(BackendClient& client);

inline QByteArray body(const nlohmann::ordered_json& j) { return QByteArray::fromStdString(j.dump()); }
inline QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }

// Runs `decode` on the answer off the GUI thread; json::DecodeError becomes
// BackendError(decoding).
template <typename T>
QFuture<T> decodeAsync(QFuture<QByteArray> answer, std::function<T(const QByteArray&)> decode) {
    return answer.then(QtFuture::Launch::Async, [decode](const QByteArray& bytes) {
        try {
            return decode(bytes);
        } catch (const json::DecodeError& e) {
            throw BackendError::decoding(e.what());
        } catch (const nlohmann::json::exception& e) {
            throw BackendError::decoding(e.what());
        }
    });
}

// Replaces a backend error that one of the steps maps with its repository error.
template <typename T>
QFuture<T> mapRefusals(QFuture<T> future, std::vector<RefusalMapping> steps) {
    return future.onFailed([steps](const BackendError& error) -> T {
        for (RefusalMapping step : steps)
            if (auto mapped = mapBackendRefusal(error, step)) throw *mapped;
        throw error;
    });
}

// Storage: one listing page, an upload (no overwrite) and a removal.
QFuture<QByteArray> storageList(BackendClient& client, const QString& token, const QString& bucket, const QString& prefix,
                                const QString& search, int limit, int offset);
QFuture<void> storageUpload(BackendClient& client, const QString& token, const QString& bucket, const QString& path,
                            const QByteArray& jpeg, const QByteArray& cacheControl);
QFuture<void> storageRemove(BackendClient& client, const QString& token, const QString& bucket,
                            const std::vector<std::string>& paths);
// The names of a listing answer; throws json::DecodeError.
std::vector<std::string> listedNames(const QByteArray& answer);

// Whether bytes are what our encoders make: a JPEG of at most 10 MiB.
bool isUploadableJpeg(const QByteArray& bytes);
// A file or object name of our own making: no path separators, no dot names.
bool isPlainObjectName(const std::string& name);

} // namespace zarid::backendcalls
