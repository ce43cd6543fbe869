/*
 * Follows the USB browser's signals and publishes which camera is attached. A new device first
 * shows as connecting, then becomes ready if USBVendorMap::match recognises it. The recognised
 * device and camera are remembered apart from state_, so the store can return to ready after an
 * unsupported device has come and gone.
 */
#include "camera/services/CameraConnectionStore.hpp"

#include "camera/UnicodeText.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {
constexpr const char* kCameraConnectionStoreCategory = "CameraConnectionStore";
}

CameraConnectionStore::CameraConnectionStore(std::unique_ptr<UsbDeviceBrowser> browser, QObject* parent)
    : QObject(parent), browser_(std::move(browser)) {
    // Both signals are connected before start(), so devices announced while it runs are not
    // missed.
    connect(browser_.get(), &UsbDeviceBrowser::deviceAdded, this, &CameraConnectionStore::deviceAdded);
    connect(browser_.get(), &UsbDeviceBrowser::deviceRemoved, this, &CameraConnectionStore::deviceRemoved);
    browser_->start();
    linkFactory_ = browser_->linkFactory();
}

// Workers first: their jobs may still use links of the browser's USB context.
CameraConnectionStore::~CameraConnectionStore() { workers_.clear(); }

QString CameraConnectionStore::cameraDisplayName() const {
    return state_.camera ? QString::fromStdString(state_.camera->displayName) : QString();
}

CameraWorker& CameraConnectionStore::workerFor(const UsbDeviceInfo& device) {
    // The lookup inserts an empty pointer for a new key, which the next line fills. Unplugging
    // leaves the entry in place, so a device that returns under the same key gets its earlier
    // worker.
    auto& worker = workers_[device.key];
    if (!worker) worker = std::make_unique<CameraWorker>(QStringLiteral("camera ") + QString::fromStdString(device.key));
    return *worker;
}

// An unknown Fujifilm body still counts as a camera, but without a model id or compatibility
// level. An unsupported device gives nothing.
std::optional<CameraConnectionStore::ConnectedCamera>
CameraConnectionStore::connectedCamera(const USBVendorMap::MatchResult& match) {
    if (const auto* known = std::get_if<USBVendorMap::Known>(&match)) {
        const CameraModel& m = known->model;
        return ConnectedCamera{m.id, unicode::upperCased(rawValue(m.brand)) + " " + m.name, m.brand, m.compatLevel};
    }
    if (const auto* unknown = std::get_if<USBVendorMap::UnknownFujifilm>(&match))
        return ConnectedCamera{std::nullopt, unknown->name, CameraBrand::fujifilm, std::nullopt};
    return std::nullopt;
}

void CameraConnectionStore::setState(State state) {
    // Setting an equal state again emits no signal. For a real change, state_ is assigned first so
    // that receivers read the new value.
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void CameraConnectionStore::deviceAdded(const UsbDeviceInfo& device) {
    const std::string name = device.name.value_or(std::string());
    log::info(kCameraConnectionStoreCategory, "Camera attached: " + name);
    setState(State::connecting(name));
    connectingKey_ = device.key;
    // An id of 0 means the device gave none, and match expects that as an absent value.
    const auto id = [](std::uint16_t v) { return v == 0 ? std::nullopt : std::optional<std::uint16_t>(v); };
    const auto camera = connectedCamera(USBVendorMap::match(id(device.vendorID), id(device.productID), device.name));
    // Returns before the remembered camera is touched, so an earlier recognised one can be
    // restored later.
    if (!camera) return; // unsupported: stays connecting
    connectedDevice_ = device;
    connectedCamera_ = camera;
    connectingKey_.reset();
    setState(State::ready(*camera));
}

void CameraConnectionStore::deviceRemoved(const UsbDeviceInfo& device) {
    // Compared by key, so removing some other device leaves the active camera in place.
    if (connectedDevice_ && connectedDevice_->key == device.key) {
        connectedDevice_.reset();
        connectedCamera_.reset();
        connectingKey_.reset();
        setState(State::disconnected());
        log::info(kCameraConnectionStoreCategory, "Active camera disconnected.");
        return;
    }
    // The unsupported device that left the store connecting went away again.
    if (state_.kind == StateKind::connecting && connectingKey_ == device.key) {
        connectingKey_.reset();
        // With a recognised camera still attached the store goes back to ready, otherwise to
        // disconnected.
        setState(connectedCamera_ ? State::ready(*connectedCamera_) : State::disconnected());
    }
}

} // namespace zarid
