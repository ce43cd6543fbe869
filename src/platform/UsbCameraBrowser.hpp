#pragma once
// The USB cameras on this machine, through libusb: hotplug events with the
// devices already present enumerated first, or a poll once a second where
// hotplug is not available. A device counts as a camera when it has a
// still-image interface or comes from Fujifilm. Its ids come from the device
// descriptor, its name from sysfs ("product"); it is keyed by bus and port
// path. If libusb cannot start, this is logged once and nothing is reported.
#include <QTimer>
#include <atomic>
#include <map>
#include <thread>

#include "platform/UsbDeviceBrowser.hpp"

struct libusb_context;
struct libusb_device;
#include <libusb.h>

namespace zarid {

class UsbCameraBrowser : public UsbDeviceBrowser {
    Q_OBJECT
public:
    explicit UsbCameraBrowser(QObject* parent = nullptr);
    ~UsbCameraBrowser() override;

    void start() override;
    UsbPtpLinkFactory linkFactory() override;

    // The description of a device; nothing when it is no camera, unless `anyDevice`.
    static std::optional<UsbDeviceInfo> describe(libusb_device* device, bool anyDevice = false);

private:
    static int hotplugCallback(libusb_context* ctx, libusb_device* device, libusb_hotplug_event event, void* self);
    void poll();

    libusb_context* context_ = nullptr;
    bool started_ = false;
    int hotplugHandle_ = 0;
    bool hotplugRegistered_ = false;
    std::atomic<bool> stopping_{false};
    std::thread eventThread_;
    QTimer pollTimer_;
    std::map<std::string, UsbDeviceInfo> polled_;
};

} // namespace zarid
