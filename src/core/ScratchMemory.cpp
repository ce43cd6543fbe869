#include "core/ScratchMemory.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace zarid::scratch {

namespace {

// Blocks are mapped in whole mebibytes, so files of nearly the same size
// share them.
constexpr std::size_t kGranule = std::size_t(1) << 20;
// At most this many blocks and bytes wait unused; beyond, a block given back
// is unmapped. Enough for a screen of decodes (four files of 10 MB and their
// scaled pixels at once); a larger preview's blocks go back to the system.
constexpr std::size_t kMaxIdleBlocks = 16;
constexpr std::size_t kMaxIdleBytes = std::size_t(64) << 20;

struct Block {
    std::uint8_t* data;
    std::size_t capacity;
};

struct Pool {
    std::mutex mutex;
    std::vector<Block> idle;
    std::size_t idleBytes = 0;
};

Pool& pool() {
    static Pool* p = new Pool; // outlives every static buffer
    return *p;
}

void unmap(const Block& b) { ::munmap(b.data, b.capacity); }

} // namespace

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        giveBack();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

Buffer::~Buffer() { giveBack(); }

void Buffer::giveBack() {
    if (!data_) return;
    const Block block{data_, capacity_};
    data_ = nullptr;
    size_ = capacity_ = 0;
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        if (p.idle.size() < kMaxIdleBlocks && p.idleBytes + block.capacity <= kMaxIdleBytes) {
            p.idle.push_back(block);
            p.idleBytes += block.capacity;
            return;
        }
    }
    unmap(block);
}

Buffer take(std::size_t bytes) {
    Buffer out;
    if (bytes == 0) return out;
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        // The smallest idle block that holds it.
        auto best = p.idle.end();
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it)
            if (it->capacity >= bytes && (best == p.idle.end() || it->capacity < best->capacity)) best = it;
        if (best != p.idle.end()) {
            out.data_ = best->data;
            out.capacity_ = best->capacity;
            out.size_ = bytes;
            p.idleBytes -= best->capacity;
            p.idle.erase(best);
            return out;
        }
    }
    if (bytes > SIZE_MAX - kGranule) return out;
    const std::size_t capacity = (bytes + kGranule - 1) / kGranule * kGranule;
    // Populated at once: one call instead of a fault per page.
    void* address = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) return out;
    out.data_ = static_cast<std::uint8_t*>(address);
    out.capacity_ = capacity;
    out.size_ = bytes;
    return out;
}

std::size_t releaseIdle() {
    std::vector<Block> blocks;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        blocks.swap(p.idle);
        p.idleBytes = 0;
    }
    std::size_t bytes = 0;
    for (const Block& b : blocks) {
        bytes += b.capacity;
        unmap(b);
    }
    return bytes;
}

std::size_t idleBytes() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.idleBytes;
}

} // namespace zarid::scratch
