#pragma once
// How many files a batch apply renders at once: a base from installed memory,
// lowered under memory pressure.
#include <cstdint>
#include <string_view>

namespace zarid::BatchConcurrency {

enum class PressureLevel { normal, warning, critical };

// Installed memory rounded up to whole GiB (a 24 GiB machine reports about
// 23.5): under 12 GiB 2, under 24 GiB 3, else 4.
int baseCap(std::uint64_t installedBytes);

// normal: the base; warning: one less, at least 1; critical: 1.
int capFor(PressureLevel level, int baseCap);

// How many files of edits that hold the whole picture may be in flight
// where `cap` files may (the cap for the pressure level of base `base`): as
// the cap of a base of at most three (a 24 MP photo rendered on a float
// buffer of the frame, as sharpening needs, holds about half a GiB while it
// renders, and three keep such a batch under 2 GiB), so
// that warning still takes one away and critical leaves one.
int wholePictureCap(int cap, int base);

// How many files of edits written a band at a time (a few MB each, one
// thread each when the photo has no restart markers) may be in flight where
// `cap` files of other edits may: enough to keep every processor busy, at
// most four times the cap, and one when the cap is one (critical pressure).
int bandedCap(int cap, int processors);

std::string_view levelName(PressureLevel level);

} // namespace zarid::BatchConcurrency
