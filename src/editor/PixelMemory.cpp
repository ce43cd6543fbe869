#include "editor/PixelMemory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace zarid::PixelMemory {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

std::size_t pageSize() {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}
} // namespace

std::size_t mappedLength(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

void* map(std::size_t bytes) {
    // A huge page more than needed, then the ends cut off, so that the
    // mapping starts on a huge page.
    const std::size_t length = mappedLength(bytes);
    const std::size_t spare = length + kHugePage;
    void* base = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(base, aligned - start);
    const std::uintptr_t end = start + spare;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* data, std::size_t bytes) noexcept {
    if (data) munmap(data, mappedLength(bytes));
}

} // namespace zarid::PixelMemory
