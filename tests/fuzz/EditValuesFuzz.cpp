// Decodes sidecar edit values from arbitrary JSON text and checks that every
// accepted value has finite geometry that encodes again and survives drags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Json.hpp"
#include "edit/BatchState.hpp"
#include "edit/CropState.hpp"
#include "edit/PendingEdit.hpp"
#include "editor/ToneCurve.hpp"

using namespace zarid;

namespace {

// abort() still ends the run in builds where NDEBUG would remove an assert, and libFuzzer reports
// it as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// The crop is taken by value, so these drags work on a copy and leave the caller's edit as
// decoded.
void exercise(CropState crop) {
    require(isFinite(crop.cropPixels) && isFinite(crop.imagePanOffset));
    const Rect start = crop.cropPixels;
    for (CropCorner corner : {CropCorner::topLeft, CropCorner::bottomRight}) {
        // The drag scales with the crop: a 300 by 200 start gives {100, -100}. Both corners get
        // the same start rectangle, while the crop itself carries the first resize into the
        // second.
        crop.resizeFromCorner(corner, start, {start.size.width / 3, -start.size.height / 2}, true, true);
        require(isFinite(crop.cropPixels) && isFinite(crop.imagePanOffset));
    }
    crop.resizeFromEdge(CropEdge::left, start, {-1e6, 0}, false, true);
    crop.setAngle(crop.angle + 0.05);
    require(isFinite(crop.cropPixels) && isFinite(crop.imagePanOffset));
    (void)json::write(crop.toJson());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    json::Json value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const json::DecodeError&) {
        return 0;
    }
    // Each decode has its own try block, so JSON refused as a PendingEdit is still tried as a
    // CropState and as a BatchState.
    try {
        const PendingEdit edit = PendingEdit::fromJson(value);
        (void)json::write(edit.toJson());
        exercise(edit.crop);
        for (const HealSpot& s : edit.heal.spots) require(s.isWithinBounds());
        const CurveSpline spline = splitCurvePoints(edit.levels.manualCurve);
        // Dividing by 255.0 keeps the fractions, giving 256 samples from 0 to 1 with both ends
        // included.
        for (int j = 0; j <= 255; ++j) (void)interpolateCurve(spline, j / 255.0);
    } catch (const json::DecodeError&) {
    }
    try {
        exercise(CropState::fromJson(value));
    } catch (const json::DecodeError&) {
    }
    try {
        (void)json::write(BatchState::fromJson(value).toJson());
    } catch (const json::DecodeError&) {
    }
    return 0;
}
