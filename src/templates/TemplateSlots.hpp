#pragma once
// How many photo slots a card shows, and which photos fill slots 2 to 4
// before the user picks any: the ones following the open photo in the
// filtered listing, wrapping round to its start.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "templates/TemplateID.hpp"
#include "templates/TemplateSize.hpp"

namespace zarid {

int templateSlotCount(TemplateID id, TemplateSize size);

// The `count` photos after `photo` in `listing`, wrapping; never `photo`
// itself, never one twice; empty when `photo` is not listed.
std::vector<std::filesystem::path> followingPhotos(const std::vector<std::filesystem::path>& listing,
                                                   const std::filesystem::path& photo, int count);

} // namespace zarid
