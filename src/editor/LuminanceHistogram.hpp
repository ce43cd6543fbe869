#pragma once
// The 256-bin luminance histogram drawn behind the tone curve: Rec. 709
// weights on the sRGB-encoded bytes, truncated to a bin.
#include <vector>

#include "editor/Rgba8Image.hpp"

namespace zarid {

// Raw pixel counts, 256 entries (empty for an empty image). Alpha is ignored.
std::vector<double> luminanceHistogram(Rgba8View image);

// The bin of one pixel.
int luminanceBin(int r, int g, int b);

} // namespace zarid
