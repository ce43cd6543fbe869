/*
 * Serves big buffers from mmap and keeps released ones for reuse. A request looks for a fitting
 * pooled buffer and otherwise maps new pages; a release pools the buffer, pushing out smaller ones
 * where needed, or unmaps it. One map keyed by address records buffers in use and pooled ones
 * alike, which is how a release learns the length from the pointer alone. The map, the pool and
 * its byte count share one mutex, and buffers leaving the pool are unmapped after it is unlocked.
 */
#include "editor/PixelMemory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace zarid::PixelMemory {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr std::size_t kPoolBytes = std::size_t(3) << 29; // 1.5 GiB

std::size_t pageSize() {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

struct Mapping {
    std::size_t length; // of the mapping
    bool whole;         // whether a user ever wrote all of it
};

struct Block {
    void* data;
    Mapping mapping;
};

// Every live mapping (a pooled buffer may be longer than its user asked
// for), and the pooled ones.
struct State {
    std::mutex mutex;
    std::unordered_map<void*, Mapping> mappings;
    std::vector<Block> pool;
    // Sum of the lengths in `pool`; every change to the pool must adjust it under the same lock.
    std::size_t pooled = 0;
};

State& state() {
    static State* s = new State; // outlives every static image
    return *s;
}

void* mapFresh(std::size_t length, bool whole) {
    // A huge page more than needed, then the ends cut off, so that the
    // mapping starts on a huge page.
    const std::size_t spare = length + kHugePage;
    void* base = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    // Rounds up to the next 2 MiB boundary: a base at 3 MiB gives 4 MiB, so 1 MiB is cut off in
    // front and the remaining 1 MiB of the spare behind.
    const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(base, aligned - start);
    const std::uintptr_t end = start + spare;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Only a hint: the result is ignored because the mapping works with ordinary pages too.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    void* data = reinterpret_cast<void*>(aligned);
    // Recording the mapping can itself run out of memory; the pages are then unmapped, since no
    // one would hold their address.
    try {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.mappings.emplace(data, Mapping{length, whole});
    } catch (...) {
        munmap(data, length);
        throw std::bad_alloc();
    }
    return data;
}

} // namespace

// Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
std::size_t mappedLength(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

// Bypasses the pool, whose buffers still hold old contents, because callers rely on zeroed memory.
void* map(std::size_t bytes) { return mapFresh(mappedLength(bytes), true); }

void* take(std::size_t bytes, Use use) {
    const std::size_t length = mappedLength(bytes);
    const bool whole = use == Use::whole;
    std::vector<Block> replaced;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto best = s.pool.end();
        for (auto it = s.pool.begin(); it != s.pool.end(); ++it) {
            const std::size_t l = it->mapping.length;
            // Best fit: for 10 MiB, the smallest pooled buffer of 10 to 20 MiB wins.
            if (l >= length && l <= 2 * length && (whole || !it->mapping.whole) &&
                (best == s.pool.end() || l < best->mapping.length))
                best = it;
        }
        if (best != s.pool.end()) {
            void* data = best->data;
            s.pooled -= best->mapping.length;
            s.pool.erase(best);
            // The mark is never cleared, so from now on this buffer is passed over for partial
            // use.
            if (whole) s.mappings[data].whole = true;
            return data;
        }
        if (whole) {
            // Reserved up front so that push_back cannot throw halfway through the erase below.
            replaced.reserve(s.pool.size());
            // Pictures of at least three quarters of this size that it does
            // not fit go: the new buffer serves their sizes too.
            std::erase_if(s.pool, [&](const Block& b) {
                // For a new 40 MiB picture this drops pooled pictures from 30 MiB up to just under
                // 40 MiB.
                const bool near = b.mapping.whole && b.mapping.length < length && b.mapping.length >= length / 4 * 3;
                if (near) {
                    replaced.push_back(b);
                    s.pooled -= b.mapping.length;
                    s.mappings.erase(b.data);
                }
                return near;
            });
        }
    }
    // Their map entries are gone before the addresses are freed. Otherwise the system could hand
    // an address out again while a stale entry still held it, and emplace would keep the old
    // length.
    for (const Block& b : replaced) munmap(b.data, b.mapping.length);
    return mapFresh(length, whole);
}

void release(void* data) noexcept {
    if (!data) return;
    State& s = state();
    std::size_t length = 0;
    std::vector<Block> evicted;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.mappings.find(data);
        if (it == s.mappings.end()) return;
        length = it->second.length;
        // Room is made by giving smaller pooled buffers back, smallest first:
        // the bigger a buffer, the more its fresh pages would cost again.
        const auto fits = [&] { return s.pool.size() < kPoolBlocks && s.pooled + length <= kPoolBytes; };
        // Checks whether evicting all strictly smaller buffers would be enough before touching
        // any, so none is given up in vain. Buffers of equal size are not displaced.
        std::size_t smaller = 0, count = 0;
        for (const Block& b : s.pool)
            if (b.mapping.length < length) smaller += b.mapping.length, ++count;
        const bool room = length <= kPoolBytes && s.pooled - smaller + length <= kPoolBytes &&
                          s.pool.size() - count < kPoolBlocks;
        if (room) {
            try {
                // Both reservations precede any change, so a failed allocation leaves the pool as
                // it was and the buffer goes to the system.
                evicted.reserve(s.pool.size());
                s.pool.reserve(s.pool.size() + 1);
                // Largest first, so the smallest sits at the back, where pop_back removes it.
                std::sort(s.pool.begin(), s.pool.end(),
                          [](const Block& a, const Block& b) { return a.mapping.length > b.mapping.length; });
                while (!fits()) {
                    evicted.push_back(s.pool.back());
                    s.pooled -= s.pool.back().mapping.length;
                    s.mappings.erase(s.pool.back().data);
                    s.pool.pop_back();
                }
                // `it` is still valid: erasing other entries of an unordered_map leaves it alone.
                s.pool.push_back({data, it->second});
                s.pooled += length;
            } catch (...) {
                s.mappings.erase(it);
                evicted.push_back({data, Mapping{length, true}});
            }
        } else {
            s.mappings.erase(it);
            evicted.push_back({data, Mapping{length, true}});
        }
    }
    for (const Block& b : evicted) munmap(b.data, b.mapping.length);
}

std::size_t trimPool() {
    State& s = state();
    std::vector<Block> blocks;
    {
        std::lock_guard lock(s.mutex);
        // Emptying the pool under the lock means no concurrent take can pick a buffer about to be
        // unmapped.
        blocks.swap(s.pool);
        s.pooled = 0;
        for (const Block& b : blocks) s.mappings.erase(b.data);
    }
    std::size_t bytes = 0;
    for (const Block& b : blocks) {
        bytes += b.mapping.length;
        munmap(b.data, b.mapping.length);
    }
    return bytes;
}

std::size_t pooledBytes() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.pooled;
}

} // namespace zarid::PixelMemory
