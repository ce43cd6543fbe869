/*
 * Gives each callback its own precise single-shot timer, filed under a rising token in a map that
 * holds an entry just as long as the callback is still due.
 */
#include "library/services/DelayScheduler.hpp"

#include <QTimer>

namespace zarid {

QtDelayScheduler::QtDelayScheduler(QObject* parent) : QObject(parent) {}

QtDelayScheduler::~QtDelayScheduler() {
    for (auto& [token, timer] : timers_) delete timer;
}

DelayScheduler::Token QtDelayScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    const Token token = ++next_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, token, work = std::move(work)] {
        auto it = timers_.find(token);
        if (it == timers_.end()) return;
        // The timer is emitting right now, so its deletion is deferred. The entry goes before
        // work() runs, so the callback may schedule again or cancel its own token.
        it->second->deleteLater();
        timers_.erase(it);
        work();
    });
    timers_.emplace(token, timer);
    timer->start(delay);
    return token;
}

void QtDelayScheduler::cancel(Token token) {
    auto it = timers_.find(token);
    if (it == timers_.end()) return;
    // Never the timer whose timeout is running: that one left the map first.
    delete it->second;
    timers_.erase(it);
}

} // namespace zarid
