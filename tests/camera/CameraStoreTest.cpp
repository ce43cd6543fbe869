// The connection store over a device browser driven by the test.
#include "camera/CameraQtTestSupport.hpp"
#include "platform/LibusbPtpLink.hpp"

#include <libusb.h>
#include "support/QmlTestSupport.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;
using State = CameraConnectionStore::State;
using Kind = CameraConnectionStore::StateKind;

TEST(CameraConnectionStore, FollowsCamerasThatComeAndGo) {
    ensureGuiApplication();
    // The capture has to exist before the camera is attached, or the log line checked below would
    // be missed.
    LogCapture log;
    StoreFixture f;
    EXPECT_TRUE(f.browser->started);
    EXPECT_EQ(f.store->state(), State::disconnected());
    // The spy starts after the store has been built, so its count begins at 0 and the totals 2 and
    // 4 come from the two add() calls alone.
    QSignalSpy changes(f.store.get(), &CameraConnectionStore::stateChanged);

    f.browser->add(xt5());
    EXPECT_EQ(f.store->state(),
              State::ready({"fujifilm-x-t5", "FUJIFILM X-T5", CameraBrand::fujifilm, std::int64_t{5}}));
    EXPECT_EQ(changes.count(), 2); // through connecting
    EXPECT_TRUE(log.contains("CameraConnectionStore: Camera attached: FUJIFILM X-T5"));
    EXPECT_EQ(f.store->connectedDevice()->key, "1-4");

    // Re-adding the same camera passes through connecting again: two notifications, same value.
    f.browser->add(xt5());
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(f.store->stateKind(), Kind::ready);

    // Another device's removal changes nothing.
    f.browser->remove(usbDevice("2-1", 0x04CB, 0x1111, "FUJIFILM X-E4"));
    // The removed device has the key "2-1", not the active "1-4". An unchanged count shows that
    // the store does not even pass through another state.
    EXPECT_EQ(changes.count(), 4);

    f.browser->remove(xt5());
    EXPECT_EQ(f.store->state(), State::disconnected());
    EXPECT_FALSE(f.store->connectedDevice());
    EXPECT_TRUE(log.contains("Active camera disconnected."));
}

TEST(CameraConnectionStore, UnknownFujifilmAndOtherMakers) {
    ensureGuiApplication();
    StoreFixture f;
    // Neither product nor name identifies a model, yet the vendor id is enough for ready; the
    // model id and the last field stay empty.
    f.browser->add(usbDevice("1-1", 0x04CB, 0x0999, std::nullopt));
    EXPECT_EQ(f.store->state(), State::ready({std::nullopt, "Fujifilm camera", CameraBrand::fujifilm, std::nullopt}));
    // Removing it first matters: a camera still connected would be kept while the next device is
    // looked at, and connectedDevice() would not be empty below.
    f.browser->remove(usbDevice("1-1", 0x04CB, 0x0999, std::nullopt));

    f.browser->add(usbDevice("1-2", 0x04A9, 0x3200, "Canon EOS R6"));
    EXPECT_EQ(f.store->state(), State::connecting("Canon EOS R6"));
    EXPECT_FALSE(f.store->connectedDevice());
}

TEST(CameraConnectionStore, RemovingTheDeviceThatLeftItConnectingRestoresTheCamera) {
    ensureGuiApplication();
    StoreFixture f;
    f.browser->add(xt5());
    const State ready = f.store->state();
    const auto canon = usbDevice("3-1", 0x04A9, 0x3200, "Canon EOS R6");
    f.browser->add(canon);
    EXPECT_EQ(f.store->state(), State::connecting("Canon EOS R6"));
    // The state shows the newcomer while the connected device is still the X-T5. Keeping the two
    // apart is what lets the removal below restore the ready state without a new attach.
    EXPECT_EQ(f.store->connectedDevice()->key, "1-4");
    f.browser->remove(canon);
    EXPECT_EQ(f.store->state(), ready);

    // Without a connected camera it goes back to disconnected.
    f.browser->remove(xt5());
    f.browser->add(canon);
    f.browser->remove(canon);
    EXPECT_EQ(f.store->state(), State::disconnected());
}

TEST(UsbPlatform, LibusbErrorsAndDeviceKeys) {
    const std::pair<int, UsbStatus> cases[] = {
        {LIBUSB_SUCCESS, UsbStatus::ok},         {LIBUSB_ERROR_TIMEOUT, UsbStatus::timedOut},
        {LIBUSB_ERROR_PIPE, UsbStatus::stalled}, {LIBUSB_ERROR_NO_DEVICE, UsbStatus::noDevice},
        {LIBUSB_ERROR_ACCESS, UsbStatus::access}, {LIBUSB_ERROR_BUSY, UsbStatus::busy},
        {LIBUSB_ERROR_IO, UsbStatus::failed},
    };
    // Timeout, pipe, no device, access and busy each have a status of their own, while an I/O
    // error becomes the general failed.
    for (const auto& [code, status] : cases) EXPECT_EQ(LibusbPtpLink::statusOf(code), status) << code;
    // Keys read like sysfs device names.
    EXPECT_EQ(UsbDeviceInfo::makeKey(1, {4}), "1-4");
    // The bus number comes first, then the port path joined by dots: bus 3 and ports 1, 4, 2 give
    // "3-1.4.2".
    EXPECT_EQ(UsbDeviceInfo::makeKey(3, {1, 4, 2}), "3-1.4.2");
}
