#pragma once
// Measures how long the GUI thread takes to answer while a batch runs: every
// 250 ms a thread of its own posts an empty call to the GUI thread and times
// the round trip. Up to 50 ms is logged at debug level, more as laggy, more
// than 500 ms as frozen. Start and stop on the GUI thread.
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zarid {

class ResponsivenessProbe {
public:
    static constexpr std::chrono::milliseconds kInterval{250};

    // `context` is an object living on the GUI thread.
    explicit ResponsivenessProbe(QObject* context);
    ~ResponsivenessProbe();
    ResponsivenessProbe(const ResponsivenessProbe&) = delete;
    ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

    void start();
    // Ends the thread; a round trip still waiting is abandoned.
    void stop();

    std::int64_t longestLagMs() const { return longest_.load(); }
    std::int64_t sampleCount() const { return samples_.load(); }

    // The log line of one lag: "main responsiveness probe: N ms", with
    // " (laggy)" from 51 ms and " (UI feels frozen)" from 501 ms.
    static std::string describeLag(std::int64_t ms);

private:
    struct Shared;
    void loop();

    QObject* context_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::atomic<std::int64_t> longest_{0};
    std::atomic<std::int64_t> samples_{0};
};

} // namespace zarid
