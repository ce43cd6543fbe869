/*
 * Reports USB cameras in one of two ways, chosen in start: a libusb hotplug callback served by its
 * own thread, or a timer that compares device lists. Both turn a device into a UsbDeviceInfo
 * through describe. Hotplug results are queued to the browser's thread, while poll already runs
 * there. The libusb context is made in start and ends with the browser, and the link factory holds
 * a plain pointer to it; so call linkFactory after start, and do not use the factory once the
 * browser is gone.
 */
#include "platform/UsbCameraBrowser.hpp"

#include <QMetaObject>
#include <fstream>
#include <libusb.h>

#include "core/Log.hpp"
#include "platform/LibusbPtpLink.hpp"

namespace zarid {

namespace {

constexpr const char* kUsbCameraBrowserCategory = "CameraConnectionStore";
constexpr std::uint16_t kFujifilmVendor = 0x04CB;

bool hasStillImageInterface(libusb_device* device) {
    libusb_config_descriptor* config = nullptr;
    // Falls back to the first configuration when the active one cannot be read, as with an
    // unconfigured device.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
        return false;
    bool found = false;
    // One matching alternate setting is enough, and only the class is compared, not subclass or
    // protocol.
    for (int i = 0; i < config->bNumInterfaces && !found; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting && !found; ++a)
            found = config->interface[i].altsetting[a].bInterfaceClass == LIBUSB_CLASS_IMAGE;
    libusb_free_config_descriptor(config);
    return found;
}

// The key has the form of the sysfs folder name: bus 1 with ports 2 and 3 gives "1-2.3". The file
// may be gone once a device has left, so a removal can come without a name; match devices by key.
std::optional<std::string> sysfsProduct(const std::string& key) {
    std::ifstream in("/sys/bus/usb/devices/" + key + "/product");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

} // namespace

UsbCameraBrowser::UsbCameraBrowser(QObject* parent) : UsbDeviceBrowser(parent) {
    qRegisterMetaType<zarid::UsbDeviceInfo>();
    pollTimer_.setInterval(1000);
    connect(&pollTimer_, &QTimer::timeout, this, &UsbCameraBrowser::poll);
}

// The order matters: the event thread uses context_, so it must see stopping_ and be joined before
// libusb_exit. Calls still queued for the browser are dropped when the QObject is destroyed.
UsbCameraBrowser::~UsbCameraBrowser() {
    pollTimer_.stop();
    stopping_ = true;
    if (hotplugRegistered_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    if (eventThread_.joinable()) eventThread_.join();
    if (context_) libusb_exit(context_);
}

std::optional<UsbDeviceInfo> UsbCameraBrowser::describe(libusb_device* device, bool anyDevice) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS) return std::nullopt;
    // The vendor test comes first, so the interfaces are read only for devices of other vendors.
    if (!anyDevice && d.idVendor != kFujifilmVendor && !hasStillImageInterface(device)) return std::nullopt;
    UsbDeviceInfo info;
    info.bus = libusb_get_bus_number(device);
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, sizeof ports);
    // A root hub has no port numbers (n is 0) and an error gives a negative n; both leave the path
    // empty.
    if (n > 0) info.portPath.assign(ports, ports + n);
    info.key = UsbDeviceInfo::makeKey(info.bus, info.portPath);
    info.vendorID = d.idVendor;
    info.productID = d.idProduct;
    info.name = sysfsProduct(info.key);
    return info;
}

void UsbCameraBrowser::start() {
    if (started_) return;
    // Set before libusb is tried, so a failed start is not repeated by a later call.
    started_ = true;
    const int rc = libusb_init(&context_);
    if (rc != LIBUSB_SUCCESS) {
        context_ = nullptr;
        log::warning(kUsbCameraBrowserCategory, std::string("USB camera browsing is unavailable: ") + libusb_error_name(rc));
        return;
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        // With the enumerate flag the callback runs for devices already present during this very
        // call, on this thread. Their signals are queued, so they come out once the event loop
        // runs.
        const int h = libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            &UsbCameraBrowser::hotplugCallback, this, &hotplugHandle_);
        if (h == LIBUSB_SUCCESS) {
            hotplugRegistered_ = true;
            eventThread_ = std::thread([this] {
                // 250000 microseconds: the loop looks at stopping_ at least about four times a
                // second when no event comes.
                timeval tv{0, 250000};
                while (!stopping_) libusb_handle_events_timeout_completed(context_, &tv, nullptr);
            });
            log::info(kUsbCameraBrowserCategory, "USB camera browser started.");
            return;
        }
    }
    // This first poll emits deviceAdded before start returns, so receivers must be connected
    // beforehand.
    poll();
    pollTimer_.start();
    log::info(kUsbCameraBrowserCategory, "USB camera browser started (polling).");
}

UsbPtpLinkFactory UsbCameraBrowser::linkFactory() {
    libusb_context* context = context_;
    return [context](const UsbDeviceInfo& device) -> std::unique_ptr<UsbPtpLink> {
        return std::make_unique<LibusbPtpLink>(context, device);
    };
}

int UsbCameraBrowser::hotplugCallback(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    auto* browser = static_cast<UsbCameraBrowser*>(self);
    const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
    // A device that left may no longer give its interfaces; every removal is
    // reported and the store ignores keys it does not hold.
    const auto info = describe(device, !arrived);
    if (!info) return 0;
    // To the GUI thread, in the order the events came.
    QMetaObject::invokeMethod(
        browser,
        [browser, info = *info, arrived] {
            if (arrived) emit browser->deviceAdded(info);
            else emit browser->deviceRemoved(info);
        },
        Qt::QueuedConnection);
    // 0 keeps the callback registered; 1 would make libusb remove it.
    return 0;
}

void UsbCameraBrowser::poll() {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    // A failed listing leaves polled_ as it was, so no camera is reported as removed because of
    // it.
    if (count < 0) return;
    std::map<std::string, UsbDeviceInfo> now;
    for (ssize_t i = 0; i < count; ++i)
        if (auto info = describe(list[i])) now.emplace(info->key, std::move(*info));
    // The 1 also drops the list's reference to each device; the descriptions in now are copies and
    // stay valid.
    libusb_free_device_list(list, 1);
    // Compared by key, removals first: from 1-2 and 1-3 to 1-3 and 1-4, this reports 1-2 as
    // removed, then 1-4 as added.
    for (const auto& [key, info] : polled_)
        if (!now.count(key)) emit deviceRemoved(info);
    for (const auto& [key, info] : now)
        if (!polled_.count(key)) emit deviceAdded(info);
    polled_ = std::move(now);
}

} // namespace zarid
