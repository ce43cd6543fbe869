#include "core/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zarid::log {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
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
    Sink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(level, category, message);
        return;
    }
    if (level == Level::Debug && !debugEnabled()) return;
    const std::string name = categoryName(category);
    std::fprintf(stderr, "%s [%s] %.*s\n", name.c_str(), levelName(level), static_cast<int>(message.size()),
                 message.data());
}

} // namespace zarid::log
