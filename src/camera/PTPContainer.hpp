#pragma once
// The bytes of PTP: the 12-byte little-endian container header, the two
// operations Zarid sends to a camera, little-endian readers for received data
// and the counted UTF-16 string in which slot names travel.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarid {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class PTPOperation : std::uint16_t {
    getDevicePropValue = 0x1015,
    setDevicePropValue = 0x1016,
};

struct PTPContainer {
    enum class ContainerType : std::uint16_t { command = 1, data = 2, response = 3, event = 4 };

    static constexpr std::size_t kHeaderSize = 12;

    std::uint32_t length = 0; // the whole container, header included
    ContainerType type = ContainerType::command;
    std::uint16_t code = 0; // operation code in a command, response code in a response
    std::uint32_t transactionID = 0;

    bool operator==(const PTPContainer&) const = default;

    // Nothing for any raw value but 1 to 4.
    static std::optional<ContainerType> containerType(std::uint16_t raw);

    // The 12 header bytes.
    Bytes encoded() const;

    // Header (length 12 + 4 × parameters, type command, transaction ID 0)
    // followed by the parameters, each four bytes low byte first.
    static Bytes makeCommand(PTPOperation operation, std::span<const std::uint32_t> parameters);
    static Bytes makeCommand(std::uint16_t code, std::span<const std::uint32_t> parameters);

    // The header of the first 12 bytes; nothing when there are fewer or the
    // type field is not 1 to 4. Length and transaction ID are not checked.
    static std::optional<PTPContainer> decodeHeader(ByteView bytes);
};

// Little-endian values at `offset`; 0 when the buffer is too short.
std::uint16_t readUInt16LE(ByteView bytes, std::size_t offset);
std::uint32_t readUInt32LE(ByteView bytes, std::size_t offset);

void appendUInt16LE(Bytes& out, std::uint16_t value);
void appendUInt32LE(Bytes& out, std::uint32_t value);
// The two bytes of a 16-bit property value, low byte first.
Bytes uint16Payload(std::uint16_t value);

// The longest text a PTP string carries, in UTF-16 units.
inline constexpr std::size_t kPTPStringMaxUnits = 254;

// Count byte (units + 1), the UTF-16 units low byte first, and a null unit.
// A longer text is cut at 254 units on a whole character; ill-formed UTF-8
// becomes U+FFFD.
Bytes encodePTPString(std::string_view utf8);
// The text of a PTP string: up to count − 1 units, fewer when the buffer ends
// early; a null unit stays in the text, a lone surrogate becomes U+FFFD.
// Never fails.
std::string decodePTPString(ByteView bytes);

} // namespace zarid
