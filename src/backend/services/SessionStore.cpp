#include "backend/services/SessionStore.hpp"

#include <QPromise>
#include <QtConcurrent>

#include <qt6keychain/keychain.h>

#include <memory>

#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kService = "dev.pruvo.zarid";
constexpr const char* kCategory = "Keychain";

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

void KeychainSessionStore::warnUnavailable(const QString& reason) {
    if (warned_) return;
    warned_ = true;
    log::warning(kCategory, "No keyring is available (" + reason.toStdString() +
                                "): the sign-in is not kept between runs. Start a Secret Service such as gnome-keyring.");
}

QFuture<std::optional<QByteArray>> KeychainSessionStore::read(const QString& key) {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [this, promise](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError) {
            promise->addResult(std::optional<QByteArray>(read->binaryData()));
        } else {
            if (noKeyring(read->error())) warnUnavailable(read->errorString());
            promise->addResult(std::optional<QByteArray>());
        }
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSessionStore::write(const QString& key, const QByteArray& value) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setBinaryData(value);
    QObject::connect(job, &QKeychain::Job::finished, [this, promise](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError) warnUnavailable(j->errorString());
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSessionStore::remove(const QString& key) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job*) { promise->finish(); });
    job->start();
    return promise->future();
}

} // namespace zarid
