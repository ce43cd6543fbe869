#pragma once
// One-time set-up of exiv2 for the whole process: its own log output muted
// (callers report what matters to them), the XMP toolkit initialised with a
// lock for its namespace registry, and HEIF/AVIF/CR3 metadata switched on.
// Call before any exiv2 use; cheap after the first call.

namespace zarid {

void prepareExiv2();

} // namespace zarid
