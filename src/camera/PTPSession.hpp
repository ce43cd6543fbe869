#pragma once
// One PTP session with one camera, for one piece of work (reading the slot
// names, or one upload). Synchronous: it runs on the camera's worker thread.
// A device has at most one open session at a time in the process; a second
// open fails until the first closes. Every transfer has a time-out; nothing
// is retried.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/PTPContainer.hpp"
#include "camera/PTPSessionError.hpp"
#include "camera/PtpTransport.hpp"
#include "platform/UsbPtpLink.hpp"

namespace zarid {

class PTPSession {
public:
    static constexpr std::uint16_t kOpenSession = 0x1002;
    static constexpr std::uint16_t kCloseSession = 0x1003;
    static constexpr std::uint16_t kSessionAlreadyOpen = 0x201E;
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    // `deviceKey` names the device for the one-session rule.
    PTPSession(std::unique_ptr<UsbPtpLink> link, std::string deviceKey,
               std::chrono::milliseconds timeout = kDefaultTimeout);
    // Closes a session that is still open.
    ~PTPSession();
    PTPSession(const PTPSession&) = delete;
    PTPSession& operator=(const PTPSession&) = delete;

    // Claims the interface and opens the PTP session (an answer "session
    // already open" counts as open); nothing is sent when already open.
    void open();
    // Closes the PTP session and releases the interface; nothing is sent when
    // not open. Failures are only logged.
    void close() noexcept;
    bool isOpen() const { return isOpen_; }

    // GetDevicePropValue; opens the session first when needed. The first two
    // bytes of the data phase, little-endian.
    std::uint16_t getDevicePropValue(std::uint16_t code);
    // Sends a command container (from PTPContainer::makeCommand) with an
    // optional data phase. The session must be open.
    CommandResult sendCommand(ByteView command, std::optional<ByteView> outData = std::nullopt);

    // Returns only for a response container with code 0x2001; otherwise
    // logs the code's name and throws.
    static void checkResponse(const PTPContainer& header);

    // Bulk transfers so far, zero-length packets apart (for the benchmark).
    std::size_t transferCount() const { return transport_.transferCount(); }
    std::size_t zeroLengthPacketCount() const { return transport_.zeroLengthPacketCount(); }

private:
    void releaseDevice() noexcept;

    std::unique_ptr<UsbPtpLink> link_;
    std::string deviceKey_;
    PtpTransport transport_;
    bool isOpen_ = false;
    bool holdsDevice_ = false;
    std::uint32_t nextTransactionID_ = 1;
};

} // namespace zarid
