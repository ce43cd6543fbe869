// A Fujifilm body on USB for the journeys, loaded into zarid with
// LD_PRELOAD: the libusb calls zarid makes are answered here, and the camera
// behind them is the simulated body that the journey runs, reached over the
// Unix socket named by ZARID_FAKE_CAMERA_SOCKET (CameraSocketServer). The bus
// shows one device: vendor 0x04CB, product 0x02D0 (an X100VI), bus 1 port 4,
// with a still-image interface and its bulk pair. Without the variable the
// bus is empty.
#include <libusb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FakeUsbCameraWire.hpp"

namespace {

using zarid::e2e::wire::Reply;
using zarid::e2e::wire::Request;
using zarid::e2e::wire::readAll;
using zarid::e2e::wire::sendAll;

// The status values of zarid's UsbStatus, as the socket carries them.
enum Status : std::int32_t { ok, timedOut, stalled, noDevice, access, busy, noInterface, failed };

// The values arrive as plain numbers, so the order of Status has to match the numbers the server
// sends. noInterface, failed and unknown values all become LIBUSB_ERROR_OTHER.
int libusbError(std::int32_t status) {
    switch (status) {
    case ok: return LIBUSB_SUCCESS;
    case timedOut: return LIBUSB_ERROR_TIMEOUT;
    case stalled: return LIBUSB_ERROR_PIPE;
    case noDevice: return LIBUSB_ERROR_NO_DEVICE;
    case access: return LIBUSB_ERROR_ACCESS;
    case busy: return LIBUSB_ERROR_BUSY;
    default: return LIBUSB_ERROR_OTHER;
    }
}

// Bit 0x80 marks the direction towards the host, so these are endpoint 1 in and endpoint 2 out.
constexpr unsigned char kBulkIn = 0x81;
constexpr unsigned char kBulkOut = 0x02;

// Only the addresses of these two matter: they are handed out as opaque, non-null libusb pointers,
// and their values are not read.
int deviceTag;
int contextTag;

// Asked anew at each listing and each open. A variable that is set but empty counts as unset.
const char* socketPath() {
    const char* p = std::getenv("ZARID_FAKE_CAMERA_SOCKET");
    return p && *p ? p : nullptr;
}

// The descriptors form a fixed chain: config points to interfaces, that to stillImage, and that to
// these endpoints. The counts in each must agree with the arrays, such as the 2 in stillImage with
// the two entries here. All are static, so callers may keep pointers into them.
libusb_endpoint_descriptor endpoints[2] = {
    {sizeof(libusb_endpoint_descriptor), LIBUSB_DT_ENDPOINT, kBulkIn, LIBUSB_TRANSFER_TYPE_BULK, 512, 0, 0, 0, nullptr, 0},
    {sizeof(libusb_endpoint_descriptor), LIBUSB_DT_ENDPOINT, kBulkOut, LIBUSB_TRANSFER_TYPE_BULK, 512, 0, 0, 0, nullptr, 0},
};
libusb_interface_descriptor stillImage = {sizeof(libusb_interface_descriptor), LIBUSB_DT_INTERFACE, 0, 0, 2,
                                          LIBUSB_CLASS_IMAGE, 1, 1, 0, endpoints, nullptr, 0};
libusb_interface interfaces[1] = {{&stillImage, 1}};
libusb_config_descriptor config = {sizeof(libusb_config_descriptor), LIBUSB_DT_CONFIG, 0, 1, 1, 0, 0x80, 250,
                                   interfaces, nullptr, 0};

// What a libusb_device_handle pointer really points to: one socket connection, and so one link to
// the body on the server's side.
struct Handle {
    int fd = -1;
};

// One exchange; the reply's data, when any, goes to `in` (at most `inMax` bytes).
bool exchange(int fd, Request request, const void* out, Reply& reply, void* in, std::size_t inMax) {
    // The order on the wire has to mirror CameraSocketServer::serve(): request, then data for a
    // write, then the reply, then data for a read. A read request also has a length, but there it
    // is the most the caller can take.
    if (!sendAll(fd, &request, sizeof request)) return false;
    if (out && request.length > 0 && !sendAll(fd, out, request.length)) return false;
    if (!readAll(fd, &reply, sizeof reply)) return false;
    if (request.op == 'R') {
        // Refused before any data is read, since a longer answer would run past the caller's
        // buffer.
        if (reply.length > inMax) return false;
        if (reply.length > 0 && !readAll(fd, in, reply.length)) return false;
    }
    return true;
}

} // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
    // libusb allows a null pointer here, meaning its default context.
    if (context) *context = reinterpret_cast<libusb_context*>(&contextTag);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {}

// No hotplug: zarid polls the device list once a second.
int LIBUSB_CALL libusb_has_capability(uint32_t) { return 0; }

const char* LIBUSB_CALL libusb_error_name(int code) { return code == LIBUSB_SUCCESS ? "LIBUSB_SUCCESS" : "LIBUSB_ERROR"; }

