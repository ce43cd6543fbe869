#include "editor/SrgbColorSpace.hpp"

#include <lcms2.h>

#include <cstdlib>

#include "core/Log.hpp"

namespace zarid {

void* sRGBColorSpace() {
    // A function-local static is initialised exactly once, also under races.
    static void* const profile = [] {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        if (!p) {
            log::error("ColorSpace", "The sRGB colour profile could not be created");
            std::abort();
        }
        return static_cast<void*>(p);
    }();
    return profile;
}

} // namespace zarid
