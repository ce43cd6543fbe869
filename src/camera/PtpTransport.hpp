#pragma once
// PTP containers over a USB bulk pair: a command container, an optional data
// container out, then the camera's data and response containers in. The
// transport writes each transaction ID into bytes 8–11 of the command, sends a
// zero-length packet after a transfer of whole packets, reads every container
// to its announced length (at most 64 KiB) and drops answers whose
// transaction ID is not the current one (a late answer to a timed-out
// command). Failures are PTPSessionError values.
#include <chrono>
#include <cstdint>
#include <optional>

#include "camera/PTPContainer.hpp"
#include "camera/PTPSessionError.hpp"
#include "platform/UsbPtpLink.hpp"

namespace zarid {

// The answer to one command.
struct CommandResult {
    Bytes responseData;          // the data phase's payload, without its header; empty when none came
    PTPContainer responseHeader; // the response container's header
};

class PtpTransport {
public:
    // The largest container accepted from a camera, and the largest buffer used.
    static constexpr std::size_t kMaxContainer = 64 * 1024;

    PtpTransport(UsbPtpLink& link, std::chrono::milliseconds timeout);

    // Sends `command` (its transaction ID field is overwritten with
    // `transactionID`), then `outData` as a data container when given, and
    // returns the answer. A response that comes in place of data ends the
    // transaction with empty data. Throws PTPSessionError; `noDevice`
    // becomes `disconnectedError`.
    CommandResult transact(Bytes command, std::optional<ByteView> outData, std::uint32_t transactionID,
                           const PTPSessionError& disconnectedError);

    // Bulk transfers made so far (zero-length packets counted apart).
    std::size_t transferCount() const { return transfers_; }
    std::size_t zeroLengthPacketCount() const { return zlps_; }

private:
    void writeContainer(ByteView bytes, const PTPSessionError& disconnectedError);
    // One whole container into buffer_; returns its length.
    std::size_t readContainer(const PTPSessionError& disconnectedError);
    [[noreturn]] void fail(UsbStatus status, UsbEndpoint endpoint, const PTPSessionError& disconnectedError);

    UsbPtpLink& link_;
    std::chrono::milliseconds timeout_;
    Bytes buffer_;
    std::size_t transfers_ = 0;
    std::size_t zlps_ = 0;
};

} // namespace zarid
