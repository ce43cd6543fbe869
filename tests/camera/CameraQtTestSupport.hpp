#pragma once
// The Qt side of the camera tests: a device browser driven by the test, a
// store on it whose links reach a simulated body, and recipe values.
#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "camera/CameraTestSupport.hpp"
#include "camera/services/CameraConnectionStore.hpp"
#include "platform/UsbDeviceBrowser.hpp"
#include "recipes/Recipe.hpp"

namespace zarid::test {

class FakeUsbDeviceBrowser : public UsbDeviceBrowser {
public:
    explicit FakeUsbDeviceBrowser(UsbPtpLinkFactory factory = {}) : factory_(std::move(factory)) {}
    void start() override { started = true; }
    UsbPtpLinkFactory linkFactory() override { return factory_; }
    void add(const UsbDeviceInfo& d) { emit deviceAdded(d); }
    void remove(const UsbDeviceInfo& d) { emit deviceRemoved(d); }
    bool started = false;

private:
    UsbPtpLinkFactory factory_;
};

inline UsbDeviceInfo usbDevice(std::string key, std::uint16_t vendor, std::uint16_t product,
                               std::optional<std::string> name) {
    UsbDeviceInfo d;
    d.key = std::move(key);
    d.vendorID = vendor;
    d.productID = product;
    d.name = std::move(name);
    return d;
}

inline UsbDeviceInfo xt5(std::string key = "1-4") { return usbDevice(std::move(key), 0x04CB, 0x02FC, "FUJIFILM X-T5"); }

// A store whose browser the test drives; links go to `camera` when given.
struct StoreFixture {
    explicit StoreFixture(SimulatedFujifilmCamera* camera = nullptr) {
        auto b = std::make_unique<FakeUsbDeviceBrowser>(camera ? camera->linkFactory() : UsbPtpLinkFactory{});
        browser = b.get();
        store = std::make_unique<CameraConnectionStore>(std::move(b));
    }
    FakeUsbDeviceBrowser* browser;
    std::unique_ptr<CameraConnectionStore> store;
};

inline Recipe fujifilmRecipe(std::string name = "Kodak Portra", std::int64_t minCompat = 4) {
    Recipe r;
    r.name = std::move(name);
    r.settings = fullRecipe();
    r.cameraBrand = "fujifilm";
    r.minCompatLevel = minCompat;
    r.visibility = "published";
    return r;
}

inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
}

} // namespace zarid::test
