#pragma once
// Scheduling priority of background work: strangers' heavy requests and the
// realtime row checks run below the threads that answer requests, and so do
// their database processes, so sign-in and the sockets win a core first.

namespace zarid {

// How many nice levels below the request threads background work runs.
inline constexpr int kBackgroundNiceness = 10;

// The realtime feed's row checks and their database processes run a little
// below the request threads, not at the background level: their work is
// bounded (one change per account at a time, checked in batches), and a
// bystander's change must not wait for a core for seconds when the machine
// is busy (at ten levels down, with a few busy processes per core, a
// statement's round trip took tens of ms).
inline constexpr int kRealtimeNiceness = 3;

// Runs process or thread `id` `steps` nice levels below where it runs now
// (at most 19). Lasting: without privileges it cannot come back up.
void lowerPriority(int id, int steps);

// The same for the calling thread, meant for threads that only ever do
// background work.
void lowerThisThreadPriority(int steps);

} // namespace zarid
