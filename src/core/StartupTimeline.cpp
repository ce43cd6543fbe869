#include "core/StartupTimeline.hpp"

#include "core/Log.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <ctime>
#include <unistd.h>

namespace zarid::startup {

namespace {

using Clock = std::chrono::steady_clock;

// How long the process had already run when this is first called: now on the
// boot clock less the start time the kernel gives in /proc/self/stat (field
// 22, clock ticks since boot). Zero when that cannot be read.
double alreadyRunMilliseconds() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold spaces: count from its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return 0;
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    const double startMs = static_cast<double>(startTicks) * 1000.0 / static_cast<double>(ticksPerSecond);
    return nowMs > startMs ? nowMs - startMs : 0;
}

struct Origin {
    Clock::time_point firstUse = Clock::now();
    double runBefore = alreadyRunMilliseconds();
};

const Origin& origin() {
    static const Origin o;
    return o;
}

} // namespace

double millisecondsSinceExec() {
    const Origin& o = origin();
    return o.runBefore + std::chrono::duration<double, std::milli>(Clock::now() - o.firstUse).count();
}

void mark(std::string_view phase) { mark(phase, millisecondsSinceExec()); }

void mark(std::string_view phase, double ms) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> marked;
    {
        std::lock_guard lock(mutex);
        if (marked.count(phase)) return;
        marked.emplace(phase);
    }
    char when[32];
    std::snprintf(when, sizeof when, " at %.0f ms", ms);
    log::debug("Startup", std::string(phase) + when);
}

} // namespace zarid::startup
