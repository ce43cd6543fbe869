#pragma once
// Logging for every area, Qt-free. Categories are named "com.zarid.<Category>".
// File paths and user data go through `priv`, which masks them unless the
// environment sets ZARID_LOG_PRIVATE=1. The application routes messages into
// Qt's logging categories (see platform/QtLogSink); tests and tools get stderr.
#include <functional>
#include <string>
#include <string_view>

namespace zarid::log {

enum class Level { Debug, Info, Warning, Error };

std::string categoryName(std::string_view category); // "com.zarid." + category

bool privateValuesShown();
// The value itself when private values are shown, else "<private>".
std::string priv(std::string_view value);

using Sink = std::function<void(Level, std::string_view category, std::string_view message)>;
// Replaces the sink (nullptr restores the default stderr sink). The sink is
// called from any thread that logs, but by one at a time; setSink waits for a
// call in progress, so the old sink is never called once it returns.
void setSink(Sink sink);

void write(Level level, std::string_view category, std::string_view message);
inline void debug(std::string_view category, std::string_view message) { write(Level::Debug, category, message); }
inline void info(std::string_view category, std::string_view message) { write(Level::Info, category, message); }
inline void warning(std::string_view category, std::string_view message) { write(Level::Warning, category, message); }
inline void error(std::string_view category, std::string_view message) { write(Level::Error, category, message); }

} // namespace zarid::log
