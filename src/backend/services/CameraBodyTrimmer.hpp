#pragma once
// A camera body illustration cropped to its visible pixels (alpha above 8),
// so that bodies of different shapes line up in the camera pill. Nothing,
// never the untrimmed image, when the picture is empty or fully transparent.
#include <QImage>

#include <optional>

namespace zarid::CameraBodyTrimmer {

std::optional<QImage> trim(const QImage& image);

} // namespace zarid::CameraBodyTrimmer
