#include "core/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zarid::log {

namespace {

// Held while the sink is replaced and while it runs: a sink is called by one
// thread at a time, and once setSink returns the old one is never called
// again (its owner may go right after). Recursive, so a sink that itself logs
// on its thread does not stop.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex m;
    return m;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

bool debugEnabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("ZARID_LOG_DEBUG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

const char* levelName(Level level) {
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "";
}

} // namespace

std::string categoryName(std::string_view category) { return "com.zarid." + std::string(category); }

bool privateValuesShown() {
    const char* v = std::getenv("ZARID_LOG_PRIVATE");
    return v && std::strcmp(v, "1") == 0;
}

std::string priv(std::string_view value) { return privateValuesShown() ? std::string(value) : "<private>"; }

void setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

void write(Level level, std::string_view category, std::string_view message) {
    {
        std::lock_guard lock(sinkMutex());
        if (const Sink& sink = currentSink()) {
            // A copy: the sink may replace itself while it runs.
            const Sink call = sink;
            call(level, category, message);
            return;
        }
    }
    if (level == Level::Debug && !debugEnabled()) return;
    const std::string name = categoryName(category);
    std::fprintf(stderr, "%s [%s] %.*s\n", name.c_str(), levelName(level), static_cast<int>(message.size()),
                 message.data());
}

} // namespace zarid::log
