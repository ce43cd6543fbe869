#include "metadata/Exiv2Setup.hpp"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace zarid {

namespace {

// Guards the XMP toolkit's namespace registry, which parsing a packet with
// an unknown namespace changes.
void lockXmpRegistry(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock) mutex->lock();
    else mutex->unlock();
}

} // namespace

void prepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        static std::recursive_mutex registry;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpRegistry, &registry);
        Exiv2::enableBMFF(true); // HEIF/AVIF/CR3 metadata and sizes
    });
}

} // namespace zarid
