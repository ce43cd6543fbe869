/*
 * Runs one PTP transaction at a time over a pair of bulk endpoints. transact stamps and writes the
 * command, follows it with a data container if there is one, then loops over readContainer until
 * the response with the current transaction ID arrives. A bad transfer status goes through fail,
 * which throws, so the code after each check can count on a finished transfer. Incoming containers
 * share buffer_, so a payload has to be copied out before the next read.
 */
#include "camera/PtpTransport.hpp"

#include <algorithm>

#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kPtpTransportCategory = "PTPSession";
// Stale answers skipped in one transaction before the stream counts as garbled.
constexpr int kMaxDroppedContainers = 8;

// Least significant byte first: 0x01020304 is stored as 04 03 02 01. The bytes must already exist,
// since nothing here grows the buffer.
void putUInt32LE(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

} // namespace

// The buffer keeps its full 64 KiB for good, because its size is both the capacity offered to each
// read and the mark by which readContainer recognises a full one.
PtpTransport::PtpTransport(UsbPtpLink& link, std::chrono::milliseconds timeout)
    : link_(link), timeout_(timeout), buffer_(kMaxContainer) {}

// Does not return: ok and failed leave the switch and end in the generic failure at the bottom. An
// unplugged camera is reported with the error the caller supplied, so each caller decides how that
// case reads.
void PtpTransport::fail(UsbStatus status, UsbEndpoint endpoint, const PTPSessionError& disconnectedError) {
    switch (status) {
    case UsbStatus::ok: break;
    case UsbStatus::timedOut: throw PTPSessionError::framework(PTPLinkText::timedOut);
    case UsbStatus::stalled:
        // Clear the halt so the next transaction finds the endpoint usable.
        link_.clearHalt(endpoint);
        throw PTPSessionError::framework(PTPLinkText::stalled);
    case UsbStatus::noDevice: throw disconnectedError;
    case UsbStatus::access: throw PTPSessionError::framework(PTPLinkText::access);
    case UsbStatus::busy: throw PTPSessionError::framework(PTPLinkText::busy);
    case UsbStatus::noInterface: throw PTPSessionError::cannotOpenSession();
    case UsbStatus::failed: break;
    }
    throw PTPSessionError::framework(PTPLinkText::failed);
}

void PtpTransport::writeContainer(ByteView bytes, const PTPSessionError& disconnectedError) {
    const UsbTransfer sent = link_.write(bytes, timeout_);
    ++transfers_;
    if (sent.status != UsbStatus::ok) fail(sent.status, UsbEndpoint::bulkOut, disconnectedError);
    // A short write counts as a failure even with status ok, because the camera would hold fewer
    // bytes than the container's header announces.
    if (sent.bytes != bytes.size()) fail(UsbStatus::failed, UsbEndpoint::bulkOut, disconnectedError);
    const std::size_t packet = link_.packetSize();
    // With 512-byte packets, a container of 1024 bytes needs the extra empty packet, while one of
    // 1030 ends by itself with a short packet of 6. The test for 0 keeps the modulo from dividing
    // by zero.
    if (packet > 0 && !bytes.empty() && bytes.size() % packet == 0) {
        // A transfer of whole packets ends only with a zero-length packet.
        const UsbTransfer zlp = link_.write({}, timeout_);
        ++zlps_;
        if (zlp.status != UsbStatus::ok) fail(zlp.status, UsbEndpoint::bulkOut, disconnectedError);
    }
}

std::size_t PtpTransport::readContainer(const PTPSessionError& disconnectedError) {
    UsbTransfer got = link_.read(buffer_, timeout_);
    ++transfers_;
    if (got.status != UsbStatus::ok) fail(got.status, UsbEndpoint::bulkIn, disconnectedError);
    // One empty transfer is skipped. A second one leaves 0 bytes and is rejected by the header
    // size check below.
    if (got.bytes == 0) {
        // A zero-length packet left over from an earlier container.
        ++zlps_;
        got = link_.read(buffer_, timeout_);
        ++transfers_;
        if (got.status != UsbStatus::ok) fail(got.status, UsbEndpoint::bulkIn, disconnectedError);
    }
    // Bounds the reported count by the buffer, so that later indexing stays inside it.
    const std::size_t received = std::min(got.bytes, buffer_.size());
    if (received < PTPContainer::kHeaderSize) throw PTPSessionError::malformedResponse();
    const std::uint32_t length = readUInt32LE(buffer_, 0);
    // Announced sizes outside 12 … 64 KiB are never allocated or waited for,
    // and a transfer that ended before the announced length is not topped up.
    if (length < PTPContainer::kHeaderSize || length > kMaxContainer || received != length)
        throw PTPSessionError::malformedResponse();
    const std::size_t packet = link_.packetSize();
    // Needed just for a container that fills the buffer, such as 65536 bytes in 128 packets of
    // 512. For a smaller one of whole packets, the empty packet itself ends the first read.
    if (received == buffer_.size() && packet > 0 && received % packet == 0) {
        // The buffer ended the transfer, so the closing zero-length packet is still pending.
        Bytes scratch(packet);
        const UsbTransfer zlp = link_.read(scratch, timeout_);
        ++zlps_;
        if (zlp.status != UsbStatus::ok) fail(zlp.status, UsbEndpoint::bulkIn, disconnectedError);
        if (zlp.bytes != 0) throw PTPSessionError::malformedResponse();
    }
    return received;
}

CommandResult PtpTransport::transact(Bytes command, std::optional<ByteView> outData, std::uint32_t transactionID,
                                     const PTPSessionError& disconnectedError) {
    // Guarantees that the operation code at bytes 6 and 7 and the transaction ID at bytes 8 to 11
    // exist.
    if (command.size() < PTPContainer::kHeaderSize) throw PTPSessionError::malformedResponse();
    putUInt32LE(command, 8, transactionID);
    const std::uint16_t operation = readUInt16LE(command, 6);
    writeContainer(command, disconnectedError);
    if (outData) {
        // The data container repeats the command's operation code and transaction ID, and its
        // length includes the header: a payload of 4 bytes announces 16.
        const PTPContainer header{static_cast<std::uint32_t>(PTPContainer::kHeaderSize + outData->size()),
                                  PTPContainer::ContainerType::data, operation, transactionID};
        Bytes data = header.encoded();
        data.insert(data.end(), outData->begin(), outData->end());
        writeContainer(data, disconnectedError);
    }

    CommandResult result;
    int dropped = 0;
    for (;;) {
        const std::size_t length = readContainer(disconnectedError);
        const auto header = PTPContainer::decodeHeader(ByteView(buffer_.data(), length));
        if (!header) throw PTPSessionError::malformedResponse();
        if (header->transactionID != transactionID || header->type == PTPContainer::ContainerType::event) {
            log::debug(kPtpTransportCategory, "Dropped a late or unrelated container (transaction " +
                                      std::to_string(header->transactionID) + ")");
            // The count runs over the whole transaction: eight strays are tolerated and the ninth
            // ends it.
            if (++dropped > kMaxDroppedContainers) throw PTPSessionError::malformedResponse();
            continue;
        }
        if (header->type == PTPContainer::ContainerType::data) {
            // Copied because the next read overwrites buffer_. A further data container would
            // replace this payload, not extend it.
            result.responseData.assign(buffer_.begin() + PTPContainer::kHeaderSize, buffer_.begin() + length);
            continue;
        }
        if (header->type != PTPContainer::ContainerType::response) throw PTPSessionError::malformedResponse();
        result.responseHeader = *header;
        return result;
    }
}

} // namespace zarid
