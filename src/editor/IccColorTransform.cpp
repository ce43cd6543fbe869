/*
 * Converts pixels between an embedded RGB profile and floating-point linear light through Little
 * CMS. fromIccProfile builds both directions at once and returns null for empty, unreadable,
 * non-RGB or sRGB-described profiles. The object owns its two transforms and frees them on
 * destruction. Colour goes through the library, while alpha is scaled separately.
 */
#include "editor/IccColorTransform.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "core/Log.hpp"

namespace zarid {

namespace {

// sRGB primaries and white with a straight (gamma 1) tone curve: the
// pipeline's working space.
cmsHPROFILE createLinearSrgbProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    // One curve serves all three channels and the profile keeps its own copy, so it is freed
    // exactly once here.
    cmsFreeToneCurve(linear);
    return p;
}

bool isSrgbProfile(cmsHPROFILE profile) {
    // Zero-filled, so a profile without a readable description gives an empty text and counts as
    // not sRGB.
    char description[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    std::string text(description);
    return text.find("sRGB") != std::string::npos;
}

} // namespace

std::shared_ptr<const IccColorTransform> IccColorTransform::fromIccProfile(const std::vector<std::uint8_t>& icc) {
    if (icc.empty()) return nullptr;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!source) {
        log::warning("ColorSpace", "Unreadable ICC profile; the pixels are taken as sRGB");
        return nullptr;
    }
    if (cmsGetColorSpace(source) != cmsSigRgbData || isSrgbProfile(source)) {
        cmsCloseProfile(source);
        return nullptr;
    }
    cmsHPROFILE linear = createLinearSrgbProfile();
    // Little CMS asks for the cache to be off when several threads share one transform.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    cmsHTRANSFORM in = cmsCreateTransform(source, TYPE_RGBA_8, linear, TYPE_RGBA_FLT, INTENT_PERCEPTUAL, flags);
    // Float to float, so values outside 0 ... 1 are carried unclipped until
    // the final quantisation.
    cmsHTRANSFORM out = cmsCreateTransform(linear, TYPE_RGBA_FLT, source, TYPE_RGBA_FLT, INTENT_PERCEPTUAL, flags);
    // The transforms do not need the profiles once they are created, so both are closed before the
    // check, on success and failure alike.
    cmsCloseProfile(linear);
    cmsCloseProfile(source);
    // Both directions or none: if just one was created it is released here.
    if (!in || !out) {
        if (in) cmsDeleteTransform(in);
        if (out) cmsDeleteTransform(out);
        log::warning("ColorSpace", "No transform for the ICC profile; the pixels are taken as sRGB");
        return nullptr;
    }
    std::shared_ptr<IccColorTransform> t(new IccColorTransform());
    t->icc_ = icc;
    t->toLinear_ = in;
    t->fromLinear_ = out;
    return t;
}

IccColorTransform::~IccColorTransform() {
    if (toLinear_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(toLinear_));
    if (fromLinear_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fromLinear_));
}

void IccColorTransform::toLinear(const std::uint8_t* rgba, float* out, int count) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLinear_), rgba, out, cmsUInt32Number(count));
    // Without a copy-alpha flag the transform leaves the fourth value unwritten, so it is filled
    // in here.
    for (int i = 0; i < count; ++i) out[4 * i + 3] = float(rgba[4 * i + 3]) * (1.0f / 255.0f);
}

void IccColorTransform::fromLinear(const float* rgba, std::uint8_t* out, int count) const {
    std::vector<float> encoded(std::size_t(count) * 4);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(fromLinear_), rgba, encoded.data(), cmsUInt32Number(count));
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            float v = encoded[std::size_t(4 * i + c)];
            // The comparisons are ordered so that a NaN becomes 0 before the integer cast.
            // Out-of-range colours are cut here: -0.1 gives 0, 1.2 gives 255, and 0.5 rounds to
            // 128.
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            out[4 * i + c] = std::uint8_t(v * 255.0f + 0.5f);
        }
        // Read from the input, because the transform does not write alpha into encoded.
        float a = std::clamp(rgba[4 * i + 3], 0.0f, 1.0f);
        out[4 * i + 3] = std::uint8_t(a * 255.0f + 0.5f);
    }
}

} // namespace zarid
