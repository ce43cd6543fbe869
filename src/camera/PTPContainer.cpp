/*
 * Converts between PTP's little-endian bytes and the program's values, in both directions:
 * container headers, command parameters, property values and counted strings. Writers append to a
 * growing buffer, so the order of the calls is the layout on the wire. Readers take an offset and
 * check it against the buffer, which lets the decoders handle short input without throwing.
 */
#include "camera/PTPContainer.hpp"

#include "camera/UnicodeText.hpp"

namespace zarid {

std::optional<PTPContainer::ContainerType> PTPContainer::containerType(std::uint16_t raw) {
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<ContainerType>(raw);
}

Bytes PTPContainer::encoded() const {
    Bytes out;
    out.reserve(kHeaderSize);
    appendUInt32LE(out, length);
    appendUInt16LE(out, static_cast<std::uint16_t>(type));
    appendUInt16LE(out, code);
    appendUInt32LE(out, transactionID);
    return out;
}

Bytes PTPContainer::makeCommand(PTPOperation operation, std::span<const std::uint32_t> parameters) {
    return makeCommand(static_cast<std::uint16_t>(operation), parameters);
}

Bytes PTPContainer::makeCommand(std::uint16_t code, std::span<const std::uint32_t> parameters) {
    // The length has to be known before the parameters are appended: one parameter gives 12 + 4 =
    // 16. The transaction ID stays 0 here because PTPSession hands the real one to its transport
    // separately.
    const PTPContainer header{static_cast<std::uint32_t>(kHeaderSize + 4 * parameters.size()), ContainerType::command,
                              code, 0};
    Bytes out = header.encoded();
    out.reserve(header.length);
    for (const std::uint32_t p : parameters) appendUInt32LE(out, p);
    return out;
}

std::optional<PTPContainer> PTPContainer::decodeHeader(ByteView bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    const auto type = containerType(readUInt16LE(bytes, 4));
    if (!type) return std::nullopt;
    return PTPContainer{readUInt32LE(bytes, 0), *type, readUInt16LE(bytes, 6), readUInt32LE(bytes, 8)};
}

std::uint16_t readUInt16LE(ByteView bytes, std::size_t offset) {
    // The offset is compared first because the subtraction is unsigned and would wrap for an
    // offset past the end. With 3 bytes and offset 2 only one byte is left, so the result is 0. A
    // caller that must tell this from a stored 0 checks the size itself.
    if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readUInt32LE(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
    // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void appendUInt16LE(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendUInt32LE(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

Bytes uint16Payload(std::uint16_t value) {
    Bytes out;
    appendUInt16LE(out, value);
    return out;
}

Bytes encodePTPString(std::string_view utf8) {
    std::u16string units = unicode::toUtf16(utf8);
    if (units.size() > kPTPStringMaxUnits) {
        // 254 units plus the null unit make 255, the most the count byte can hold. If unit 254 is
        // a first surrogate, 253 units are kept.
        std::size_t keep = kPTPStringMaxUnits;
        // Never end on the first half of a surrogate pair.
        if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
        units.resize(keep);
    }
    Bytes out;
    out.reserve(1 + 2 * units.size() + 2);
    // The count includes the null unit: "C1" becomes 03 43 00 31 00 00 00, and an empty text 01 00
    // 00.
    out.push_back(static_cast<std::uint8_t>(units.size() + 1));
    for (const char16_t u : units) appendUInt16LE(out, static_cast<std::uint16_t>(u));
    appendUInt16LE(out, 0);
    return out;
}

std::string decodePTPString(ByteView bytes) {
    if (bytes.empty() || bytes[0] <= 1) return {};
    const std::size_t announced = static_cast<std::size_t>(bytes[0]) - 1;
    // Whole units behind the count byte; the division drops an odd last byte. A count of 5
    // announces 4 units, but a 6-byte buffer holds only (6 - 1) / 2 = 2, so 2 are read.
    const std::size_t available = (bytes.size() - 1) / 2;
    const std::size_t count = announced < available ? announced : available;
    std::u16string units;
    units.reserve(count);
    for (std::size_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(readUInt16LE(bytes, 1 + 2 * i)));
    return unicode::toUtf8(units);
}

} // namespace zarid
