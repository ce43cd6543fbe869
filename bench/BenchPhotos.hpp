#pragma once
// Generated camera-like photos for the benchmarks: 6000 × 4000 JPEGs of
// smooth gradients with fine noise, so they carry the entropy of a camera
// file (about 9 MB at quality 92).
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace zarid::bench {

inline constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

inline void writePhoto(const std::filesystem::path& file, unsigned seed, int w = kPhotoWidth, int h = kPhotoHeight) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-18, 18);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            // Mid-tones only, so the noise is never clipped away.
            const int base = 40 + ((x * 255 / w + y * 255 / h) / 2 + static_cast<int>(seed) * 17) % 160;
            p[0] = static_cast<unsigned char>(std::clamp(base + noise(rng), 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp((base * 3) / 4 + noise(rng), 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(255 - base + noise(rng), 0, 255));
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 92, 0);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    tjFree(out);
    tjDestroy(handle);
}

} // namespace zarid::bench
