/*
 * Derives a memory pressure level from two kernel text files and announces it when it changes. A
 * timer drives the poll, which reads both files, has each text judged by its own parser and keeps
 * the higher of the two levels. A source that is unreadable or lacks its figures has no say. The
 * level is atomic, so it can be read from other threads while the poll replaces it.
 */
#include "platform/MemoryPressureMonitor.hpp"

#include "core/Log.hpp"
#include "core/Numbers.hpp"

#include <QFile>

#include <algorithm>
#include <string>

namespace zarid {

namespace {

std::string readSmallFile(const QString& path)
{
    QFile file(path);
    // An unreadable file yields empty text, in which the parsers find no figure. Kernels without
    // pressure-stall support take this path.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // /proc files report size 0: read what is there.
    return file.read(64 * 1024).toStdString();
}

// The number after "key=" on the line that starts with `lineStart`.
std::optional<double> pressureField(std::string_view text, std::string_view lineStart, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (line.substr(0, lineStart.size()) == lineStart) {
            const std::size_t at = line.find(key);
            // The first line with the right start decides; later lines are not searched when the
            // key is absent from it.
            if (at == std::string_view::npos) return std::nullopt;
            std::string_view value = line.substr(at + key.size());
            // From "some avg10=12.50 avg60=3.00" and the key "avg10=" this leaves "12.50". With no
            // space after it, the value runs to the end of the line.
            value = value.substr(0, value.find(' '));
            return parseDouble(value);
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// The value in kB of a "Name:   1234 kB" line.
std::optional<double> meminfoField(std::string_view text, std::string_view name)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Requiring the colon right after the name keeps a longer field name with the same
        // beginning from matching.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            return parseDouble(line.substr(0, line.find(' ')));
        }
        pos = end + 1;
    }
    return std::nullopt;
}

const char* levelName(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::Normal: return "normal";
    case MemoryPressureLevel::Warning: return "warning";
    case MemoryPressureLevel::Critical: return "critical";
    }
    return "normal";
}

} // namespace

MemoryPressureMonitor::MemoryPressureMonitor(Sources sources, int intervalMs, QObject* parent)
    : QObject(parent)
    , sources_(std::move(sources))
{
    timer_.setInterval(intervalMs);
    // The first poll comes one interval after the start, so until then the level is Normal.
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
}

MemoryPressureMonitor& MemoryPressureMonitor::shared()
{
    // Never deleted, so references to it stay valid until the process ends. The timer belongs to
    // the thread that makes the first call, and its ticks need that thread's event loop.
    static MemoryPressureMonitor* monitor = [] {
        auto* m = new MemoryPressureMonitor();
        m->start();
        return m;
    }();
    return *monitor;
}

void MemoryPressureMonitor::start() { timer_.start(); }
void MemoryPressureMonitor::stop() { timer_.stop(); }

std::optional<MemoryPressureLevel> MemoryPressureMonitor::levelFromPressure(std::string_view text)
{
    const auto some = pressureField(text, "some ", "avg10=");
    const auto full = pressureField(text, "full ", "avg10=");
    if (!some && !full) return std::nullopt;
    // One missing line counts as no stall, so the other decides alone. Some at 12 and full at 0
    // gives Warning; some at 5 and full at 10 gives Critical, as the thresholds themselves are
    // included.
    const double s = some.value_or(0), f = full.value_or(0);
    if (s >= kCriticalSomeStall || f >= kCriticalFullStall) return MemoryPressureLevel::Critical;
    if (s >= kWarningSomeStall || f >= kWarningFullStall) return MemoryPressureLevel::Warning;
    return MemoryPressureLevel::Normal;
}

std::optional<MemoryPressureLevel> MemoryPressureMonitor::levelFromMeminfo(std::string_view text)
{
    const auto total = meminfoField(text, "MemTotal");
    const auto available = meminfoField(text, "MemAvailable");
    // A total of zero would make the division below meaningless, so it counts as no figure.
    if (!total || !available || *total <= 0) return std::nullopt;
    // With 16000000 kB installed and 1200000 kB available this is 7.5, a Warning. The limits are
    // exclusive here: exactly 5 is still Warning and exactly 10 is Normal.
    const double percent = *available / *total * 100;
    if (percent < kCriticalAvailable) return MemoryPressureLevel::Critical;
    if (percent < kWarningAvailable) return MemoryPressureLevel::Warning;
    return MemoryPressureLevel::Normal;
}

MemoryPressureLevel MemoryPressureMonitor::poll()
{
    // Stalls tell of pressure the kernel already feels; little available
    // memory tells of it before reclaim starts. The higher level counts.
    const auto fromPressure = levelFromPressure(readSmallFile(sources_.pressureFile));
    const auto fromMeminfo = levelFromMeminfo(readSmallFile(sources_.meminfoFile));
    // Normal is the floor, and also the answer when neither source has a figure. Taking the
    // maximum relies on the enumerators rising with severity.
    MemoryPressureLevel next = MemoryPressureLevel::Normal;
    if (fromPressure) next = std::max(next, *fromPressure);
    if (fromMeminfo) next = std::max(next, *fromMeminfo);
    // Swapping in one step gives the level this poll replaced, so the comparison below holds even
    // if polls overlap.
    const MemoryPressureLevel previous = level_.exchange(next);
    if (previous != next) {
        log::info("MemoryPressure", std::string("Memory pressure ") + levelName(next));
        emit levelChanged(next);
    }
    return next;
}

} // namespace zarid
