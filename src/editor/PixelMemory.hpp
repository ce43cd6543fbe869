#pragma once
// Memory for big pixel buffers, straight from the system: fresh anonymous
// pages read as zero without a fill pass and are advised for huge pages, so
// a new picture costs no pass over its memory and its first touch (by the
// passes that write it, often on every core) takes a fault per 2 MiB
// instead of per 4 KiB. Small buffers belong on the heap.
#include <cstddef>

namespace zarid::PixelMemory {

// Buffers from this size on are worth a mapping of their own.
inline constexpr std::size_t kMapFrom = std::size_t(1) << 20;

// The length of the mapping that holds `bytes`.
std::size_t mappedLength(std::size_t bytes);

// Zeroed memory of mappedLength(bytes), starting on a huge page; throws
// std::bad_alloc when refused.
void* map(std::size_t bytes);
// Gives back a mapping of `map(bytes)`.
void unmap(void* data, std::size_t bytes) noexcept;

} // namespace zarid::PixelMemory
