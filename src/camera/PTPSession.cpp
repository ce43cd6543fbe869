/*
 * Runs the life of one PTP session: open() registers the device key, opens the link and sends
 * OpenSession, sendCommand() numbers and forwards the commands, and close() undoes the opening in
 * reverse. A process-wide set of device keys, guarded by a mutex, keeps two sessions off the same
 * device. An opening that fails partway gives back what it had taken, so the object can be opened
 * again.
 */
#include "camera/PTPSession.hpp"

#include <mutex>
#include <set>

#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kPTPSessionCategory = "PTPSession";
constexpr std::uint32_t kSessionID = 1;

// Devices with an open (or opening) session in this process.
std::mutex& devicesMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& devicesInUse() {
    static std::set<std::string> s;
    return s;
}

} // namespace

// The transport is built from *link_, so link_ must stay declared before transport_ in the class;
// members are initialised in declaration order.
PTPSession::PTPSession(std::unique_ptr<UsbPtpLink> link, std::string deviceKey, std::chrono::milliseconds timeout)
    : link_(std::move(link)), deviceKey_(std::move(deviceKey)), transport_(*link_, timeout) {}

PTPSession::~PTPSession() { close(); }

void PTPSession::releaseDevice() noexcept {
    // A session turned away as "in use" never set this flag. Without the check it could erase the
    // key that belongs to the session still running.
    if (!holdsDevice_) return;
    std::lock_guard lock(devicesMutex());
    devicesInUse().erase(deviceKey_);
    holdsDevice_ = false;
}

void PTPSession::open() {
    if (isOpen_) return;
    {
        std::lock_guard lock(devicesMutex());
        // insert() reports false when the key is already there; the throw then comes before
        // holdsDevice_ is set, leaving the other session's entry alone.
        if (!devicesInUse().insert(deviceKey_).second) throw PTPSessionError::framework(PTPLinkText::inUse);
        holdsDevice_ = true;
    }
    switch (link_->open()) {
    case UsbStatus::ok: break;
    case UsbStatus::noInterface: releaseDevice(); throw PTPSessionError::cannotOpenSession();
    case UsbStatus::noDevice: releaseDevice(); throw PTPSessionError::sessionClosed();
    case UsbStatus::access: releaseDevice(); throw PTPSessionError::framework(PTPLinkText::access);
    case UsbStatus::busy: releaseDevice(); throw PTPSessionError::framework(PTPLinkText::busy);
    default: releaseDevice(); throw PTPSessionError::framework(PTPLinkText::failed);
    }
    try {
        const std::uint32_t params[] = {kSessionID};
        // OpenSession goes out with transaction ID 0; the commands that follow count up from 1.
        const CommandResult r = transport_.transact(PTPContainer::makeCommand(kOpenSession, params), std::nullopt, 0,
                                                    PTPSessionError::sessionClosed());
        // Tested before checkResponse(), which would throw for this code as for any other than
        // 0x2001.
        if (r.responseHeader.code == kSessionAlreadyOpen) {
            log::info(kPTPSessionCategory, "The camera reports its session already open; using it.");
        } else {
            checkResponse(r.responseHeader);
        }
    } catch (...) {
        link_->close();
        releaseDevice();
        throw;
    }
    // Set only once the camera has accepted the session, so after a failed opening close() and the
    // destructor send nothing.
    isOpen_ = true;
    nextTransactionID_ = 1;
}

void PTPSession::close() noexcept {
    if (!isOpen_) return;
    // Cleared before the exchange, so the session counts as closed however CloseSession turns out.
    isOpen_ = false;
    try {
        const CommandResult r =
            transport_.transact(PTPContainer::makeCommand(kCloseSession, std::span<const std::uint32_t>()),
                                std::nullopt, nextTransactionID_++, PTPSessionError::sessionClosed());
        if (r.responseHeader.code != static_cast<std::uint16_t>(ResponseCode::ok))
            log::error(kPTPSessionCategory, "Close session error: " + PTPSessionError::responseCode(r.responseHeader.code).description());
    } catch (const PTPSessionError& e) {
        // A camera that went away has closed the session with it.
        if (e.kind() != PTPSessionError::Kind::sessionClosed) log::error(kPTPSessionCategory, "Close session error: " + e.description());
    } catch (...) {
        log::error(kPTPSessionCategory, "Close session error: unknown failure");
    }
    // Reached after a failed CloseSession too. The link closes before the key is released, so
    // another session cannot register the device while this one still has its link open.
    link_->close();
    releaseDevice();
}

std::uint16_t PTPSession::getDevicePropValue(std::uint16_t code) {
    if (!isOpen_) open();
    const std::uint32_t params[] = {code};
    const CommandResult r = sendCommand(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, params));
    checkResponse(r.responseHeader);
    // Without this check readUInt16LE() would turn short data into 0, which looks like a real
    // property value.
    if (r.responseData.size() < 2) throw PTPSessionError::malformedResponse();
    return readUInt16LE(r.responseData, 0);
}

CommandResult PTPSession::sendCommand(ByteView command, std::optional<ByteView> outData) {
    // Unlike getDevicePropValue(), this does not open the session; callers do so first. The
    // transaction ID advances even when the transfer throws.
    if (!isOpen_) throw PTPSessionError::sessionClosed();
    return transport_.transact(Bytes(command.begin(), command.end()), outData, nextTransactionID_++,
                               PTPSessionError::framework(PTPLinkText::disconnected));
}

void PTPSession::checkResponse(const PTPContainer& header) {
    // The type comes first because the code field is a response code only in a response container.
    if (header.type != PTPContainer::ContainerType::response) throw PTPSessionError::malformedResponse();
    if (header.code == static_cast<std::uint16_t>(ResponseCode::ok)) return;
    log::error(kPTPSessionCategory, "PTP non-OK response " + responseCodeName(header.code));
    throw PTPSessionError::responseCode(header.code);
}

} // namespace zarid
