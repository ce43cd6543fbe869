/*
 * Plays the camera's side of a USB PTP link in memory, so that a session can be tested without a
 * device. Host writes gather until a transfer ends and then go as one container through process to
 * the command, set and get handlers; answer turns the outcome into packets that host reads take
 * from a queue. A link must hold the claim before it can write or read. Switches and the profile
 * bend the behaviour, while the transcript and the violations record what the host did. A mutex
 * guards the state, and the steps below hostWrite rely on its lock instead of taking it again.
 */
#include "camera/SimulatedFujifilmCamera.hpp"

#include <algorithm>
#include <cstdio>

namespace zarid::test {

namespace {

// Upper case, padded with zeros to at least width digits: 5 with width 2 gives "05". The buffer
// has room for 15 characters, well above the eight digits of the largest value.
std::string hex(std::uint32_t v, int width = 4) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", width, v);
    return b;
}

std::string hexBytes(const Bytes& bytes) {
    std::string out;
    for (const auto b : bytes) out += hex(b, 2);
    return out;
}

// The length field counts the 12 header bytes too, so a two-byte payload announces 14. A null
// payload gives a bare header, as a response needs.
Bytes container(PTPContainer::ContainerType type, std::uint16_t code, std::uint32_t tid, const Bytes* payload) {
    const std::size_t n = payload ? payload->size() : 0;
    Bytes out = PTPContainer{static_cast<std::uint32_t>(12 + n), type, code, tid}.encoded();
    if (payload) out.insert(out.end(), payload->begin(), payload->end());
    return out;
}

} // namespace

// Passes the transport calls on to the camera and gives its own address as the identity of the
// claim. It holds a reference, so the camera must outlive its links. The timeouts are ignored: an
// empty queue is reported as timedOut at once, and tests do not have to wait.
class SimulatedFujifilmCamera::Link : public UsbPtpLink {
public:
    explicit Link(SimulatedFujifilmCamera& camera) : camera_(camera) {}
    ~Link() override { close(); }
    UsbStatus open() override {
        const UsbStatus s = camera_.claim(this);
        // Set after a successful claim, so closing a link that was refused does not release
        // anything.
        open_ = s == UsbStatus::ok;
        return s;
    }
    void close() override {
        if (open_) camera_.release(this);
        open_ = false;
    }
    UsbTransfer write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        return camera_.hostWrite(this, bytes);
    }
    UsbTransfer read(std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        return camera_.hostRead(this, buffer);
    }
    UsbStatus clearHalt(UsbEndpoint endpoint) override { return camera_.hostClearHalt(endpoint); }
    std::size_t packetSize() const override { return camera_.packetSize_; }

private:
    SimulatedFujifilmCamera& camera_;
    bool open_ = false;
};

SimulatedFujifilmCamera::SimulatedFujifilmCamera(const FujifilmPTPSpec& spec, std::size_t packetSize)
    : spec_(spec), packetSize_(packetSize), profile_(typicalProfile(spec)) {
    // Slot numbers run from 1 to 7 and indexes from 0 to 6: index 0 holds "CUSTOM 1".
    for (int i = 0; i < 7; ++i) slots_[static_cast<std::size_t>(i)].name = "CUSTOM " + std::to_string(i + 1);
}

SimulatedFujifilmCamera::Profile SimulatedFujifilmCamera::typicalProfile(const FujifilmPTPSpec& spec) {
    Profile p;
    const auto& c = spec.propertyCodes;
    // Limits are inclusive and compare with the signed raw value. Together with the steps further
    // down, highlightTone accepts 15 but refuses 12 and 45. The two white balance shifts have no
    // step, so every whole number from -9 to 9 passes.
    p.ranges[c.highlightTone] = {-20, 40};
    p.ranges[c.shadowTone] = {-20, 40};
    p.ranges[c.color] = {-40, 40};
    p.ranges[c.sharpness] = {-40, 40};
    p.ranges[c.clarity] = {-50, 50};
    p.ranges[c.wbShiftRed] = {-9, 9};
    p.ranges[c.wbShiftBlue] = {-9, 9};
    p.ranges[c.wbColorTempK] = {2500, 10000};
    p.steps[c.highlightTone] = 5;
    p.steps[c.shadowTone] = 5;
    p.steps[c.color] = 10;
    p.steps[c.sharpness] = 10;
    p.steps[c.clarity] = 10;
    p.steps[c.wbColorTempK] = 10;
    return p;
}

