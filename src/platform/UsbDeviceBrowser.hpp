#pragma once
// Tells which USB cameras come and go. Signals arrive on the thread the
// browser lives on (the GUI thread). UsbCameraBrowser is the libusb one;
// tests drive a fake.
#include <QObject>

#include "platform/UsbPtpLink.hpp"

Q_DECLARE_METATYPE(zarid::UsbDeviceInfo)

namespace zarid {

class UsbDeviceBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UsbDeviceBrowser() override = default;

    // Starts watching; devices already attached are reported as added.
    virtual void start() = 0;
    // Makes links to the devices this browser reports.
    virtual UsbPtpLinkFactory linkFactory() = 0;

signals:
    void deviceAdded(const zarid::UsbDeviceInfo& device);
    void deviceRemoved(const zarid::UsbDeviceInfo& device);
};

} // namespace zarid
