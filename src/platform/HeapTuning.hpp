#pragma once
// How the process's heap gives memory back to the system (glibc malloc).
//
// Decoding a photo's thumbnail reads the whole file (megabytes) and decodes
// it at a reduced scale (a megabyte or more) on pool threads, while the
// pictures kept are small. By default glibc raises its mmap threshold to
// the largest block freed so far (up to 32 MB) and its trim threshold to
// twice that, so after the first few photos those buffers come from the
// threads' arenas and the arenas keep their freed tops: hundreds of MB of
// freed memory stay resident after scrolling through a large folder.
namespace zarid::platform::heap {

// Fixes the thresholds (blocks of 256 KB and more get their own mapping,
// unmapped when freed; arena tops above 1 MB go back). Call once at start,
// before threads allocate.
void tuneForLargeBuffers();

// Gives freed heap pages and idle scratch blocks (core/ScratchMemory) back to
// the system (malloc_trim). It walks every arena under its lock: call it off
// the GUI thread, after a burst of work.
void returnFreedMemory();

} // namespace zarid::platform::heap
