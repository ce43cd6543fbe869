/*
 * Turns each level change of the monitor into a flag, the flag into a level, and queues that level
 * on every registered stream. The observer holds plain pointers while callers own the streams, so
 * a registration must go when its stream is cancelled or destroyed. Handlers of ready() run inside
 * these calls and may change the list, hence the copies.
 */
#include "apply/MemoryPressureObserver.hpp"

#include <algorithm>

#include "platform/MemoryPressureMonitor.hpp"

namespace zarid {

MemoryPressureStream::MemoryPressureStream(MemoryPressureObserver* observer) : observer_(observer) {}

bool MemoryPressureStream::next(Level& level) {
    if (buffer_.empty()) return false;
    level = buffer_.front();
    buffer_.pop_front();
    return true;
}

// Levels already buffered stay readable afterwards, and ready() is not emitted, unlike in end().
void MemoryPressureStream::cancel() {
    if (observer_) observer_->unregister(this);
    observer_ = nullptr;
    ended_ = true;
}

void MemoryPressureStream::push(Level level) {
    buffer_.push_back(level);
    emit ready();
}

void MemoryPressureStream::end() {
    // Cleared before ready() goes out, so a handler that calls cancel() no longer reaches the
    // observer being destroyed.
    observer_ = nullptr;
    ended_ = true;
    emit ready();
}

MemoryPressureObserver::MemoryPressureObserver(MemoryPressureMonitor* monitor, QObject* parent) : QObject(parent) {
    MemoryPressureMonitor* source = monitor ? monitor : &MemoryPressureMonitor::shared();
    connect(source, &MemoryPressureMonitor::levelChanged, this, [this](MemoryPressureLevel level) {
        switch (level) {
        case MemoryPressureLevel::Normal: notify(normalFlag); break;
        case MemoryPressureLevel::Warning: notify(warningFlag); break;
        case MemoryPressureLevel::Critical: notify(criticalFlag); break;
        }
    });
}

MemoryPressureObserver::~MemoryPressureObserver() {
    // Detach first: a stream's ready handler may cancel it or drop it.
    const auto streams = std::exchange(streams_, {});
    for (Stream* stream : streams) stream->end();
}

std::unique_ptr<MemoryPressureStream> MemoryPressureObserver::levels() {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<MemoryPressureStream> stream(new MemoryPressureStream(this));
    streams_.push_back(stream.get());
    // A stream dropped without cancel() leaves no dangling registration.
    connect(stream.get(), &QObject::destroyed, this, [this, raw = stream.get()] { unregister(raw); });
    return stream;
}

// Flags may be combined: 6 (warning and critical) gives critical, and 0 gives normal.
MemoryPressureObserver::Level MemoryPressureObserver::levelFromFlags(unsigned flags) {
    if (flags & criticalFlag) return Level::critical;
    if (flags & warningFlag) return Level::warning;
    return Level::normal;
}

void MemoryPressureObserver::notify(unsigned flags) {
    const Level level = levelFromFlags(flags);
    // A copy: a listener may cancel itself while it is told.
    const auto streams = streams_;
    // Each pointer is looked up in the live list first, so a stream that an earlier listener
    // cancelled or dropped is skipped, not touched.
    for (Stream* stream : streams)
        if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end()) stream->push(level);
}

void MemoryPressureObserver::unregister(Stream* stream) {
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

} // namespace zarid
