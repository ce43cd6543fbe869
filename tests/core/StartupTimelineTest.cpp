// The start-up marks: each phase logged once, at debug level in "Startup",
// with a time from exec that only grows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.hpp"
#include "core/StartupTimeline.hpp"

using namespace zarid;

TEST(StartupTimeline, EachPhaseIsLoggedOnceWithItsTimeSinceExec) {
    struct Line {
        log::Level level;
        std::string category, message;
    };
    std::vector<Line> lines;
    log::setSink([&](log::Level level, std::string_view category, std::string_view message) {
        lines.push_back({level, std::string(category), std::string(message)});
    });
    const double before = startup::millisecondsSinceExec();
    EXPECT_GT(before, 0.0); // the process ran before this line
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    startup::mark("test phase one");
    startup::mark("test phase one"); // a second mark of a phase says nothing
    startup::mark("test phase two", 12.4);
    log::setSink(nullptr);

    ASSERT_EQ(lines.size(), 2u);
    for (const Line& l : lines) {
        EXPECT_EQ(l.level, log::Level::Debug);
        EXPECT_EQ(l.category, "Startup");
    }
    EXPECT_EQ(lines[1].message, "test phase two at 12 ms");
    // "test phase one at N ms", N at least 20 ms after `before`.
    const std::string prefix = "test phase one at ";
    ASSERT_EQ(lines[0].message.rfind(prefix, 0), 0u) << lines[0].message;
    const double at = std::stod(lines[0].message.substr(prefix.size()));
    EXPECT_GE(at, before + 19);
    EXPECT_LT(at, before + 60'000);
}
