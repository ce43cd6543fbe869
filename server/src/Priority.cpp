#include "Priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zarid {

void lowerPriority(int id, int steps) {
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id));
    if (current == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), std::min(19, current + steps));
}

// On Linux the priority of PRIO_PROCESS with a thread's id is that thread's own.
void lowerThisThreadPriority(int steps) { lowerPriority(static_cast<int>(::gettid()), steps); }

} // namespace zarid
