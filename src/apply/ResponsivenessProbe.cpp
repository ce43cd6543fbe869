/*
 * Runs a thread that posts a numbered call to the context's thread, waits for its answer, records
 * the lag and pauses before the next. One call is outstanding at a time. The mutex, condition
 * variable and ticket numbers sit in a shared block, so a late call never touches the probe
 * itself.
 */
#include "apply/ResponsivenessProbe.hpp"

#include <QMetaObject>

#include "core/Log.hpp"

namespace zarid {

namespace {
constexpr const char* kResponsivenessProbeLog = "BatchApplyRunner";
}

// What the probe thread and the calls it posts share; the posted calls may
// run after the probe has gone.
struct ResponsivenessProbe::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::uint64_t answered = 0;
};

ResponsivenessProbe::ResponsivenessProbe(QObject* context) : context_(context) {}

ResponsivenessProbe::~ResponsivenessProbe() { stop(); }

void ResponsivenessProbe::start() {
    if (thread_.joinable()) return;
    // A fresh block per run: calls left over from a stopped run answer into the old one. The
    // longest lag and sample count carry over.
    shared_ = std::make_shared<Shared>();
    thread_ = std::thread([this] { loop(); });
}

void ResponsivenessProbe::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex, or the thread could miss the wake-up between testing the flag and
        // going to sleep.
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

std::string ResponsivenessProbe::describeLag(std::int64_t ms) {
    std::string text = "main responsiveness probe: " + std::to_string(ms) + " ms";
    if (ms > 500) return text + " (UI feels frozen)";
    if (ms > 50) return text + " (laggy)";
    return text;
}

void ResponsivenessProbe::loop() {
    const auto shared = shared_;
    std::uint64_t asked = 0;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t ticket = ++asked;
        QMetaObject::invokeMethod(
            context_,
            [shared, ticket] {
                {
                    std::lock_guard lock(shared->mutex);
                    shared->answered = std::max(shared->answered, ticket);
                }
                shared->wake.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(shared->mutex);
        // stop() may block the very thread that has to answer, so stopping must end this wait too
        // or join() would never return.
        shared->wake.wait(lock, [&] { return shared->stopping || shared->answered >= ticket; });
        if (shared->stopping) return;
        lock.unlock();

        const auto lag =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ++samples_;
        std::int64_t previous = longest_.load();
        // Raises the maximum only; a failed exchange reloads previous and the comparison is made
        // again.
        while (lag > previous && !longest_.compare_exchange_weak(previous, lag)) {
        }
        if (lag > 50) {
            log::error(kResponsivenessProbeLog, describeLag(lag));
        } else {
            log::debug(kResponsivenessProbeLog, describeLag(lag));
        }

        lock.lock();
        // The pause starts after the answer: a 600 ms round trip puts the next call about 850 ms
        // after the last.
        if (shared->wake.wait_for(lock, kInterval, [&] { return shared->stopping; })) return;
    }
}

} // namespace zarid
