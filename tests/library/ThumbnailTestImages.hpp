#pragma once
// Small generated inputs for the thumbnail tests: JPEGs with an EXIF
// orientation or an ICC profile, built in memory.
#include "library/ThumbnailImage.hpp"

#include <lcms2.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>

namespace zarid::test {

// Left half `left`, right half `right` (RGB).
inline ThumbnailImage twoHalves(int w, int h, std::uint32_t left, std::uint32_t right)
{
    ThumbnailImage image = ThumbnailImage::allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = x < w / 2 ? left : right;
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    return image;
}

inline std::string encodeJpeg(const ThumbnailImage& image, int quality = 90)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, image.pixels.data(), image.width, 0, image.height, TJPF_RGBX, &out, &size, TJSAMP_444, quality, 0);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// Inserts a segment right after SOI.
inline std::string withSegment(const std::string& jpeg, unsigned char marker, const std::string& body)
{
    const std::size_t length = body.size() + 2;
    std::string segment;
    segment += static_cast<char>(0xFF);
    segment += static_cast<char>(marker);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += body;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// An APP1 EXIF body (big-endian TIFF) holding only the orientation.
inline std::string exifWithOrientation(int orientation)
{
    std::string b("Exif\0\0", 6);
    b += std::string("MM\0\x2A\0\0\0\x08", 8);      // header, IFD0 at 8
    b += std::string("\0\x01", 2);                   // one entry
    b += std::string("\x01\x12\0\x03\0\0\0\x01", 8); // tag 0x0112, SHORT, count 1
    b += static_cast<char>(0);
    b += static_cast<char>(orientation);
    b += std::string("\0\0", 2);
    b += std::string("\0\0\0\0", 4); // no next IFD
    return b;
}

// An RGB profile with sRGB primaries and linear (gamma 1) curves.
inline std::string linearRgbProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetProfileVersion(profile, 2.1);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Linear test RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(linear);
    return bytes;
}

inline std::string iccSegmentBody(const std::string& profile)
{
    std::string b("ICC_PROFILE\0", 12);
    b += static_cast<char>(1);
    b += static_cast<char>(1);
    return b + profile;
}

inline std::uint32_t pixelAt(const ThumbnailImage& image, int x, int y)
{
    const std::uint8_t* p = image.row(y) + x * 4;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// Roughly the colour (each channel within `tolerance`).
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 24)
{
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

} // namespace zarid::test
