#pragma once
// Planning a split by date without touching any file: the folder's media
// files and xmp sidecars are grouped by base name, each group is dated from
// one chosen file and placed in the bucket of that date.
//
// Dates: the capture date text of an image file (EXIF DateTimeOriginal, else
// TIFF DateTime, "yyyy:MM:dd HH:mm:ss") is read as UTC, so a photo lands in
// the bucket of the calendar date the camera wrote, whatever the computer's
// time zone; sidecars, videos and files without such a text take their
// modification date, bucketed by its calendar date in UTC. Nothing depends on
// the locale. Symbolic links are never planned.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/maintenance/SplitPlan.hpp"

namespace zarid {

// Throws SplitPlannerFailure. Blocking: lists the folder once (and each bucket
// folder that exists), reads one file's metadata per group, spread over the
// process's worker threads. Keeps no state; any thread.
SplitPlan planSplit(const std::filesystem::path& folder, SplitGranularity granularity);

// The group key of a file name: the name without its last extension; for an
// xmp sidecar also without a media extension before it (DSCF0001.RAF.xmp and
// DSCF0001.xmp give DSCF0001, notes.txt.xmp gives notes.txt). Case kept.
std::string splitGroupKey(std::string_view fileName);

// JPEG before HEIC, RAW, PNG, TIFF, then video and anything else; a tie goes
// to the name that is smaller in code-point order.
std::filesystem::path choosePrimaryFile(const std::vector<std::filesystem::path>& files);

// "yyyy:MM:dd HH:mm:ss" exactly, as UTC; nothing for any other text or an
// impossible date.
std::optional<Date> parseCaptureDateText(std::string_view text);

// The bucket name of a moment in UTC: "yyyy-MM-dd", "yyyy-MM" or "yyyy".
std::string bucketNameFor(Date date, SplitGranularity granularity);

} // namespace zarid
