#pragma once
// Memory for big pixel buffers, straight from the system: fresh anonymous
// pages read as zero without a fill pass and are advised for huge pages, so
// a new picture costs no pass over its memory and its first touch (by the
// passes that write it, often on every core) takes a fault per 2 MiB
// instead of per 4 KiB. Small buffers belong on the heap.
//
// Buffers given back go to a small process-wide pool (at most 64 buffers,
// 1.5 GiB: the float copies and pictures of three whole-picture writes of a
// batch, or the bands, rows and glow copies of eight files written a band
// at a time, several each), from which buffers whose contents need not start zeroed are taken
// again: on this kind of virtual machine fresh pages cost about 1–5 ms per
// MB, which otherwise dominates a render or a batch of written files. A
// buffer given back to a full pool takes the place of smaller ones.
#include <cstddef>

namespace zarid::PixelMemory {

// How many buffers the pool keeps at most.
inline constexpr std::size_t kPoolBlocks = 64;

// Buffers from this size on are worth a mapping of their own.
inline constexpr std::size_t kMapFrom = std::size_t(1) << 20;

// The length of the mapping that holds `bytes`.
std::size_t mappedLength(std::size_t bytes);

// Zeroed memory of at least `bytes`, starting on a huge page; throws
// std::bad_alloc when refused.
void* map(std::size_t bytes);
// How much of a buffer its user writes. A picture writes all of it; an
// encoder's room for output of unknown size only its start. Only the pages
// written stay resident, so a buffer that once held a picture is never handed
// out as such room (it would keep a whole picture's memory for a fraction of
// it), while a picture may take any buffer.
enum class Use { whole, part };
// Memory of at least `bytes` whose contents are unspecified: a pooled
// buffer that holds it without wasting more than half of it, else a fresh
// mapping. A fresh mapping for a picture replaces the pooled picture buffers
// a little too small for it (those of a slightly smaller photo), which would
// otherwise sit beside it unused. Throws std::bad_alloc when refused.
void* take(std::size_t bytes, Use use = Use::whole);
// Gives back a buffer of `map` or `take`: into the pool while it has room
// or smaller pooled buffers can make room (they go to the system, smallest
// first), else to the system.
void release(void* data) noexcept;
// Frees the pooled buffers; answers the bytes given back.
std::size_t trimPool();
// Bytes held by pooled buffers.
std::size_t pooledBytes();

} // namespace zarid::PixelMemory
