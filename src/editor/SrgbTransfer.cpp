#include "editor/SrgbTransfer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarid::srgb {

float encode(float l) {
    if (l < 0.0f) return -encode(-l);
    if (l <= 0.0031308f) return 12.92f * l;
    return float(1.055 * std::pow(double(l), 1.0 / 2.4) - 0.055);
}

float decode(float e) {
    if (e < 0.0f) return -decode(-e);
    if (e <= 0.04045f) return e / 12.92f;
    return float(std::pow((double(e) + 0.055) / 1.055, 2.4));
}

namespace {

constexpr int kIntervals = 4096;

struct Tables {
    std::array<float, 256> from8{};
    std::array<float, kIntervals + 2> enc{};
    std::array<float, kIntervals + 2> dec{};
    Tables() {
        for (int i = 0; i < 256; ++i) from8[i] = decode(float(i) / 255.0f);
        for (int i = 0; i <= kIntervals + 1; ++i) {
            float x = float(std::min(i, kIntervals)) / float(kIntervals);
            enc[i] = encode(x);
            dec[i] = decode(x);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

inline float lookup(const std::array<float, kIntervals + 2>& table, float x, float (*exact)(float)) {
    if (!(x >= 0.0f && x <= 1.0f)) return exact(x); // also catches NaN
    float f = x * float(kIntervals);
    int i = int(f);
    float t = f - float(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

} // namespace

float decode8(std::uint8_t value) { return tables().from8[value]; }

void encodeRow(float* p, int count) {
    const auto& t = tables();
    for (int i = 0; i < count; ++i, p += 4) {
        p[0] = lookup(t.enc, p[0], encode);
        p[1] = lookup(t.enc, p[1], encode);
        p[2] = lookup(t.enc, p[2], encode);
    }
}

void decodeRow(float* p, int count) {
    const auto& t = tables();
    for (int i = 0; i < count; ++i, p += 4) {
        p[0] = lookup(t.dec, p[0], decode);
        p[1] = lookup(t.dec, p[1], decode);
        p[2] = lookup(t.dec, p[2], decode);
    }
}

void decodeRow8(const std::uint8_t* in, float* out, int count) {
    const auto& t = tables();
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        out[0] = t.from8[in[0]];
        out[1] = t.from8[in[1]];
        out[2] = t.from8[in[2]];
        out[3] = float(in[3]) * (1.0f / 255.0f);
    }
}

void quantizeRow8(const float* in, std::uint8_t* out, int count) {
    for (int i = 0; i < count * 4; ++i) out[i] = quantize8(in[i]);
}

} // namespace zarid::srgb
