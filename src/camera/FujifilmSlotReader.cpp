/*
 * Steps the camera's slot selector through 1 to kSlotCount and collects the name read under each.
 * The name request carries no slot number, so a reply belongs to whichever slot was selected last;
 * selecting, pausing and reading must stay in that order. The selector's starting value is read
 * before the first write and put back on both the normal and the failing path.
 */
#include "camera/FujifilmSlotReader.hpp"

#include "core/Log.hpp"
#include "metadata/SpecData.hpp"

namespace zarid::FujifilmSlotReader {

namespace {

constexpr std::chrono::milliseconds kSettle{100};

std::string readName(PTPSession& session, const FujifilmPTPSpec& spec) {
    if (!session.isOpen()) session.open();
    const std::uint32_t params[] = {spec.propertyCodes.slotName};
    const CommandResult r = session.sendCommand(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, params));
    PTPSession::checkResponse(r.responseHeader);
    return decodePTPString(r.responseData);
}

} // namespace

void selectSlot(std::uint16_t value, PTPSession& session, const FujifilmPTPSpec& spec) {
    if (!session.isOpen()) session.open();
    const std::uint32_t params[] = {spec.propertyCodes.slotSelector};
    const Bytes payload = uint16Payload(value);
    const CommandResult r =
        session.sendCommand(PTPContainer::makeCommand(PTPOperation::setDevicePropValue, params), ByteView(payload));
    PTPSession::checkResponse(r.responseHeader);
}

std::vector<SlotInfo> readSlots(PTPSession& session, const Sleeper& sleep, const FujifilmPTPSpec& spec) {
    // Read ahead of the try block: if this fails, no slot has been selected yet and there is
    // nothing to restore.
    const std::uint16_t startingSlot = session.getDevicePropValue(spec.propertyCodes.slotSelector);
    std::vector<SlotInfo> slots;
    slots.reserve(kSlotCount);
    try {
        for (int s = 1; s <= kSlotCount; ++s) {
            selectSlot(static_cast<std::uint16_t>(s), session, spec);
            if (sleep) sleep(kSettle);
            slots.push_back({s, readName(session, spec)});
        }
    } catch (...) {
        // Leave the camera where it was, whatever that attempt reports.
        try {
            selectSlot(startingSlot, session, spec);
        } catch (...) {
        }
        // The inner handler has ended by now, so this rethrows the failure that stopped the loop.
        throw;
    }
    // Outside the try block, so a failure here reaches the caller in place of the names.
    selectSlot(startingSlot, session, spec);
    log::info("FujifilmSlotReader", "Probed " + std::to_string(slots.size()) + " slots successfully.");
    return slots;
}

std::vector<SlotInfo> readSlots(PTPSession& session, const Sleeper& sleep) {
    return readSlots(session, sleep, SpecData::fujifilmPTP());
}

} // namespace zarid::FujifilmSlotReader
