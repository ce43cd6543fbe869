#pragma once
// The recipe store's way of waiting for a backend answer: the outcome of a
// future, handed to a callback on the GUI thread while its context lives.
#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace zarid::store {

// The value of a finished future, or the error that ended it.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr exception;
    std::string error;
};
template <>
struct Outcome<void> {
    bool ok = false;
    std::exception_ptr exception;
    std::string error;
};

inline std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Calls `handler` with the outcome on the thread that ended the future,
// also when it failed or was cancelled.
template <typename T, typename F>
void onSettled(QFuture<T> future, F handler) {
    future
        .then([handler](QFuture<T> done) mutable {
            Outcome<T> outcome;
            try {
                if constexpr (std::is_void_v<T>) {
                    done.waitForFinished();
                    outcome.ok = true;
                } else {
                    // result(), not takeResult(): taking resets the shared state while
                    // the promise may still be alive.
                    outcome.value.emplace(done.result());
                }
            } catch (...) {
                outcome.exception = std::current_exception();
                outcome.error = describe(outcome.exception);
            }
            handler(std::move(outcome));
        })
        .onCanceled([handler]() mutable {
            Outcome<T> outcome;
            outcome.error = "cancelled";
            handler(std::move(outcome));
        });
}

// Calls `handler` with the outcome on the GUI thread, also when the future
// failed or was cancelled; never once the context is gone.
template <typename T, typename F>
void whenDone(QFuture<T> future, QObject* context, F handler) {
    QPointer<QObject> guard(context);
    onSettled(std::move(future), [guard, handler](Outcome<T> outcome) mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, handler, outcome = std::move(outcome)]() mutable {
                if (guard) handler(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

} // namespace zarid::store
