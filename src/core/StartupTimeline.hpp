#pragma once
// The start-up timeline: each phase of a launch (the window, the session, the
// folder scan, the first thumbnails…) is marked once, at debug level in
// "com.zarid.Startup", with the time since the process was executed. Enable it
// with QT_LOGGING_RULES=com.zarid.Startup.debug=true to see where a launch
// spends its time.
#include <string_view>

namespace zarid::startup {

// Milliseconds from the process's exec (the kernel's start time of the
// process, 10 ms resolution) to now. The origin is read once, on first use.
double millisecondsSinceExec();

// Logs "<phase> at <ms> ms" the first time this phase is marked in the
// process; later marks of the same phase do nothing. Safe from any thread.
void mark(std::string_view phase);
// The same with a time taken earlier (before the log could show it).
void mark(std::string_view phase, double atMilliseconds);

} // namespace zarid::startup
