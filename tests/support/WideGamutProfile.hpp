#pragma once
// ICC profiles made in memory, for tests of photos in colour spaces other
// than sRGB.
#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace zarid::test {

// The bytes of a profile, which is closed.
inline std::vector<std::uint8_t> profileBytes(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// An RGB profile with `primaries`, a D65 white and the same `gamma` curve
// on all three channels.
inline std::vector<std::uint8_t> rgbProfile(const cmsCIExyYTRIPLE& primaries, double gamma) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profileBytes(p);
}

inline std::vector<std::uint8_t> srgbProfile() { return profileBytes(cmsCreate_sRGBProfile()); }

// Adobe RGB (1998) primaries and a 2.2 gamma.
inline std::vector<std::uint8_t> wideGamutProfile() {
    return rgbProfile({{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2);
}

} // namespace zarid::test
