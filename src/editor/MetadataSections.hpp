#pragma once
// The Info panel's sections of one photo's metadata: which sections show,
// their rows in order, and each value's text (trimmed; rows without a value
// left out).
#include <string>
#include <vector>

#include "metadata/ImageMetadata.hpp"

namespace zarid {

struct MetadataRow {
    std::string label;
    std::string value; // trimmed, never empty
    bool operator==(const MetadataRow&) const = default;
};

struct MetadataSection {
    std::string title;
    std::vector<MetadataRow> rows;
    bool operator==(const MetadataSection&) const = default;
};

// In order: "Camera & Lens", "Exposure", "Image Control" (Ricoh),
// "Film Simulation" (Fujifilm), "Location", "Image", each under its
// condition; "Image" always, even without rows.
std::vector<MetadataSection> metadataSections(const ImageMetadata& metadata);

// "X-Trans IV" and so on.
std::string xTransSensorName(XTransVersion version);

} // namespace zarid
