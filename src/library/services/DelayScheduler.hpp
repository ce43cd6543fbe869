#pragma once
// Runs a callback once after a delay on the main thread, cancellably. The
// Qt implementation uses single-shot timers; tests inject a manual clock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QObject>

class QTimer;

namespace zarid {

class DelayScheduler {
public:
    using Token = std::uint64_t; // 0 is never a scheduled item

    virtual ~DelayScheduler() = default;
    virtual Token schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Cancelling an item that ran or was cancelled does nothing.
    virtual void cancel(Token token) = 0;
};

class QtDelayScheduler final : public QObject, public DelayScheduler {
    Q_OBJECT
public:
    explicit QtDelayScheduler(QObject* parent = nullptr);
    ~QtDelayScheduler() override;

    Token schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancel(Token token) override;

private:
    Token next_ = 0;
    std::unordered_map<Token, QTimer*> timers_;
};

} // namespace zarid
