#include "platform/ThreadPriority.hpp"

#include <cerrno>

#if defined(__linux__)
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

int currentNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, threadId());
    return errno == 0 ? nice : 0;
}
#else
void lowerToBackground() {}
int currentNice() { return 0; }
#endif

} // namespace zarid::platform::thread
