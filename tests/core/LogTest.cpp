// The log sink is called from whatever thread logs: render threads and the
// GUI thread at once. A sink that collects lines into a plain container (as
// test fixtures do) must never run twice at the same time, and once it is
// replaced it must not be called again, since its owner may be gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.hpp"

using namespace zarid;

namespace {

struct SinkReset {
    ~SinkReset() { log::setSink(nullptr); }
};

} // namespace

TEST(LogSink, RunsOnOneThreadAtATimeAndKeepsEveryLine) {
    SinkReset reset;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::string> lines; // unguarded on purpose
    log::setSink([&](log::Level, std::string_view, std::string_view message) {
        if (inside.fetch_add(1) > 0) overlaps.fetch_add(1);
        lines.emplace_back(message);
        std::this_thread::yield();
        inside.fetch_sub(1);
    });
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i) log::info("Test", "thread " + std::to_string(t));
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(LogSink, AReplacedSinkIsNeverCalledAgain) {
    SinkReset reset;
    std::atomic<bool> stop{false};
    std::atomic<int> late{0};
    std::thread writer([&stop] {
        while (!stop.load()) log::info("Test", "line");
    });
    for (int round = 0; round < 200; ++round) {
        auto replaced = std::make_shared<std::atomic<bool>>(false);
        log::setSink([&late, replaced](log::Level, std::string_view, std::string_view) {
            if (replaced->load()) late.fetch_add(1);
            for (int i = 0; i < 100; ++i) std::this_thread::yield();
            if (replaced->load()) late.fetch_add(1);
        });
        std::this_thread::yield();
        log::setSink([](log::Level, std::string_view, std::string_view) {});
        // A call of the first sink still going on now counts itself late.
        *replaced = true;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(late.load(), 0);
}

TEST(LogSink, ASinkMayLogAndReplaceItselfOnItsThread) {
    SinkReset reset;
    std::vector<std::string> lines;
    log::setSink([&](log::Level, std::string_view, std::string_view message) {
        lines.emplace_back(message);
        if (message == "first") {
            log::info("Test", "nested");
            log::setSink([&](log::Level, std::string_view, std::string_view m) { lines.emplace_back("new " + std::string(m)); });
        }
    });
    log::info("Test", "first");
    log::info("Test", "second");
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "nested", "new second"}));
}
