#pragma once
// The USB side of a PTP camera, as the camera link sees it: the bulk pair of
// the camera's still-image interface (class 6, subclass 1, protocol 1).
// Qt-free; LibusbPtpLink is the real one, tests use a simulated camera.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarid {

enum class UsbStatus {
    ok,
    timedOut,    // nothing came, or nothing was taken, within the time-out
    stalled,     // the endpoint answered with a stall
    noDevice,    // the device is gone
    access,      // no permission to open the device
    busy,        // another program holds the interface
    noInterface, // the device has no PTP bulk pair
    failed,      // any other USB failure
};

struct UsbTransfer {
    UsbStatus status = UsbStatus::ok;
    std::size_t bytes = 0; // moved before the transfer ended
};

enum class UsbEndpoint { bulkIn, bulkOut };

class UsbPtpLink {
public:
    virtual ~UsbPtpLink() = default;
    // Finds and claims the PTP interface. Calling it again after close() claims it again.
    virtual UsbStatus open() = 0;
    // Releases the interface; harmless when not open.
    virtual void close() = 0;
    // One bulk OUT transfer (an empty span sends a zero-length packet).
    virtual UsbTransfer write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
    // One bulk IN transfer of at most buffer.size() bytes; it ends early at a
    // short or zero-length packet.
    virtual UsbTransfer read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
    virtual UsbStatus clearHalt(UsbEndpoint endpoint) = 0;
    // wMaxPacketSize of the bulk endpoints (512 on high speed).
    virtual std::size_t packetSize() const = 0;
};

// One USB device as the browser reports it.
struct UsbDeviceInfo {
    std::string key;                 // "<bus>-<port>.<port>…", stable while plugged in
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> portPath;
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::optional<std::string> name; // the product string, when the device gives one

    bool operator==(const UsbDeviceInfo&) const = default;

    static std::string makeKey(std::uint8_t bus, const std::vector<std::uint8_t>& portPath);
};

inline std::string UsbDeviceInfo::makeKey(std::uint8_t bus, const std::vector<std::uint8_t>& portPath) {
    std::string key = std::to_string(bus) + "-";
    for (std::size_t i = 0; i < portPath.size(); ++i) {
        if (i > 0) key += '.';
        key += std::to_string(portPath[i]);
    }
    return key;
}

// Makes a (closed) link to a device; every PTP session gets its own.
using UsbPtpLinkFactory = std::function<std::unique_ptr<UsbPtpLink>(const UsbDeviceInfo&)>;

} // namespace zarid
