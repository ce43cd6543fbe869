#pragma once
// Where the signed-in session and the pending password-reset verifier are
// kept between runs: the Secret Service through QtKeychain. Tests use the
// in-memory store. Every call answers on the caller's thread through a future.
#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace zarid {

class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QFuture<std::optional<QByteArray>> read(const QString& key) = 0;
    virtual QFuture<void> write(const QString& key, const QByteArray& value) = 0;
    virtual QFuture<void> remove(const QString& key) = 0;
};

class InMemorySessionStore : public SessionStore {
public:
    QFuture<std::optional<QByteArray>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QByteArray& value) override;
    QFuture<void> remove(const QString& key) override;

    // What is stored, for tests.
    std::optional<QByteArray> peek(const QString& key) const;
    bool isEmpty() const;

private:
    mutable QMutex mutex_;
    QHash<QString, QByteArray> values_;
};

// The Secret Service under the service name "dev.pruvo.zarid". There is no
// insecure fallback: without a keyring nothing is stored (one warning) and
// every read finds nothing.
class KeychainSessionStore : public SessionStore {
public:
    QFuture<std::optional<QByteArray>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QByteArray& value) override;
    QFuture<void> remove(const QString& key) override;

private:
    void warnUnavailable(const QString& reason);
    bool warned_ = false;
};

} // namespace zarid
