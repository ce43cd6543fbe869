#pragma once
// Converts 8-bit pixels in the colour space of an embedded ICC profile to the
// pipeline's linear-light sRGB floats and back (lcms2). Sources without a
// profile, or with an sRGB one, need none of this: they take the fast sRGB
// tables of SrgbTransfer.
#include <cstdint>
#include <memory>
#include <vector>

namespace zarid {

class IccColorTransform {
public:
    // Nothing when the bytes are no usable RGB profile, or when the profile
    // is sRGB itself (the caller then treats the pixels as sRGB).
    static std::shared_ptr<const IccColorTransform> fromIccProfile(const std::vector<std::uint8_t>& icc);

    ~IccColorTransform();
    IccColorTransform(const IccColorTransform&) = delete;
    IccColorTransform& operator=(const IccColorTransform&) = delete;

    // `count` RGBA pixels; alpha is carried over (divided by / times 255).
    // Safe to call from several threads at once.
    void toLinear(const std::uint8_t* rgba, float* out, int count) const;
    void fromLinear(const float* rgba, std::uint8_t* out, int count) const;

    const std::vector<std::uint8_t>& iccProfile() const { return icc_; }

private:
    IccColorTransform() = default;
    std::vector<std::uint8_t> icc_;
    void* toLinear_ = nullptr;   // cmsHTRANSFORM
    void* fromLinear_ = nullptr; // cmsHTRANSFORM
};

} // namespace zarid
