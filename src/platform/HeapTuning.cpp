/*
 * Pins glibc's malloc thresholds and trims the heap on request; without glibc only the scratch
 * blocks are released.
 */
#include "platform/HeapTuning.hpp"

#include "core/ScratchMemory.hpp"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarid::platform::heap {

void tuneForLargeBuffers() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

void returnFreedMemory() {
    // Goes first, so heap memory it frees can be trimmed too.
    scratch::releaseIdle();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace zarid::platform::heap
