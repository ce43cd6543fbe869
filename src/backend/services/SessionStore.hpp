#pragma once
// Where the signed-in session and the pending password-reset verifier are
// kept between runs: the Secret Service through QtKeychain. Tests use the
// in-memory store. Every call answers through a future; callers continue on
// their own thread with a context object (`then(this, ...)`).
#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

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
// every read finds nothing. The keyring jobs run in order on a thread of
// their own, with its own event loop, so a read at start-up is answered while
// the GUI thread is still loading the window.
class KeychainSessionStore : public SessionStore {
public:
    KeychainSessionStore();
    // Lets the jobs already asked for (a session being written) finish first.
    ~KeychainSessionStore() override;

    QFuture<std::optional<QByteArray>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QByteArray& value) override;
    QFuture<void> remove(const QString& key) override;

private:
    // Runs the job's set-up on the keyring thread, after every job asked for before it.
    void post(std::function<void()> job);
    void jobDone();
    void warnUnavailable(const QString& reason);
    bool warned_ = false; // touched on the keyring thread only
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on thread_
    std::atomic<int> pending_{0};
};

} // namespace zarid
