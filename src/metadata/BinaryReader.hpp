#pragma once
// A byte buffer with bounds-checked reads for the maker-note parsers. Every
// offset counts from the first byte; a read yields nothing when the offset is
// negative or any byte it needs lies at or beyond the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarid {

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::span<const std::uint8_t> data() const { return data_; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }

    // True when `length` bytes starting at `offset` lie inside the buffer.
    bool has(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }

    std::optional<std::uint8_t> readUInt8(std::int64_t offset) const {
        if (!has(offset, 1)) return std::nullopt;
        return at(offset);
    }
    std::optional<std::uint16_t> readUInt16LE(std::int64_t offset) const {
        if (!has(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(at(offset) | (at(offset + 1) << 8));
    }
    std::optional<std::uint16_t> readUInt16BE(std::int64_t offset) const {
        if (!has(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>((at(offset) << 8) | at(offset + 1));
    }
    std::optional<std::uint32_t> readUInt32LE(std::int64_t offset) const {
        if (!has(offset, 4)) return std::nullopt;
        return static_cast<std::uint32_t>(at(offset)) | (static_cast<std::uint32_t>(at(offset + 1)) << 8) |
               (static_cast<std::uint32_t>(at(offset + 2)) << 16) | (static_cast<std::uint32_t>(at(offset + 3)) << 24);
    }
    std::optional<std::uint32_t> readUInt32BE(std::int64_t offset) const {
        if (!has(offset, 4)) return std::nullopt;
        return (static_cast<std::uint32_t>(at(offset)) << 24) | (static_cast<std::uint32_t>(at(offset + 1)) << 16) |
               (static_cast<std::uint32_t>(at(offset + 2)) << 8) | static_cast<std::uint32_t>(at(offset + 3));
    }
    // `length` bytes as ASCII text; nothing also when a byte is 0x80 or above.
    std::optional<std::string> readASCII(std::int64_t offset, std::int64_t length) const {
        if (!has(offset, length)) return std::nullopt;
        std::string out;
        out.reserve(static_cast<std::size_t>(length));
        for (std::int64_t i = 0; i < length; ++i) {
            std::uint8_t b = at(offset + i);
            if (b >= 0x80) return std::nullopt;
            out.push_back(static_cast<char>(b));
        }
        return out;
    }
    // True when the bytes at `offset` are exactly `text` (a cheaper readASCII
    // for fixed ASCII signatures).
    bool matches(std::int64_t offset, std::string_view text) const {
        if (!has(offset, static_cast<std::int64_t>(text.size()))) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (at(offset + static_cast<std::int64_t>(i)) != static_cast<std::uint8_t>(text[i])) return false;
        return true;
    }

private:
    std::uint8_t at(std::int64_t offset) const { return data_[static_cast<std::size_t>(offset)]; }
    std::span<const std::uint8_t> data_;
};

} // namespace zarid
