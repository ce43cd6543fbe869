#pragma once
// The bytes of the two exports, computed off the GUI thread from inputs
// captured on it: the template card painted at scale 2 (sRGB, 4:4:4) and the
// open photo rendered with its edit inside the frame (its colour space,
// profile and chroma subsampling), both JPEG quality 95 with the four export
// tags. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "edit/PendingEdit.hpp"
#include "editor/IccColorTransform.hpp"
#include "editor/Rgba8Image.hpp"
#include "templates/BorderState.hpp"
#include "templates/TemplateCard.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::TemplateExporter {

enum class ExportError { noPhoto, renderFailed, borderFailed, encodeFailed };

// The alert's informative text of each failure.
const char* description(ExportError error);

// The open photo as an export starts from it.
struct PhotoInput {
    std::shared_ptr<const Rgba8Image> image;              // upright decoded photo
    std::shared_ptr<const IccColorTransform> colorSpace;  // when not sRGB
    PendingEdit edit;
    bool hasEdits = false;         // false: the decoded pixels as they are
    bool orientationApplied = true; // false: refused (it would come out sideways)
    int subsampling = -1;          // the source's TurboJPEG chroma subsampling; 4:2:0 when unknown
};

using Result = std::variant<std::vector<std::uint8_t>, ExportError>;

// The framed photo's file.
Result framedPhoto(const PhotoInput& photo, const BorderState& border, const std::string& timestamp);

// The card's file: `override` (when not null) or the rendered photo fills slot 1.
Result card(const TemplateCard& card, TemplateSize size, CardInputs inputs, const CardImage& override,
            const PhotoInput& photo, const std::string& timestamp);

// The card's image before encoding (what `card` encodes), for tests.
QImage cardImage(const TemplateCard& card, TemplateSize size, const CardInputs& inputs);

} // namespace zarid::TemplateExporter
