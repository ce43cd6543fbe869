#pragma once
// Hands the memory-pressure levels of the process-wide monitor to any number
// of listeners, each reading its own stream. The observer decides nothing:
// every notification reaches every registered listener once, in order, and
// nothing is remembered (a listener registered after a notification gets
// nothing until the next). Destroying the observer ends every stream after
// the levels it still buffers. GUI thread only.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "apply/BatchConcurrency.hpp"

namespace zarid {

class MemoryPressureMonitor;

class MemoryPressureObserver;

// One listener's levels: unbounded, read with next().
class MemoryPressureStream : public QObject {
    Q_OBJECT
public:
    using Level = BatchConcurrency::PressureLevel;

    // Takes the oldest buffered level; false when none is waiting.
    bool next(Level& level);
    // The observer went away and every buffered level has been read.
    bool isFinished() const { return ended_ && buffer_.empty(); }
    // Stops listening: the registration is removed.
    void cancel();

signals:
    // A level arrived, or the stream ended.
    void ready();

private:
    friend class MemoryPressureObserver;
    explicit MemoryPressureStream(MemoryPressureObserver* observer);
    void push(Level level);
    void end();

    QPointer<MemoryPressureObserver> observer_;
    std::deque<Level> buffer_;
    bool ended_ = false;
};

class MemoryPressureObserver : public QObject {
    Q_OBJECT
public:
    using Level = BatchConcurrency::PressureLevel;
    using Stream = MemoryPressureStream;

    // The pressure events of one notification.
    enum Flag : unsigned { normalFlag = 1, warningFlag = 2, criticalFlag = 4 };

    // Follows the monitor's level changes (the shared monitor when none is given).
    explicit MemoryPressureObserver(MemoryPressureMonitor* monitor = nullptr, QObject* parent = nullptr);
    ~MemoryPressureObserver() override;

    // A new listener. The caller owns the stream; it receives the levels of
    // the notifications that come after this call.
    std::unique_ptr<Stream> levels();

    // critical beats warning beats normal.
    static Level levelFromFlags(unsigned flags);

    // One notification: its level goes to every registered listener.
    void notify(unsigned flags);

    std::size_t listenerCount() const { return streams_.size(); }

private:
    friend class MemoryPressureStream;
    void unregister(Stream* stream);
    std::vector<Stream*> streams_;
};

} // namespace zarid
