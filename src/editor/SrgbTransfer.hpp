#pragma once
// The sRGB transfer function, exact and table-driven. The pipeline keeps
// pixels in linear light; steps that work on display-referred values (tone
// curves, contrast, fade, grain) convert a row to sRGB-encoded values and
// back. Values outside 0 ... 1 use the curve mirrored about 0 and extended
// past 1 (extended sRGB), so nothing is clipped between steps.
#include <cstdint>

namespace zarid::srgb {

// Exact IEC 61966-2-1 curve: encoded = 12.92 * l for l <= 0.0031308, else
// 1.055 * l^(1/2.4) - 0.055; mirrored for negative values.
float encode(float linear);
float decode(float encoded);

// Linear light of an 8-bit sRGB value (exact, from a table).
float decode8(std::uint8_t value);
// 8-bit value of an sRGB-encoded float: clamped to 0 ... 1, times 255,
// halves rounded up.
inline std::uint8_t quantize8(float encoded) {
    if (!(encoded > 0.0f)) return 0; // also NaN
    float v = encoded > 1.0f ? 1.0f : encoded;
    return std::uint8_t(v * 255.0f + 0.5f);
}

// Row conversions of `count` RGBA pixels; alpha is left alone unless said.
// The table-driven forms interpolate an 8192-interval table on 0 ... 1
// (error below 2e-5), a wider one when a channel of the pixel lies past 1
// (error below 1e-4, a thirtieth of an 8-bit step), and use the exact curve
// beyond that.
void encodeRow(float* rgba, int count);
void decodeRow(float* rgba, int count);
// 8-bit sRGB RGBA to linear float RGBA (alpha divided by 255).
void decodeRow8(const std::uint8_t* in, float* out, int count);
// sRGB-encoded float RGBA to 8-bit RGBA.
void quantizeRow8(const float* in, std::uint8_t* out, int count);

// The same on rows kept as planes (one array per channel): the colour
// channels of `count` pixels converted in place, with exactly the values of
// encodeRow and decodeRow; and four planes to 8-bit RGBA as quantizeRow8.
void encodePlanes(float* r, float* g, float* b, int count);
void decodePlanes(float* r, float* g, float* b, int count);
void quantizePlanes(const float* r, const float* g, const float* b, const float* a, std::uint8_t* out, int count);

} // namespace zarid::srgb