std::unique_ptr<UsbPtpLink> SimulatedFujifilmCamera::makeLink() { return std::make_unique<Link>(*this); }

UsbPtpLinkFactory SimulatedFujifilmCamera::linkFactory() {
    // The factory keeps a pointer to this camera, which must outlive it. The device info is
    // ignored: whichever device is asked for, the link leads to this body.
    return [this](const UsbDeviceInfo&) { return makeLink(); };
}

std::array<SimulatedFujifilmCamera::Slot, 7> SimulatedFujifilmCamera::slotContents() const {
    std::lock_guard lock(mutex_);
    return slots_;
}
void SimulatedFujifilmCamera::setSlotName(int slot, std::string name) {
    std::lock_guard lock(mutex_);
    // The slot must be 1 to 7, since the number less one is used as an index as it stands.
    slots_[static_cast<std::size_t>(slot - 1)].name = std::move(name);
}
int SimulatedFujifilmCamera::currentSlot() const {
    std::lock_guard lock(mutex_);
    return currentSlot_;
}
void SimulatedFujifilmCamera::setCurrentSlot(int slot) {
    std::lock_guard lock(mutex_);
    // Must be 1 to 7 as well: handleSet and handleGet index the slots with it.
    currentSlot_ = slot;
}
bool SimulatedFujifilmCamera::sessionOpen() const {
    std::lock_guard lock(mutex_);
    return sessionOpen_;
}
void SimulatedFujifilmCamera::unplug() {
    std::lock_guard lock(mutex_);
    // Queued packets stay where they are, but hostWrite and hostRead look at this flag first and
    // report noDevice from now on.
    unplugged_ = true;
}
std::vector<std::string> SimulatedFujifilmCamera::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}
std::vector<std::string> SimulatedFujifilmCamera::violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}
int SimulatedFujifilmCamera::commandCount() const {
    std::lock_guard lock(mutex_);
    return commands_;
}
int SimulatedFujifilmCamera::hostTransfers() const {
    std::lock_guard lock(mutex_);
    return hostTransfers_;
}
int SimulatedFujifilmCamera::hostZeroLengthPackets() const {
    std::lock_guard lock(mutex_);
    return hostZlps_;
}
std::size_t SimulatedFujifilmCamera::pendingPackets() const {
    // Counts packets and not containers, the zero-length ones included.
    std::lock_guard lock(mutex_);
    return outbound_.size();
}
void SimulatedFujifilmCamera::clearTranscript() {
    std::lock_guard lock(mutex_);
    // The command count, the last transaction ID and the violations are kept, so switches that
    // name a command by its number still count from the first one.
    transcript_.clear();
    hostTransfers_ = 0;
    hostZlps_ = 0;
}

// Does not lock; the callers hold the mutex.
bool SimulatedFujifilmCamera::gone() const { return unplugged_; }

void SimulatedFujifilmCamera::violation(const std::string& what) {
    // Written to both lists: the transcript shows where in the traffic it happened, and this list
    // survives clearTranscript.
    violations_.push_back(what);
    transcript_.push_back("violation " + what);
}

UsbStatus SimulatedFujifilmCamera::claim(const Link* link) {
    std::lock_guard lock(mutex_);
    // The order decides which failure is reported when several apply: a missing device comes
    // before a missing interface, then access, then busy. The link that holds the claim may claim
    // again; another link gets busy.
    if (gone()) return UsbStatus::noDevice;
    if (switches_.noPtpInterface) return UsbStatus::noInterface;
    if (switches_.accessDenied) return UsbStatus::access;
    if (switches_.busy || (claimedBy_ && claimedBy_ != link)) return UsbStatus::busy;
    claimedBy_ = link;
    transcript_.push_back("claim");
    return UsbStatus::ok;
}

