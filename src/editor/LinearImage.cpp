#include "editor/LinearImage.hpp"

#include "editor/PixelMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zarid {

namespace {
using PixelMemory::kMapFrom; // smaller buffers come from the heap

// Mapped buffers given back by finished renders, kept for the next ones. At
// most four, and 1 GiB in all: enough for the two buffers of a full-size
// render, or of two previews, to be reused.
struct PooledBlock {
    void* data;
    std::size_t bytes; // what it was mapped for
};
constexpr std::size_t kPoolBlocks = 12;
constexpr std::size_t kPoolBytes = std::size_t(1) << 30;
std::mutex poolMutex;
std::vector<PooledBlock> pool;

std::size_t usableBytes(const PooledBlock& b) { return PixelMemory::mappedLength(b.bytes); }

// A pooled block that holds `bytes` without wasting more than half of it.
bool takeFromPool(std::size_t bytes, PooledBlock& out) {
    std::lock_guard lock(poolMutex);
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it)
        if (usableBytes(*it) >= bytes && usableBytes(*it) <= 2 * bytes &&
            (best == pool.end() || usableBytes(*it) < usableBytes(*best)))
            best = it;
    if (best == pool.end()) return false;
    out = *best;
    pool.erase(best);
    return true;
}

bool giveToPool(const PooledBlock& block) {
    std::lock_guard lock(poolMutex);
    std::size_t total = usableBytes(block);
    for (const auto& b : pool) total += usableBytes(b);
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
    for (const auto& b : blocks) PixelMemory::unmap(b.data, b.bytes);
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
            mapping_ = block.data;
            mappingBytes_ = block.bytes;
            data_ = static_cast<float*>(block.data);
            return;
        }
        // Fresh pages read as zero.
        mapping_ = PixelMemory::map(bytes);
        mappingBytes_ = bytes;
        data_ = static_cast<float*>(mapping_);
    } else {
        data_ = new float[floatCount()]();
    }
}

void LinearImage::release() {
    if (mapping_) {
        if (!giveToPool({mapping_, mappingBytes_})) PixelMemory::unmap(mapping_, mappingBytes_);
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
