#pragma once
// Large scratch buffers reused from one job to the next: a photo file read
// whole to be decoded, its picture decoded at a reduced scale before it is
// fitted. Blocks are mappings of their own, kept while work goes on and
// unmapped once it has settled (`releaseIdle`).
//
// Why a pool: the heap is tuned to give buffers this large back to the
// system as soon as they are freed (so memory read while scrolling a large
// folder does not stay resident), and every fresh page then has to be
// faulted in and zeroed again. On a virtual machine that cost a third of a
// cold thumbnail's decode; a block taken from the pool is already there.
#include <cstddef>
#include <cstdint>

namespace zarid::scratch {

// A block of at least the size asked for, its contents undefined. It goes
// back to the pool when destroyed.
class Buffer {
public:
    Buffer() = default;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; } // as asked
    explicit operator bool() const { return data_ != nullptr; }

private:
    friend Buffer take(std::size_t bytes);
    void giveBack();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A block of `bytes` from the pool, or newly mapped; none when the system
// refuses the memory (or `bytes` is 0).
Buffer take(std::size_t bytes);

// Unmaps every block not in use; answers the bytes given back.
std::size_t releaseIdle();

// Bytes held by blocks not in use.
std::size_t idleBytes();

} // namespace zarid::scratch
