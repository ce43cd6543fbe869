/*
 * Feeds the monitor text in the format of Linux's pressure stall and meminfo files and checks the
 * level it derives. The two parsing functions are tested on strings alone, where text without the
 * needed figures gives no level. The last test then polls a monitor over temporary files,
 * rewriting them between polls, to follow which source decides and which changes are announced.
 */
#include "platform/MemoryPressureMonitor.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarid {
namespace {

// to_string writes six decimals, so 9.9 becomes avg10=9.900000. The case values reach the parser
// through avg10, the other averages being fixed at zero.
std::string psi(double some, double full)
{
    return "some avg10=" + std::to_string(some) + " avg60=0.00 avg300=0.00 total=12\nfull avg10=" + std::to_string(full)
         + " avg60=0.00 avg300=0.00 total=3\n";
}

std::string meminfo(long total, long available)
{
    return "MemTotal:       " + std::to_string(total) + " kB\nMemFree:          100 kB\nMemAvailable:   "
         + std::to_string(available) + " kB\n";
}

TEST(MemoryPressureMonitor, LevelsFromPressureStalls)
{
    using L = MemoryPressureLevel;
    // Either figure can raise the level by itself: some at 10 or full at 2 gives Warning, some at
    // 40 or full at 10 gives Critical. The pairs 9.9/1.9 and 39/9 sit just below those steps.
    struct Case {
        double some, full;
        L level;
    } cases[] = {{0, 0, L::Normal}, {9.9, 1.9, L::Normal}, {10, 0, L::Warning}, {0, 2, L::Warning},
                 {39, 9, L::Warning}, {40, 0, L::Critical}, {0, 10, L::Critical}};
    for (const auto& c : cases) EXPECT_EQ(MemoryPressureMonitor::levelFromPressure(psi(c.some, c.full)), c.level) << c.some << "/" << c.full;
    EXPECT_FALSE(MemoryPressureMonitor::levelFromPressure(""));
    EXPECT_FALSE(MemoryPressureMonitor::levelFromPressure("garbage\n"));
}

TEST(MemoryPressureMonitor, LevelsFromAvailableMemory)
{
    using L = MemoryPressureLevel;
    EXPECT_EQ(MemoryPressureMonitor::levelFromMeminfo(meminfo(1000, 500)), L::Normal);
    // 99 of 1000 kB is 9.9 percent available and gives Warning; 49 of 1000 is 4.9 percent and
    // gives Critical.
    EXPECT_EQ(MemoryPressureMonitor::levelFromMeminfo(meminfo(1000, 99)), L::Warning);
    EXPECT_EQ(MemoryPressureMonitor::levelFromMeminfo(meminfo(1000, 49)), L::Critical);
    EXPECT_FALSE(MemoryPressureMonitor::levelFromMeminfo("MemTotal: 1000 kB\n"));
    // A total of zero leaves no share to compute, so the answer is no level, not Critical.
    EXPECT_FALSE(MemoryPressureMonitor::levelFromMeminfo(meminfo(0, 0)));
}

TEST(MemoryPressureMonitor, AnnouncesOnlyChangesAndFallsBackToMeminfo)
{
    test::TempDir dir;
    const auto pressure = dir / "pressure";
    const auto mem = dir / "meminfo";
    test::writeFile(pressure, psi(0, 0));
    test::writeFile(mem, meminfo(1000, 900));
    MemoryPressureMonitor monitor({QString::fromStdString(pressure.string()), QString::fromStdString(mem.string())});
    std::vector<MemoryPressureLevel> announced;
    // Connected without a context object, so the lambda runs directly during the emission and
    // announced is up to date when poll() returns.
    QObject::connect(&monitor, &MemoryPressureMonitor::levelChanged, [&](MemoryPressureLevel l) { announced.push_back(l); });

    EXPECT_EQ(monitor.poll(), MemoryPressureLevel::Normal);
    // The first poll finds the level the monitor already started with, so it announces nothing.
    EXPECT_TRUE(announced.empty());
    // Memory still reads 90 percent available, so the Warning can come from the pressure file
    // alone, which takes precedence while it exists.
    test::writeFile(pressure, psi(15, 0));
    monitor.poll();
    // Polling again at the same level must not announce it a second time.
    monitor.poll();
    EXPECT_EQ(announced, (std::vector<MemoryPressureLevel>{MemoryPressureLevel::Warning}));

    // No pressure file (older kernels): the available memory decides.
    std::filesystem::remove(pressure);
    test::writeFile(mem, meminfo(1000, 30));
    EXPECT_EQ(monitor.poll(), MemoryPressureLevel::Critical);
    test::writeFile(mem, meminfo(1000, 800));
    EXPECT_EQ(monitor.poll(), MemoryPressureLevel::Normal);
    EXPECT_EQ(announced, (std::vector<MemoryPressureLevel>{MemoryPressureLevel::Warning, MemoryPressureLevel::Critical,
                                                        MemoryPressureLevel::Normal}));
    EXPECT_EQ(monitor.level(), MemoryPressureLevel::Normal);
}

} // namespace
} // namespace zarid
