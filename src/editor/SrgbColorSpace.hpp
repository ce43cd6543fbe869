#pragma once
// The process-wide sRGB colour space. (The transfer curve is in SrgbTransfer.)

namespace zarid {

// An lcms2 profile handle (cmsHPROFILE) of sRGB, created once on first use,
// from any thread, and kept for the life of the process. Read-only.
void* sRGBColorSpace();

} // namespace zarid
