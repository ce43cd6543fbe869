#pragma once
// Reads the names of a Fujifilm body's seven custom slots: selects each slot
// in turn, reads its name, and puts the camera back on the slot it was on.
#include <cstdint>
#include <string>
#include <vector>

#include "camera/PTPSession.hpp"
#include "camera/Sleeper.hpp"
#include "metadata/FujifilmPTPSpec.hpp"

namespace zarid::FujifilmSlotReader {

inline constexpr int kSlotCount = 7;

struct SlotInfo {
    int slot = 0;     // 1 to 7
    std::string name; // as the camera reported it
    bool operator==(const SlotInfo&) const = default;
};

// Writes `value` to the slot selector; opens the session first when needed.
void selectSlot(std::uint16_t value, PTPSession& session, const FujifilmPTPSpec& spec);

// The seven names in slot order, or the first failure (a PTPSessionError).
// Opens the session when needed and never closes it. After every selection
// it pauses 100 ms through `sleep`.
std::vector<SlotInfo> readSlots(PTPSession& session, const Sleeper& sleep, const FujifilmPTPSpec& spec);
std::vector<SlotInfo> readSlots(PTPSession& session, const Sleeper& sleep);

} // namespace zarid::FujifilmSlotReader