// The array has two slots because libusb lists end with a null entry that the returned count
// leaves out: one device gives {device, null} and 1, an empty bus {null, null} and 0.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    auto* devices = new (std::nothrow) libusb_device*[2];
    if (!devices) return LIBUSB_ERROR_NO_MEM;
    const bool plugged = socketPath() != nullptr;
    devices[0] = plugged ? reinterpret_cast<libusb_device*>(&deviceTag) : nullptr;
    devices[1] = nullptr;
    *list = devices;
    return plugged ? 1 : 0;
}

// Matches the new[] in libusb_get_device_list(). The second argument, which asks for the devices
// to be unreferenced, has no effect because the one device is static and not counted.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) { return device; }
void LIBUSB_CALL libusb_unref_device(libusb_device*) {}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* d) {
    std::memset(d, 0, sizeof *d);
    d->bLength = sizeof *d;
    d->bDescriptorType = LIBUSB_DT_DEVICE;
    d->bcdUSB = 0x0200;
    d->idVendor = 0x04CB;
    d->idProduct = 0x02D0;
    d->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return 1; }

// Returns how many port numbers were written, which is the depth of the device in the hub tree: 1
// here.
int LIBUSB_CALL libusb_get_port_numbers(libusb_device*, uint8_t* ports, int length) {
    if (length < 1) return LIBUSB_ERROR_OVERFLOW;
    ports[0] = 4;
    return 1;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device*, libusb_config_descriptor** out) {
    *out = &config;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device*, uint8_t, libusb_config_descriptor** out) {
    *out = &config;
    return LIBUSB_SUCCESS;
}

// Nothing to release, as both getters hand out the same static config.
void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor*) {}

int LIBUSB_CALL libusb_open(libusb_device*, libusb_device_handle** out) {
    const char* path = socketPath();
    if (!path) return LIBUSB_ERROR_NO_DEVICE;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return LIBUSB_ERROR_OTHER;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    // A socket nobody listens on looks like a camera that has been unplugged.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return LIBUSB_ERROR_NO_DEVICE;
    }
    Reply reply{};
    // Connecting only reaches the server; the 'O' request opens the link to the body, and its
    // result decides whether a handle is made.
    if (!exchange(fd, {'O', 0, 0, 0}, nullptr, reply, nullptr, 0) || reply.status != ok) {
        ::close(fd);
        // If the exchange broke off before a reply came, status still holds its initial 0, which
        // is ok. It is replaced by failed so that the caller does not get success without a
        // handle. A real refusal such as busy keeps its own code.
        return libusbError(reply.status == ok ? failed : reply.status);
    }
    auto* handle = new Handle{fd};
    *out = reinterpret_cast<libusb_device_handle*>(handle);
    return LIBUSB_SUCCESS;
}

// Closing the socket ends the server's read loop for this connection, so no closing request is
// needed. A null handle is ignored.
void LIBUSB_CALL libusb_close(libusb_device_handle* h) {
    auto* handle = reinterpret_cast<Handle*>(h);
    if (!handle) return;
    ::close(handle->fd);
    delete handle;
}

// No kernel driver holds the simulated device, so these three succeed without asking the server.
int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return LIBUSB_SUCCESS; }
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle*, int) { return LIBUSB_SUCCESS; }
int LIBUSB_CALL libusb_release_interface(libusb_device_handle*, int) { return LIBUSB_SUCCESS; }

// Synchronous: returns when the server has replied. The caller's timeout is not sent; the server
// passes its own 5000 ms to the link.
int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
                                     int* transferred, unsigned int) {
    auto* handle = reinterpret_cast<Handle*>(h);
    if (transferred) *transferred = 0;
    Reply reply{};
    // The direction bit picks the operation: 0x81 becomes 'R' and 0x02 becomes 'W'.
    const bool in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
    const Request request{in ? 'R' : 'W', endpoint, 0, static_cast<std::uint32_t>(length)};
    // A broken connection or an oversized reply is reported as a lost device.
    if (!exchange(handle->fd, request, in ? nullptr : data, reply, in ? data : nullptr, static_cast<std::size_t>(length)))
        return LIBUSB_ERROR_NO_DEVICE;
    // Set whatever the status is, so a transfer that timed out or stalled can still report the
    // bytes that got through.
    if (transferred) *transferred = static_cast<int>(reply.length);
    return libusbError(reply.status);
}

// The whole endpoint address is sent, and the server reduces it to the in or out side of its link.
int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* h, unsigned char endpoint) {
    auto* handle = reinterpret_cast<Handle*>(h);
    Reply reply{};
    if (!exchange(handle->fd, {'H', endpoint, 0, 0}, nullptr, reply, nullptr, 0)) return LIBUSB_ERROR_NO_DEVICE;
    return libusbError(reply.status);
}

// No asynchronous transfers exist here, so there are no events to handle and it returns at once
// without waiting for the timeout.
int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval*, int*) {
    return LIBUSB_SUCCESS;
}

// Agrees with libusb_has_capability(), which answers 0 for every capability, hotplug included.
int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*, libusb_hotplug_callback_handle*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*, libusb_hotplug_callback_handle) {}

} // extern "C"
