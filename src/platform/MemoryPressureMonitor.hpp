#pragma once
// The process-wide watch on the system's memory pressure. Polls the kernel's
// pressure-stall information ("/proc/pressure/memory") and the available
// memory ("MemAvailable" of "/proc/meminfo") about once a second and reports
// normal, warning and critical, announcing only changes of level.
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <optional>
#include <string_view>

namespace zarid {

enum class MemoryPressureLevel { Normal = 0, Warning = 1, Critical = 2 };

// Where the monitor reads its figures (tests point it at their own files).
struct MemoryPressureSources {
    QString pressureFile = QStringLiteral("/proc/pressure/memory");
    QString meminfoFile = QStringLiteral("/proc/meminfo");
};

class MemoryPressureMonitor : public QObject {
    Q_OBJECT
public:
    using Sources = MemoryPressureSources;

    // Thresholds, in percent of the last 10 seconds stalled (pressure) or of
    // installed memory still available (meminfo).
    static constexpr double kWarningSomeStall = 10;
    static constexpr double kWarningFullStall = 2;
    static constexpr double kCriticalSomeStall = 40;
    static constexpr double kCriticalFullStall = 10;
    static constexpr double kWarningAvailable = 10;
    static constexpr double kCriticalAvailable = 5;

    explicit MemoryPressureMonitor(Sources sources = Sources(), int intervalMs = 1000, QObject* parent = nullptr);

    // The shared monitor, created and started on first use; ask for it first
    // on a thread with an event loop (the GUI thread).
    static MemoryPressureMonitor& shared();

    void start();
    void stop();
    MemoryPressureLevel level() const { return level_.load(); }

    // Reads both sources now, updates the level and announces a change.
    MemoryPressureLevel poll();

    // The level the text of each source stands for; none when it holds no
    // usable figure.
    static std::optional<MemoryPressureLevel> levelFromPressure(std::string_view text);
    static std::optional<MemoryPressureLevel> levelFromMeminfo(std::string_view text);

signals:
    void levelChanged(zarid::MemoryPressureLevel level);

private:
    Sources sources_;
    QTimer timer_;
    std::atomic<MemoryPressureLevel> level_{MemoryPressureLevel::Normal};
};

} // namespace zarid
