#pragma once
// The camera link's one failure type, with the sentence the user reads.
#include <cstdint>
#include <exception>
#include <string>

namespace zarid {

// Response codes with a name; the names are also the texts of the log.
enum class ResponseCode : std::uint16_t {
    ok = 0x2001,
    generalError = 0x2002,
    sessionNotOpen = 0x2003,
    operationNotSupported = 0x2005,
    parameterNotSupported = 0x2006,
    incompleteTransfer = 0x2007,
    invalidDeviceProp = 0x200A,
    accessDenied = 0x200F,
    deviceBusy = 0x2019,
};

// The case name of a known code ("deviceBusy"), else "0x201E".
std::string responseCodeName(std::uint16_t code);

class PTPSessionError : public std::exception {
public:
    enum class Kind { responseCode, framework, cannotOpenSession, sessionClosed, malformedResponse };

    static PTPSessionError responseCode(std::uint16_t code);
    // A failure below PTP, carrying its own sentence.
    static PTPSessionError framework(std::string description);
    static PTPSessionError cannotOpenSession();
    static PTPSessionError sessionClosed();
    static PTPSessionError malformedResponse();

    Kind kind() const { return kind_; }
    std::uint16_t code() const { return code_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The refusals that the camera's USB mode explains: no session possible,
    // 0x2003, 0x200A and 0x200F.
    bool isSetupError() const;

    bool operator==(const PTPSessionError& other) const {
        return kind_ == other.kind_ && code_ == other.code_ && description_ == other.description_;
    }

private:
    PTPSessionError(Kind kind, std::uint16_t code, std::string description)
        : kind_(kind), code_(code), description_(std::move(description)) {}
    Kind kind_;
    std::uint16_t code_;
    std::string description_;
};

// The sentences of the failures below PTP.
namespace PTPLinkText {
inline constexpr const char* timedOut =
    "The camera did not answer within 5 seconds. Unplug and re-plug the camera, then try again.";
inline constexpr const char* stalled =
    "The camera stopped the USB transfer. Unplug and re-plug the camera, then try again.";
inline constexpr const char* disconnected = "The camera was disconnected. Plug it back in and try again.";
inline constexpr const char* access =
    "Zarid has no permission to open the camera. Install the udev rule that comes with Zarid (see docs/camera.md), "
    "then unplug and re-plug the camera.";
inline constexpr const char* busy =
    "Another program is using the camera, usually the desktop's automatic camera mount (gvfs). Unmount the camera in "
    "the file manager or quit that program, then try again.";
inline constexpr const char* failed = "The USB transfer to the camera failed. Unplug and re-plug the camera, then try again.";
inline constexpr const char* inUse =
    "Zarid is already talking to this camera. Wait until that finishes, then try again.";
} // namespace PTPLinkText

} // namespace zarid
