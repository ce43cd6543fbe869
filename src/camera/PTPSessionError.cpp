/*
 * Builds the camera link's errors, fixing kind, code and user sentence together when the error is
 * made. A response code has two texts: a short name for the log and a sentence with advice for the
 * user. Decisions such as isSetupError() rest on kind and code, so a sentence can be reworded
 * without changing them, though operator== does compare it.
 */
#include "camera/PTPSessionError.hpp"

#include <cstdio>

namespace zarid {

namespace {

// Pads to four upper-case digits, so 0x5 gives "0005". A 16-bit code never needs more than four,
// which with the terminator fits the buffer; the "0x" is left to the callers.
std::string hex4(std::uint16_t code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(code));
    return buffer;
}

// Only codes with advice of their own have a case. Others end in the general sentence with their
// number, even named ones: generalError reads "PTP response 0x2002".
std::string responseDescription(std::uint16_t code) {
    switch (code) {
    case 0x2003: return "The camera reports no open session (PTP 0x2003). Unplug and re-plug the cable.";
    case 0x2005: return "The camera doesn't support this operation (PTP 0x2005 OperationNotSupported).";
    case 0x2006:
        return "The camera rejected the value for this property (PTP 0x2006 ParameterNotSupported). The property is "
               "recognised but the value isn't \u2014 this can happen when a recipe field (e.g. Reala Ace, Clarity) "
               "isn't supported by this camera generation. Other fields should still write.";
    case 0x200A:
        return "The camera doesn't recognise the preset properties in its current state (PTP 0x200A "
               "InvalidDeviceProp). On Fujifilm bodies this almost always means the camera is in the wrong USB mode. "
               "On the camera: MENU \u2192 SETUP MENU \u2192 CONNECTION SETTING \u2192 PC CONNECTION MODE \u2192 USB "
               "RAW CONV./BACKUP RESTORE. Unplug, switch the mode, plug back in, and try again.";
    case 0x200F:
        return "The camera blocked the write (PTP 0x200F AccessDenied). Common causes: the camera is locked, recording "
               "video, or in the wrong USB mode. Switch to USB RAW CONV./BACKUP RESTORE mode and re-plug the cable.";
    case 0x2019: return "The camera is busy (PTP 0x2019 DeviceBusy). Wait a moment and try again.";
    default: return "The camera rejected the write (PTP response 0x" + hex4(code) + ").";
    }
}

} // namespace

std::string responseCodeName(std::uint16_t code) {
    // The cast is valid for any 16-bit code because the enum has a fixed underlying type. A code
    // without an enumerator matches no case and falls through to the hexadecimal form below, so a
    // new enumerator needs a case here to be logged by name.
    switch (static_cast<ResponseCode>(code)) {
    case ResponseCode::ok: return "ok";
    case ResponseCode::generalError: return "generalError";
    case ResponseCode::sessionNotOpen: return "sessionNotOpen";
    case ResponseCode::operationNotSupported: return "operationNotSupported";
    case ResponseCode::parameterNotSupported: return "parameterNotSupported";
    case ResponseCode::incompleteTransfer: return "incompleteTransfer";
    case ResponseCode::invalidDeviceProp: return "invalidDeviceProp";
    case ResponseCode::accessDenied: return "accessDenied";
    case ResponseCode::deviceBusy: return "deviceBusy";
    }
    return "0x" + hex4(code);
}

PTPSessionError PTPSessionError::responseCode(std::uint16_t code) {
    return PTPSessionError(Kind::responseCode, code, responseDescription(code));
}
// The code is 0 because no camera response stands behind this failure; the sentence alone tells
// one framework error from another.
PTPSessionError PTPSessionError::framework(std::string description) {
    return PTPSessionError(Kind::framework, 0, std::move(description));
}
// PTPSession::open() throws this when the link finds no interface, before any PTP command is sent.
PTPSessionError PTPSessionError::cannotOpenSession() {
    return PTPSessionError(Kind::cannotOpenSession, 0,
                           "The connected camera doesn't accept PTP commands. Set the camera's USB mode to TETHER "
                           "SHOOTING FIXED or USB RAW CONV./BACKUP RESTORE.");
}
// PTPSession::close() recognises this kind and does not log it, since a camera that is gone needs
// no closing.
PTPSessionError PTPSessionError::sessionClosed() {
    return PTPSessionError(Kind::sessionClosed, 0,
                           "The camera session was closed before the write finished. Reconnect the camera and try "
                           "again.");
}
// Covers both a container that is not a response where one is expected and property data shorter
// than two bytes.
PTPSessionError PTPSessionError::malformedResponse() {
    return PTPSessionError(Kind::malformedResponse, 0,
                           "The camera returned a response we couldn't parse. Try again, or try a different USB "
                           "cable.");
}

// The code is consulted only for the responseCode kind; the other kinds carry 0. A busy camera
// (0x2019) or a rejected value (0x2006) gives false, as neither points to the USB mode.
bool PTPSessionError::isSetupError() const {
    if (kind_ == Kind::cannotOpenSession) return true;
    return kind_ == Kind::responseCode && (code_ == 0x2003 || code_ == 0x200A || code_ == 0x200F);
}

} // namespace zarid