void SimulatedFujifilmCamera::release(const Link* link) {
    std::lock_guard lock(mutex_);
    // A link that does not hold the claim cannot take it from the one that does. There is no check
    // for an unplugged body, so the claim is freed after an unplug too.
    if (claimedBy_ == link) {
        claimedBy_ = nullptr;
        transcript_.push_back("release");
    }
}

UsbTransfer SimulatedFujifilmCamera::hostWrite(const Link* link, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (gone()) return {UsbStatus::noDevice, 0};
    if (claimedBy_ != link) {
        violation("write without a claimed interface");
        return {UsbStatus::failed, 0};
    }
    ++hostTransfers_;
    if (bytes.empty()) {
        ++hostZlps_;
        transcript_.push_back("zlp-out");
    }
    inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
    // A transfer of whole packets goes on until a short or zero-length packet.
    if (!bytes.empty() && bytes.size() % packetSize_ == 0) return {UsbStatus::ok, bytes.size()};
    // A zero-length packet with nothing gathered before it ends no container. One that follows a
    // 16-byte command at packet size 16 finds those bytes here and lets them be processed.
    if (inbound_.empty()) return {UsbStatus::ok, 0};
    Bytes c;
    // The swap empties the buffer before processing, so the next transfer starts afresh even when
    // this container is refused.
    c.swap(inbound_);
    process(c);
    // Processing may have unplugged the body through a switch; the host then learns of it from
    // this same write.
    if (gone()) return {UsbStatus::noDevice, 0};
    return {UsbStatus::ok, bytes.size()};
}

UsbTransfer SimulatedFujifilmCamera::hostRead(const Link* link, std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (gone()) return {UsbStatus::noDevice, 0};
    if (claimedBy_ != link) {
        violation("read without a claimed interface");
        return {UsbStatus::failed, 0};
    }
    ++hostTransfers_;
    // Reads go on failing until hostClearHalt. The queue is untouched, so the packets behind the
    // stall can be read afterwards.
    if (halted_) return {UsbStatus::stalled, 0};
    if (stallNextRead_) {
        stallNextRead_ = false;
        halted_ = true;
        return {UsbStatus::stalled, 0};
    }
    if (outbound_.empty()) return {UsbStatus::timedOut, 0};
    std::size_t filled = 0;
    // Joins packets into one transfer until a short one or a full buffer. At packet size 16 a
    // 19-byte container arrives as 16 + 3 and one read returns 19. An empty packet counts as
    // short, so a read that starts with one returns ok with 0 bytes.
    while (!outbound_.empty()) {
        const Bytes& packet = outbound_.front();
        if (packet.size() > buffer.size() - filled) {
            violation("read buffer smaller than a packet");
            return {UsbStatus::failed, filled};
        }
        std::copy(packet.begin(), packet.end(), buffer.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += packet.size();
        // Worked out before pop_front, which destroys the packet that the reference names.
        const bool shortPacket = packet.size() < packetSize_;
        outbound_.pop_front();
        // When the buffer fills exactly, a zero-length packet behind the data stays queued for the
        // next read.
        if (shortPacket || filled == buffer.size()) break;
    }
    return {UsbStatus::ok, filled};
}

UsbStatus SimulatedFujifilmCamera::hostClearHalt(UsbEndpoint endpoint) {
    std::lock_guard lock(mutex_);
    transcript_.push_back(endpoint == UsbEndpoint::bulkIn ? "clear-halt in" : "clear-halt out");
    // There is one halt flag for both directions; the endpoint matters for the transcript alone.
    halted_ = false;
    return UsbStatus::ok;
}

void SimulatedFujifilmCamera::queueContainer(const Bytes& c) {
    for (std::size_t at = 0; at < c.size(); at += packetSize_)
        outbound_.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(at),
                               c.begin() + static_cast<std::ptrdiff_t>(std::min(c.size(), at + packetSize_)));
    // The host could not tell that a container of whole packets has ended. At packet size 16, 32
    // bytes become 16, 16 and an empty packet, while 19 bytes end with a packet of 3.
    if (c.size() % packetSize_ == 0) outbound_.emplace_back();
}

