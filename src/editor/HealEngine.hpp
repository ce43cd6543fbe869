#pragma once
// Renders heal spots into an image and finds, for a spot the user paints, a
// place of the same image to copy texture from.
//
// A spot is a guided Poisson fill: inside its disc the pixels are rebuilt so
// that they carry the gradients of the source disc while meeting the
// surrounding pixels at the disc's edge, solved by successive over-relaxation
// in linear light, then feathered into the image with the spot's opacity.
// The source search compares rings of CIE L*a*b* samples around the target
// with rings around candidate centres on a grid near it, keeping only
// candidates on skin when a face-skin mask is known.
//
// Images are 8-bit sRGB RGBA (the fourth byte is neither read nor written),
// rows from the top; spot coordinates are image pixels, y downwards.
// Stateless; any thread, concurrently.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/Geometry.hpp"
#include "edit/HealSpot.hpp"
#include "editor/FaceSkinMask.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid::HealEngine {

// `image` itself when `spots` is empty; otherwise a healed copy, or nothing
// when the copy cannot be allocated (callers go on with the unhealed image).
std::shared_ptr<const Rgba8Image> applyHealSpots(const std::vector<HealSpot>& spots,
                                                 std::shared_ptr<const Rgba8Image> image);

// Blends the spots into `pixels` in list order, each reading what the ones
// before it left.
void blendSpots(const std::vector<HealSpot>& spots, MutableRgba8View pixels);
void blendSpot(const HealSpot& spot, MutableRgba8View pixels);

// The centre of the best source disc for a spot at `target` with brush
// radius `radius`, or nothing when no candidate qualifies. `skinMask`, when
// given, has the image's size.
std::optional<Point> findBestSourcePatch(Rgba8View image, const FaceSkinMask* skinMask, Point target,
                                         double radius);

// ---- The pieces, for tests ----

struct Lab {
    double L, a, b;
};
// Linear light of an 8-bit sRGB code (single precision, from a table).
float srgbToLinear(std::uint8_t code);
// sRGB-encoded value of linear light (single precision).
float linearToSrgb(float linear);
Lab srgbToLab(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Feather weight of a cell at distance `e` from the centre, radius r, opacity p.
float featherWeight(float e, float r, float p);

} // namespace zarid::HealEngine
