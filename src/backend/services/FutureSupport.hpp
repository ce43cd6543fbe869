#pragma once
// Small helpers for the futures the backend services answer with.
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>

namespace zarid {

template <typename T>
QFuture<T> readyFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> readyFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template <typename T, typename E>
QFuture<T> failedFuture(const E& error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

// A promise that can be copied into callbacks.
template <typename T>
using SharedPromise = std::shared_ptr<QPromise<T>>;

template <typename T>
SharedPromise<T> makePromise() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

template <typename T, typename V>
void resolve(const SharedPromise<T>& p, V&& value) {
    p->addResult(std::forward<V>(value));
    p->finish();
}

inline void resolve(const SharedPromise<void>& p) { p->finish(); }

template <typename T>
void reject(const SharedPromise<T>& p, std::exception_ptr error) {
    p->setException(error);
    p->finish();
}

} // namespace zarid
