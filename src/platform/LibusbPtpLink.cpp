/*
 * Talks to a still-image USB device through libusb's synchronous bulk transfers. Opening finds the
 * device by bus and port path, picks an interface with a bulk endpoint in each direction, then
 * opens the device and claims that interface. The handle is the sign of an open link: transfers
 * and halt clearing fail without it, and closing resets it so the link can be opened again.
 * Libusb's error codes are turned into link statuses in one place.
 */
#include "platform/LibusbPtpLink.hpp"

#include <libusb.h>

namespace zarid {

namespace {

constexpr int kStillImageClass = 6;

// Libusb takes a timeout of 0 as no limit, so zero and negative durations become 1 ms instead of
// waiting forever.
unsigned int timeoutMs(std::chrono::milliseconds t) { return static_cast<unsigned int>(std::max<std::int64_t>(1, t.count())); }

} // namespace

LibusbPtpLink::LibusbPtpLink(libusb_context* context, UsbDeviceInfo device)
    : context_(context), device_(std::move(device)) {}

LibusbPtpLink::~LibusbPtpLink() { close(); }

UsbStatus LibusbPtpLink::statusOf(int e) {
    switch (e) {
    case LIBUSB_SUCCESS: return UsbStatus::ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::timedOut;
    case LIBUSB_ERROR_PIPE: return UsbStatus::stalled;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::noDevice;
    case LIBUSB_ERROR_ACCESS: return UsbStatus::access;
    case LIBUSB_ERROR_BUSY: return UsbStatus::busy;
    default: return UsbStatus::failed;
    }
}

UsbStatus LibusbPtpLink::open() {
    // Opening an open link is a no-op, so the existing claim stays in place.
    if (handle_) return UsbStatus::ok;
    if (!context_) return UsbStatus::failed;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    // A negative count is a libusb error code, and no list has been allocated then.
    if (count < 0) return statusOf(static_cast<int>(count));
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* d = list[i];
        if (libusb_get_bus_number(d) != device_.bus) continue;
        std::uint8_t ports[8];
        const int n = libusb_get_port_numbers(d, ports, sizeof ports);
        // The whole port chain must match: a device at ports 1, 4 is not taken for one at port 1.
        // A negative result is an error and skips the device.
        if (n < 0 || std::vector<std::uint8_t>(ports, ports + n) != device_.portPath) continue;
        // Takes a reference of its own, because freeing the list below drops the list's reference
        // to each device. Each path from here on has to give it back.
        found = libusb_ref_device(d);
        break;
    }
    libusb_free_device_list(list, 1);
    if (!found) return UsbStatus::noDevice;

    // Find the still-image interface and its bulk pair in the active configuration.
    libusb_config_descriptor* config = nullptr;
    int rc = libusb_get_active_config_descriptor(found, &config);
    if (rc != LIBUSB_SUCCESS) {
        libusb_unref_device(found);
        return statusOf(rc);
    }
    int iface = -1;
    // Both loops stop at the first alternate setting that has the right class and a complete bulk
    // pair; a match lacking one direction lets the search go on.
    for (int i = 0; i < config->bNumInterfaces && iface < 0; ++i) {
        const libusb_interface& in = config->interface[i];
        for (int a = 0; a < in.num_altsetting && iface < 0; ++a) {
            const libusb_interface_descriptor& alt = in.altsetting[a];
            if (alt.bInterfaceClass != kStillImageClass || alt.bInterfaceSubClass != 1 || alt.bInterfaceProtocol != 1)
                continue;
            unsigned char bulkIn = 0, bulkOut = 0;
            std::size_t packet = 0;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
                // The top bit of the address gives the direction: 0x81 is an input endpoint, 0x02
                // an output one.
                if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) bulkIn = ep.bEndpointAddress;
                else bulkOut = ep.bEndpointAddress;
                packet = ep.wMaxPacketSize;
            }
            if (bulkIn && bulkOut) {
                iface = alt.bInterfaceNumber;
                // Stored before the device is opened, yet harmless if opening fails, since the
                // transfers check the handle before using these addresses.
                bulkIn_ = bulkIn;
                bulkOut_ = bulkOut;
                packetSize_ = packet > 0 ? packet : 512;
            }
        }
    }
    libusb_free_config_descriptor(config);
    if (iface < 0) {
        libusb_unref_device(found);
        return UsbStatus::noInterface;
    }
    rc = libusb_open(found, &handle_);
    // An open handle holds its own device reference, so the one from the search can go whether or
    // not the open succeeded.
    libusb_unref_device(found);
    if (rc != LIBUSB_SUCCESS) {
        handle_ = nullptr;
        return statusOf(rc);
    }
    // A kernel driver on the interface would hold it; let libusb detach it
    // while we hold the interface (ignored where unsupported).
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    rc = libusb_claim_interface(handle_, iface);
    if (rc != LIBUSB_SUCCESS) {
        // Without the claim the handle is useless; closing and clearing it lets a later call start
        // afresh.
        libusb_close(handle_);
        handle_ = nullptr;
        return statusOf(rc);
    }
    interface_ = iface;
    return UsbStatus::ok;
}

// Does nothing when already closed, so the destructor may follow an explicit close. The interface
// is released while the handle is still valid.
void LibusbPtpLink::close() {
    if (!handle_) return;
    if (interface_ >= 0) libusb_release_interface(handle_, interface_);
    libusb_close(handle_);
    handle_ = nullptr;
    interface_ = -1;
}

UsbTransfer LibusbPtpLink::write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    if (!handle_) return {UsbStatus::failed, 0};
    int sent = 0;
    const int rc = libusb_bulk_transfer(handle_, bulkOut_, const_cast<unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &sent, timeoutMs(timeout));
    // The byte count is reported along with an error status too, because a bulk transfer that
    // times out may already have moved part of the data.
    return {statusOf(rc), static_cast<std::size_t>(sent)};
}

UsbTransfer LibusbPtpLink::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    if (!handle_) return {UsbStatus::failed, 0};
    int got = 0;
    const int rc = libusb_bulk_transfer(handle_, bulkIn_, buffer.data(), static_cast<int>(buffer.size()), &got,
                                        timeoutMs(timeout));
    return {statusOf(rc), static_cast<std::size_t>(got)};
}

UsbStatus LibusbPtpLink::clearHalt(UsbEndpoint endpoint) {
    if (!handle_) return UsbStatus::failed;
    // Clears the stall on one direction only; the other endpoint is left untouched.
    return statusOf(libusb_clear_halt(handle_, endpoint == UsbEndpoint::bulkIn ? bulkIn_ : bulkOut_));
}

} // namespace zarid
