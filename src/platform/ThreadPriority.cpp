#include "platform/ThreadPriority.hpp"

#include <cerrno>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zarid::platform::thread {

#if defined(__linux__)
namespace {
// On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id.
id_t threadId() { return static_cast<id_t>(::syscall(SYS_gettid)); }
} // namespace

void lowerToBackground() { ::setpriority(PRIO_PROCESS, threadId(), kBackgroundNice); }

void runAsUtility() {
    // sched_setscheduler acts on the thread with the given id; the nice value
    // stays what it is (a normal thread's, as the pool's threads are made).
    const sched_param param{};
    ::sched_setscheduler(static_cast<pid_t>(threadId()), SCHED_BATCH, &param);
}

bool isBatchThread() { return ::sched_getscheduler(static_cast<pid_t>(threadId())) == SCHED_BATCH; }

int currentNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, threadId());
    return errno == 0 ? nice : 0;
}
#else
void lowerToBackground() {}
void runAsUtility() {}
bool isBatchThread() { return false; }
int currentNice() { return 0; }
#endif

} // namespace zarid::platform::thread
