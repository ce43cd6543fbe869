#pragma once
// UsbPtpLink over libusb: finds the device by bus and port path, claims its
// still-image interface (class 6, subclass 1, protocol 1) and moves bytes on
// its bulk pair. The interrupt endpoint's events are not read: the camera
// link needs none, and the kernel drops them while nothing listens.
#include <memory>

#include "platform/UsbPtpLink.hpp"

struct libusb_context;
struct libusb_device_handle;

namespace zarid {

class LibusbPtpLink : public UsbPtpLink {
public:
    // `context` must outlive the link.
    LibusbPtpLink(libusb_context* context, UsbDeviceInfo device);
    ~LibusbPtpLink() override;

    UsbStatus open() override;
    void close() override;
    UsbTransfer write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override;
    UsbTransfer read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    UsbStatus clearHalt(UsbEndpoint endpoint) override;
    std::size_t packetSize() const override { return packetSize_; }

    // A libusb error code as a link status.
    static UsbStatus statusOf(int libusbError);

private:
    libusb_context* context_;
    UsbDeviceInfo device_;
    libusb_device_handle* handle_ = nullptr;
    int interface_ = -1;
    unsigned char bulkIn_ = 0;
    unsigned char bulkOut_ = 0;
    std::size_t packetSize_ = 512;
};

} // namespace zarid