void SimulatedFujifilmCamera::answer(std::uint16_t responseCode, std::uint32_t tid, const Bytes* data,
                                     std::uint16_t opCode) {
    ++answered_;
    std::vector<Bytes> containers;
    // The data container has to come before the response, and both carry the ID of the command.
    // opCode is used here alone, so answers without data can leave it out.
    if (data) containers.push_back(container(PTPContainer::ContainerType::data, opCode, tid, data));
    containers.push_back(container(PTPContainer::ContainerType::response, responseCode, tid, nullptr));

    // handleCommand has already counted the present command, so commands_ is its number. A data
    // container is not counted, which gives the answer to a Set the number of its command. Silence
    // returns early and so wins over a stall or damage set for the same command.
    if (switches_.silentAtCommand == commands_) {
        if (switches_.lateAnswer) heldBack_ = containers;
        return;
    }
    // The answer is still queued below. The host meets it after clearing the halt.
    if (switches_.stallAtCommand == commands_) stallNextRead_ = true;
    if (switches_.garble != Garble::none && switches_.garbleAtCommand == commands_) {
        // The reference changes the container that will be queued. It is the data container for a
        // successful Get and the response for an answer without data.
        Bytes& first = containers.front();
        switch (switches_.garble) {
        // Announces six bytes more than there are: a 14-byte container claims 20. Just the lowest
        // length byte is written, which is enough for small containers.
        case Garble::shortContainer: first[0] = static_cast<std::uint8_t>(first.size() + 6); break;
        case Garble::garbage: std::fill(first.begin(), first.end(), 0xEE); break;
        case Garble::oversized:
            first[0] = 0x70; first[1] = 0x11; first[2] = 0x01; first[3] = 0x00; // 70 000 bytes announced
            break;
        case Garble::none: break;
        }
    }
    // A held-back answer goes out ahead of the present one and under its old transaction ID, so
    // the host has to drop it to find its own.
    for (const Bytes& c : heldBack_) queueContainer(c);
    heldBack_.clear();
    for (const Bytes& c : containers) queueContainer(c);
}

void SimulatedFujifilmCamera::process(const Bytes& bytes) {
    const auto header = PTPContainer::decodeHeader(bytes);
    // A container must hold exactly the bytes it announces. A wrong one is recorded and gets no
    // answer, so with an empty queue the host's next read times out.
    if (!header || header->length != bytes.size()) {
        violation("malformed container of " + std::to_string(bytes.size()) + " bytes");
        return;
    }
    if (header->type == PTPContainer::ContainerType::data) {
        // Data is accepted after a Set command with the same transaction ID, and for a property
        // code other than 0.
        if (!pendingSet_ || pendingSet_->second != header->transactionID || pendingSet_->first == 0) {
            violation("data phase without a SetDevicePropValue");
            return;
        }
        // The binding holds a copy, so code and tid remain valid after the reset.
        const auto [code, tid] = *pendingSet_;
        pendingSet_.reset();
        handleSet(code, tid, Bytes(bytes.begin() + 12, bytes.end()));
        return;
    }
    if (header->type != PTPContainer::ContainerType::command) {
        violation("container of type " + std::to_string(static_cast<int>(header->type)));
        return;
    }
    // The unfinished Set is recorded and dropped, and the new command is still carried out.
    if (pendingSet_) violation("command while a data phase was due");
    pendingSet_.reset();
    std::vector<std::uint32_t> params;
    // Parameters are read in whole groups of four bytes; one to three bytes left over are ignored.
    for (std::size_t at = 12; at + 4 <= bytes.size(); at += 4) params.push_back(readUInt32LE(bytes, at));
    handleCommand(header->code, header->transactionID, params);
}

