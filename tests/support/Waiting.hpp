#pragma once
// Waiting in a test while the event loop runs. Every wait has a bound, and a
// wait that runs out is a failure reported at the line that waited (which
// names the condition), so a hang shows as a failed test with a message, not
// as a program killed at its time limit.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zarid::test {

// The bound of a wait for what must happen. A wait ends as soon as its
// condition holds, so a generous bound costs nothing when all is well, and a
// loaded machine with few cores is still given time.
inline constexpr int kWaitMs = 30000;

inline std::string waitPlace(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line());
}

// Runs the event loop until `done` holds. After `timeoutMs` in vain the
// test fails at the caller's line and false is returned.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs,
                      std::source_location where = std::source_location::current()) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= timeoutMs) {
            if (done()) return true;
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "waited " << timeoutMs << " ms for the condition of this line; it never held";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms`, for what must not happen meanwhile.
inline void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// A future that did not finish within its wait: thrown by awaitResult so
// that the test ends at once (the failure is already reported).
struct WaitTimedOut : std::runtime_error {
    explicit WaitTimedOut(const std::source_location& where)
        : std::runtime_error("the future awaited at " + waitPlace(where) + " did not finish") {}
};

// The future's value (or its exception), with the event loop running while
// it is awaited; never blocks past the bound.
template <typename T>
T awaitResult(QFuture<T> future, int timeoutMs = kWaitMs, std::source_location where = std::source_location::current()) {
    if (!spinUntil([&] { return future.isFinished(); }, timeoutMs, where)) throw WaitTimedOut(where);
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

} // namespace zarid::test
