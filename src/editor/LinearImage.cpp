#include "editor/LinearImage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zarid {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kMapFrom = std::size_t(1) << 20; // smaller buffers come from the heap

// Mapped buffers given back by finished renders, kept for the next ones. At
// most four, and 1 GiB in all: enough for the two buffers of a full-size
// render, or of two previews, to be reused.
struct PooledBlock {
    void* base;
    std::size_t length;
};
constexpr std::size_t kPoolBlocks = 12;
constexpr std::size_t kPoolBytes = std::size_t(1) << 30;
std::mutex poolMutex;
std::vector<PooledBlock> pool;

std::size_t usableBytes(const PooledBlock& b) { return b.length - kHugePage; }

// A pooled block that holds `bytes` without wasting more than half of it.
bool takeFromPool(std::size_t bytes, PooledBlock& out) {
    std::lock_guard lock(poolMutex);
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it)
        if (usableBytes(*it) >= bytes && usableBytes(*it) <= 2 * bytes &&
            (best == pool.end() || it->length < best->length))
            best = it;
    if (best == pool.end()) return false;
    out = *best;
    pool.erase(best);
    return true;
}

bool giveToPool(const PooledBlock& block) {
    std::lock_guard lock(poolMutex);
    std::size_t total = block.length;
    for (const auto& b : pool) total += b.length;
    if (pool.size() >= kPoolBlocks || total > kPoolBytes) return false;
    pool.push_back(block);
    return true;
}

} // namespace

LinearImage::LinearImage(int width, int height) { allocate(width, height, false); }

LinearImage LinearImage::uninitialized(int width, int height) {
    LinearImage image;
    image.allocate(width, height, true);
    return image;
}

void LinearImage::trimPool() {
    std::vector<PooledBlock> blocks;
    {
        std::lock_guard lock(poolMutex);
        blocks.swap(pool);
    }
    for (const auto& b : blocks) munmap(b.base, b.length);
}

LinearImage::~LinearImage() { release(); }

void LinearImage::allocate(int width, int height, bool pooled) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const std::size_t bytes = floatCount() * sizeof(float);
    if (bytes == 0) {
        width_ = height_ = 0;
        return;
    }
    if (bytes >= kMapFrom) {
        PooledBlock block;
        if (pooled && takeFromPool(bytes, block)) {
            mapping_ = block.base;
            mappingBytes_ = block.length;
            data_ = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(block.base) + kHugePage - 1) &
                                             ~(kHugePage - 1));
            return;
        }
        // Fresh anonymous pages read as zero; align to a huge page so the
        // kernel can back the buffer with them.
        const std::size_t length = bytes + kHugePage;
        void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        auto aligned = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
        mapping_ = base;
        mappingBytes_ = length;
        data_ = reinterpret_cast<float*>(aligned);
    } else {
        data_ = new float[floatCount()]();
    }
}

void LinearImage::release() {
    if (mapping_) {
        if (!giveToPool({mapping_, mappingBytes_})) munmap(mapping_, mappingBytes_);
    }
    else
        delete[] data_;
    mapping_ = nullptr;
    mappingBytes_ = 0;
    data_ = nullptr;
    width_ = height_ = 0;
}

LinearImage::LinearImage(const LinearImage& other) {
    allocate(other.width_, other.height_, true);
    if (data_) std::memcpy(data_, other.data_, floatCount() * sizeof(float));
}

LinearImage& LinearImage::operator=(const LinearImage& other) {
    if (this != &other) {
        LinearImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LinearImage::LinearImage(LinearImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      data_(std::exchange(other.data_, nullptr)), mapping_(std::exchange(other.mapping_, nullptr)),
      mappingBytes_(std::exchange(other.mappingBytes_, 0)) {}

LinearImage& LinearImage::operator=(LinearImage&& other) noexcept {
    if (this != &other) {
        release();
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        data_ = std::exchange(other.data_, nullptr);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingBytes_ = std::exchange(other.mappingBytes_, 0);
    }
    return *this;
}

void LinearImage::resizeLike(const LinearImage& other) {
    if (width_ == other.width_ && height_ == other.height_) return;
    release();
    allocate(other.width_, other.height_, true);
}

bool LinearImage::operator==(const LinearImage& other) const {
    return width_ == other.width_ && height_ == other.height_ &&
           (floatCount() == 0 || std::memcmp(data_, other.data_, floatCount() * sizeof(float)) == 0);
}

} // namespace zarid