void SimulatedFujifilmCamera::handleCommand(std::uint16_t code, std::uint32_t tid,
                                            const std::vector<std::uint32_t>& params) {
    // A negative number turns this off. The test comes before the count and the transcript, so the
    // command that meets the unplugged body appears in neither.
    if (switches_.unplugAfterCommands >= 0 && commands_ >= switches_.unplugAfterCommands) {
        unplugged_ = true;
        return;
    }
    ++commands_;
    const bool isOpen = code == 0x1002;
    // OpenSession must carry ID 0. Other commands need an ID above the last one, though gaps are
    // allowed: after 3, both 4 and 7 pass and 3 does not. A breach is recorded and the command
    // still runs.
    if (isOpen ? tid != 0 : (lastTID_ && tid <= *lastTID_))
        violation("transaction ID " + std::to_string(tid) + " after " + std::to_string(lastTID_.value_or(0)));
    lastTID_ = tid;
    switch (code) {
    case 0x1002:
        transcript_.push_back("open " + std::to_string(tid));
        if (params.size() != 1) violation("OpenSession with " + std::to_string(params.size()) + " parameters");
        if (switches_.unplugDuringOpen) {
            unplugged_ = true;
            return;
        }
        if (sessionOpen_ || switches_.sessionAlreadyOpen) {
            // With the switch on, the body had no open session of its own until now. Marking it
            // open lets the Get and Set commands that follow succeed.
            sessionOpen_ = true;
            answer(0x201E, tid);
            return;
        }
        sessionOpen_ = true;
        answer(0x2001, tid);
        return;
    case 0x1003:
        transcript_.push_back("close " + std::to_string(tid));
        if (!params.empty()) violation("CloseSession with parameters");
        if (!sessionOpen_) {
            answer(0x2003, tid);
            return;
        }
        sessionOpen_ = false;
        answer(0x2001, tid);
        return;
    case 0x1015:
    case 0x1016:
        if (params.size() != 1) {
            violation("property operation with " + std::to_string(params.size()) + " parameters");
            answer(0x2002, tid);
            return;
        }
        if (code == 0x1016) {
            // No answer yet: it is sent once the data container with the same ID has been
            // processed by handleSet.
            pendingSet_ = {static_cast<std::uint16_t>(params[0]), tid};
            return;
        }
        handleGet(static_cast<std::uint16_t>(params[0]), tid);
        return;
    default:
        violation("operation 0x" + hex(code));
        answer(0x2005, tid);
    }
}

