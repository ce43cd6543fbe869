#pragma once
// A Fujifilm body on USB for tests and benchmarks: it answers real PTP
// container bytes in packets of a given size (512 by default, with a
// zero-length packet after a container of whole packets), keeps seven custom
// slots and a transcript, and has switches for the ways real bodies and
// cables fail. It accepts only OpenSession, CloseSession, and Get/Set
// DevicePropValue with one parameter; anything else is a protocol violation.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/PTPContainer.hpp"
#include "metadata/FujifilmPTPSpec.hpp"
#include "platform/UsbPtpLink.hpp"

namespace zarid::test {

class SimulatedFujifilmCamera {
public:
    struct Slot {
        std::string name;
        std::map<std::uint16_t, std::uint16_t> values; // property code -> stored wire value
        bool operator==(const Slot&) const = default;
    };

    // What this body accepts.
    struct Profile {
        // Signed ranges of property values; a value outside is refused with 0x2006.
        std::map<std::uint16_t, std::pair<int, int>> ranges;
        // Tone properties this body stores in whole steps only (15 becomes 10).
        std::set<std::uint16_t> wholeStepsOnly;
        // Steps of property values; a value between them is refused with 0x2006.
        std::map<std::uint16_t, int> steps;
        // Codes the body does not know (0x200A).
        std::set<std::uint16_t> unknownCodes;
        std::size_t slotNameMaxUnits = 25;
    };

    enum class Garble { none, shortContainer, garbage, oversized };

    struct Switches {
        bool noPtpInterface = false;
        bool accessDenied = false;
        bool busy = false;
        bool sessionAlreadyOpen = false;             // OpenSession is answered 0x201E
        std::map<std::uint16_t, std::uint16_t> refuseSet; // property code -> response code
        std::map<std::uint16_t, std::uint16_t> refuseGet;
        // Refuse the Set of the slot selector with this value only.
        std::optional<std::pair<std::uint16_t, std::uint16_t>> refuseSlotValue; // value -> response code
        std::optional<std::uint16_t> oneByteGet;       // this code's Get returns one byte
        std::optional<std::uint16_t> reportedSlot;     // the selector reads back as this
        Garble garble = Garble::none;
        int garbleAtCommand = 0;                        // 1-based, counting every command
        int stallAtCommand = 0;                         // the answer's read stalls
        int silentAtCommand = 0;                        // no answer (a time-out)
        bool lateAnswer = false;                        // the silent answer arrives before the next one
        int unplugAfterCommands = -1;                   // gone once this many commands were answered
        bool unplugDuringOpen = false;
    };

    explicit SimulatedFujifilmCamera(const FujifilmPTPSpec& spec, std::size_t packetSize = 512);

    // A new, closed link to this camera (each PTP session takes one).
    std::unique_ptr<UsbPtpLink> makeLink();
    UsbPtpLinkFactory linkFactory();

    Switches& switches() { return switches_; }
    Profile& profile() { return profile_; }
    // A typical body: tone ranges and steps of the menu catalogue, colour
    // temperatures of 2500 to 10000 K in steps of 10, all codes known.
    static Profile typicalProfile(const FujifilmPTPSpec& spec);

    std::array<Slot, 7> slotContents() const;
    void setSlotName(int slot, std::string name);
    int currentSlot() const;
    void setCurrentSlot(int slot);
    bool sessionOpen() const;
    void unplug();

    // One line per event: "open 0", "set D18C 1 0300", "get D18C 2",
    // "close 9", "zlp-out", "clear-halt in", "violation …".
    std::vector<std::string> transcript() const;
    std::vector<std::string> violations() const;
    int commandCount() const;
    // Bulk transfers the host made, and zero-length packets among them.
    int hostTransfers() const;
    int hostZeroLengthPackets() const;
    std::size_t pendingPackets() const;
    void clearTranscript();

private:
    class Link;
    friend class Link;

    UsbStatus claim(const Link* link);
    void release(const Link* link);
    UsbTransfer hostWrite(const Link* link, std::span<const std::uint8_t> bytes);
    UsbTransfer hostRead(const Link* link, std::span<std::uint8_t> buffer);
    UsbStatus hostClearHalt(UsbEndpoint endpoint);

    void process(const Bytes& container);
    void handleCommand(std::uint16_t code, std::uint32_t tid, const std::vector<std::uint32_t>& params);
    void handleSet(std::uint16_t code, std::uint32_t tid, const Bytes& payload);
    void handleGet(std::uint16_t code, std::uint32_t tid);
    void answer(std::uint16_t responseCode, std::uint32_t tid, const Bytes* data = nullptr, std::uint16_t opCode = 0);
    void queueContainer(const Bytes& container);
    bool gone() const;
    void violation(const std::string& what);

    const FujifilmPTPSpec spec_;
    const std::size_t packetSize_;
    mutable std::mutex mutex_;
    Profile profile_;
    Switches switches_;
    std::array<Slot, 7> slots_;
    int currentSlot_ = 1;
    bool sessionOpen_ = false;
    bool unplugged_ = false;
    bool halted_ = false;
    const Link* claimedBy_ = nullptr;
    std::optional<std::uint32_t> lastTID_;
    std::optional<std::pair<std::uint16_t, std::uint32_t>> pendingSet_; // code, tid
    Bytes inbound_;
    std::deque<Bytes> outbound_; // packets
    std::vector<Bytes> heldBack_; // silent answers for lateAnswer
    int commands_ = 0;
    int answered_ = 0;
    int hostTransfers_ = 0;
    int hostZlps_ = 0;
    bool stallNextRead_ = false;
    std::vector<std::string> transcript_;
    std::vector<std::string> violations_;
};

} // namespace zarid::test
