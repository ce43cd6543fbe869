#pragma once
// Every log line written while it lives, as "<category>: <message>", for the
// recipe tests that check what was logged.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Log.hpp"

namespace zarid::test {

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        log::setSink([this](log::Level, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex);
            lines.push_back(std::string(category) + ": " + std::string(message));
        });
    }
    ~LogCapture() { log::setSink(nullptr); }
    int count(std::string_view part) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

} // namespace zarid::test
