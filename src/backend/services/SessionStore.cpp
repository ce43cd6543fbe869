/*
 * Implements the two session stores: a hash guarded by a mutex, and the system keyring through
 * QtKeychain. The in-memory store answers with futures that are already finished. The keyring
 * store queues each request onto its own thread, where a QtKeychain job runs and its finished
 * handler completes the promise. A counter of pending requests ties the two ends together: post()
 * raises it, jobDone() lowers it, and the destructor waits on it before stopping the thread.
 */
#include "backend/services/SessionStore.hpp"

#include <QDeadlineTimer>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

#include <qt6keychain/keychain.h>

#include <memory>

#include "core/Log.hpp"

namespace zarid {

namespace {

// Entries are filed under this name, so changing it would make sessions saved earlier impossible
// to find.
constexpr const char* kService = "dev.pruvo.zarid";
constexpr const char* kSessionStoreCategory = "Keychain";

// The future is finished before it is returned, so a caller can take the result without waiting.
template <typename T>
QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

QFuture<void> readyVoid() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Errors that count as a missing keyring when reading. A key that simply is not stored is not
// among them, so a first run without a session logs nothing.
bool noKeyring(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented || error == QKeychain::OtherError;
}

} // namespace

QFuture<std::optional<QByteArray>> InMemorySessionStore::read(const QString& key) {
    QMutexLocker lock(&mutex_);
    const auto it = values_.constFind(key);
    return ready<std::optional<QByteArray>>(it == values_.cend() ? std::nullopt : std::optional<QByteArray>(*it));
}

QFuture<void> InMemorySessionStore::write(const QString& key, const QByteArray& value) {
    QMutexLocker lock(&mutex_);
    values_.insert(key, value);
    return readyVoid();
}

QFuture<void> InMemorySessionStore::remove(const QString& key) {
    QMutexLocker lock(&mutex_);
    values_.remove(key);
    return readyVoid();
}

std::optional<QByteArray> InMemorySessionStore::peek(const QString& key) const {
    QMutexLocker lock(&mutex_);
    const auto it = values_.constFind(key);
    return it == values_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

bool InMemorySessionStore::isEmpty() const {
    QMutexLocker lock(&mutex_);
    return values_.isEmpty();
}

// Only the first reason is logged; later calls return at once.
void KeychainSessionStore::warnUnavailable(const QString& reason) {
    if (warned_) return;
    warned_ = true;
    log::warning(kSessionStoreCategory, "No keyring is available (" + reason.toStdString() +
                                "): the sign-in is not kept between runs. Start a Secret Service such as gnome-keyring.");
}

// The context object is what carries jobs to the thread: calls queued on it run in that thread's
// event loop. It has no parent, because an object with a parent cannot be moved to another thread,
// and it is deleted when the thread finishes.
KeychainSessionStore::KeychainSessionStore() : thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("Keyring"));
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

KeychainSessionStore::~KeychainSessionStore() {
    // One deadline of 3000 ms covers both waits: if the pending jobs take 1000 ms, about 2000 ms
    // remain for the thread to end. The event loop must keep running until the count reaches zero,
    // since the jobs finish through it; hence quit() comes after the loop.
    const QDeadlineTimer deadline(3000);
    while (pending_.load() > 0 && !deadline.hasExpired()) QThread::msleep(5);
    thread_->quit();
    // Destroying a QThread that is still running aborts the program, so on a timeout the pointer
    // is released instead of deleted.
    if (!thread_->wait(deadline)) {
        // A keyring that does not answer: leave its thread to the process's end.
        log::warning(kSessionStoreCategory, "The keyring did not answer before the end; a change may not be kept.");
        (void)thread_.release();
    }
}

void KeychainSessionStore::post(std::function<void()> job) {
    // Counted before queuing, so the destructor also sees a job that has not started yet.
    ++pending_;
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

void KeychainSessionStore::jobDone() { --pending_; }

QFuture<std::optional<QByteArray>> KeychainSessionStore::read(const QString& key) {
    // Shared because QPromise can only be moved, while std::function needs a callable that can be
    // copied.
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    post([this, promise, key] {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [this, promise](QKeychain::Job* j) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (read->error() == QKeychain::NoError) {
                promise->addResult(std::optional<QByteArray>(read->binaryData()));
            } else {
                // A failed read answers with an empty optional, just as a missing key does; the
                // future itself does not fail.
                if (noKeyring(read->error())) warnUnavailable(read->errorString());
                promise->addResult(std::optional<QByteArray>());
            }
            promise->finish();
            jobDone();
        });
        job->start();
    });
    return promise->future();
}

QFuture<void> KeychainSessionStore::write(const QString& key, const QByteArray& value) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    post([this, promise, key, value] {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setBinaryData(value);
        QObject::connect(job, &QKeychain::Job::finished, [this, promise](QKeychain::Job* j) {
            // An error is logged but the future still finishes normally, so the caller cannot tell
            // from it that nothing was stored.
            if (j->error() != QKeychain::NoError) warnUnavailable(j->errorString());
            promise->finish();
            jobDone();
        });
        job->start();
    });
    return promise->future();
}

QFuture<void> KeychainSessionStore::remove(const QString& key) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    post([this, promise, key] {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(key);
        // The result is not looked at, so removing a key that is not stored finishes like any
        // other removal.
        QObject::connect(job, &QKeychain::Job::finished, [this, promise](QKeychain::Job*) {
            promise->finish();
            jobDone();
        });
        job->start();
    });
    return promise->future();
}

} // namespace zarid