void SimulatedFujifilmCamera::handleSet(std::uint16_t code, std::uint32_t tid, const Bytes& payload) {
    transcript_.push_back("set " + hex(code) + " " + std::to_string(tid) + " " + hexBytes(payload));
    const auto& c = spec_.propertyCodes;
    // The checks run from the general to the particular: no session, a refusal set by the test, an
    // unknown property, and then the value itself. A refusal from a switch thus holds even for a
    // value that would be accepted.
    if (!sessionOpen_) return answer(0x2003, tid);
    if (auto r = switches_.refuseSet.find(code); r != switches_.refuseSet.end()) return answer(r->second, tid);
    if (profile_.unknownCodes.count(code)) return answer(0x200A, tid);
    Slot& slot = slots_[static_cast<std::size_t>(currentSlot_ - 1)];
    // Names are handled ahead of the two-byte rule below, since their length varies.
    if (code == c.slotName) {
        std::string name = decodePTPString(payload);
        // This body keeps only the first units of a name.
        const std::u16string units = [&] {
            std::u16string u;
            // i is a byte offset behind the count byte, and the count less one leaves out the
            // terminator: a count of 3 gives the units at offsets 1 and 3. The size is tested
            // first, so an empty payload does not reach payload[0].
            for (std::size_t i = 0; i + 1 < payload.size() && i / 2 < static_cast<std::size_t>(payload[0] ? payload[0] - 1 : 0); i += 2)
                u.push_back(static_cast<char16_t>(readUInt16LE(payload, 1 + i)));
            return u;
        }();
        if (units.size() > profile_.slotNameMaxUnits) {
            // Rebuilds a PTP string from the units kept, with a count that includes the null; the
            // limit must therefore stay below 255. The cut goes by units, so a surrogate pair
            // split there leaves a lone half, which decodes to U+FFFD.
            Bytes cut{static_cast<std::uint8_t>(profile_.slotNameMaxUnits + 1)};
            for (std::size_t i = 0; i < profile_.slotNameMaxUnits; ++i) appendUInt16LE(cut, units[i]);
            appendUInt16LE(cut, 0);
            name = decodePTPString(cut);
        }
        slot.name = name;
        return answer(0x2001, tid);
    }
    if (payload.size() != 2) return answer(0x2006, tid);
    const std::uint16_t raw = readUInt16LE(payload, 0);
    if (code == c.slotSelector) {
        // Comes before the range check, so a test can have a valid slot such as 3 refused with a
        // code of its choice.
        if (switches_.refuseSlotValue && switches_.refuseSlotValue->first == raw)
            return answer(switches_.refuseSlotValue->second, tid);
        if (raw < 1 || raw > 7) return answer(0x2006, tid);
        // From here on, names and values are written to and read from this slot.
        currentSlot_ = raw;
        return answer(0x2001, tid);
    }
    std::uint16_t stored = raw;
    if (auto range = profile_.ranges.find(code); range != profile_.ranges.end()) {
        // Negative values arrive in two's complement: 0xFFEC is -20. Without the signed cast it
        // would be 65516 and fail the upper limit.
        const int v = static_cast<std::int16_t>(raw);
        if (v < range->second.first || v > range->second.second) return answer(0x2006, tid);
        if (auto step = profile_.steps.find(code); step != profile_.steps.end() && v % step->second != 0)
            return answer(0x2006, tid);
        // The division drops the remainder towards zero: 15 is stored as 10 and -15 as -10. The
        // answer is still OK, so the host finds the change by reading the value back. This applies
        // to properties that have a range.
        if (profile_.wholeStepsOnly.count(code)) stored = static_cast<std::uint16_t>(static_cast<std::int16_t>(v / 10 * 10));
    }
    slot.values[code] = stored;
    answer(0x2001, tid);
}

void SimulatedFujifilmCamera::handleGet(std::uint16_t code, std::uint32_t tid) {
    transcript_.push_back("get " + hex(code) + " " + std::to_string(tid));
    const auto& c = spec_.propertyCodes;
    if (!sessionOpen_) return answer(0x2003, tid);
    if (auto r = switches_.refuseGet.find(code); r != switches_.refuseGet.end()) return answer(r->second, tid);
    if (profile_.unknownCodes.count(code)) return answer(0x200A, tid);
    const Slot& slot = slots_[static_cast<std::size_t>(currentSlot_ - 1)];
    Bytes data;
    if (code == c.slotName) {
        data = encodePTPString(slot.name);
    } else if (code == c.slotSelector) {
        // reportedSlot changes what is read back and nothing else; names and values still belong
        // to currentSlot_.
        data = uint16Payload(switches_.reportedSlot.value_or(static_cast<std::uint16_t>(currentSlot_)));
    } else {
        // A property that was not set in this slot reads as 0 and is not refused.
        const auto it = slot.values.find(code);
        data = uint16Payload(it == slot.values.end() ? 0 : it->second);
    }
    // Cuts the data before the container is built, so its length field is right and the value
    // alone is too short.
    if (switches_.oneByteGet == code) data.resize(1);
    answer(0x2001, tid, &data, 0x1015);
}

} // namespace zarid::test
