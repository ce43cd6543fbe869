#pragma once
// The USB camera link as the interface sees it: which camera, if any,
// recipes can be written to. One store lives for the whole run (created at
// launch, a QML singleton); it follows the device browser's reports on the
// GUI thread and owns one worker thread per camera.
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bodies/CameraBrand.hpp"
#include "camera/USBVendorMap.hpp"
#include "camera/services/CameraWorker.hpp"
#include "platform/UsbDeviceBrowser.hpp"

namespace zarid {

class CameraConnectionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(StateKind stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateChanged)
    Q_PROPERTY(QString cameraDisplayName READ cameraDisplayName NOTIFY stateChanged)

public:
    enum class StateKind { connecting, ready, wrongMode, error, disconnected };
    Q_ENUM(StateKind)

    struct ConnectedCamera {
        std::optional<std::string> modelID; // none for a Fujifilm body the catalogue lacks
        std::string displayName;            // "FUJIFILM X-T5"
        std::optional<CameraBrand> brand;
        std::optional<std::int64_t> compatLevel;
        bool operator==(const ConnectedCamera&) const = default;
    };

    struct State {
        StateKind kind = StateKind::disconnected;
        std::string text;                     // connecting: the device name; wrongMode: the reason; error: the message
        std::optional<ConnectedCamera> camera; // ready
        bool operator==(const State&) const = default;
        static State connecting(std::string name) { return {StateKind::connecting, std::move(name), std::nullopt}; }
        static State ready(ConnectedCamera c) { return {StateKind::ready, {}, std::move(c)}; }
        static State disconnected() { return {}; }
    };

    // Takes the browser and starts it.
    explicit CameraConnectionStore(std::unique_ptr<UsbDeviceBrowser> browser, QObject* parent = nullptr);
    ~CameraConnectionStore() override;

    const State& state() const { return state_; }
    StateKind stateKind() const { return state_.kind; }
    QString stateText() const { return QString::fromStdString(state_.text); }
    // The ready camera's display name; empty otherwise.
    QString cameraDisplayName() const;

    // The device recipes go to, if any.
    const std::optional<UsbDeviceInfo>& connectedDevice() const { return connectedDevice_; }
    UsbPtpLinkFactory linkFactory() const { return linkFactory_; }
    // The worker thread of a device (made on first use, kept for the run).
    CameraWorker& workerFor(const UsbDeviceInfo& device);

    // The camera a USB match stands for; nothing for an unsupported device.
    static std::optional<ConnectedCamera> connectedCamera(const USBVendorMap::MatchResult& match);

signals:
    void stateChanged();

private:
    void deviceAdded(const UsbDeviceInfo& device);
    void deviceRemoved(const UsbDeviceInfo& device);
    void setState(State state);

    std::map<std::string, std::unique_ptr<CameraWorker>> workers_;
    std::unique_ptr<UsbDeviceBrowser> browser_;
    UsbPtpLinkFactory linkFactory_;
    State state_;
    std::optional<UsbDeviceInfo> connectedDevice_;
    std::optional<ConnectedCamera> connectedCamera_;
    // The device whose attach moved the state to connecting.
    std::optional<std::string> connectingKey_;
};

} // namespace zarid
