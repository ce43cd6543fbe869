#pragma once
// The scheduling priority of the calling thread. Work the user does not wait
// for (a folder's thumbnail prefetch, disk maintenance) runs on threads that
// give the processor up to everything else: the window's rendering, the
// thumbnails on screen, other programs.
namespace zarid::platform::thread {

// The nice value background threads take (the lowest priority there is).
inline constexpr int kBackgroundNice = 19;

// Lowers the calling thread (not the process) to kBackgroundNice. A thread
// cannot raise itself back without privileges: call it only on threads that
// do nothing but background work. Does nothing where unsupported.
void lowerToBackground();

// Work the user started and waits for without watching each step (a batch
// apply's renders): the calling thread keeps a normal thread's share of the
// processor against other programs' jobs, but as a batch thread (SCHED_BATCH
// on Linux) it never preempts a thread that wakes up, so the window's thread
// runs at once when it has something to do. The thread keeps its nice value.
// Does nothing where unsupported.
void runAsUtility();

// The calling thread's nice value (0 for a normal thread).
int currentNice();

// Whether the calling thread runs as a batch thread (see runAsUtility).
bool isBatchThread();

} // namespace zarid::platform::thread
