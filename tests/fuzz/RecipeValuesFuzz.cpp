// Another user's recipe as the camera upload reads it: thirteen setting texts
// checked against a body of each generation. Whatever the texts, a recipe
// that is not refused writes only values on the body's steps, and a refused
// one has something that would be written.
#include <cstdint>
#include <string>

#include "camera/FujifilmRecipeWriter.hpp"
#include "metadata/SpecData.hpp"

using namespace zarid;
using namespace zarid::FujifilmRecipeWriter;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SpecData::setCatalogueDirectoryForTesting(ZARID_CATALOGUE_DIR);
    (void)SpecData::fujifilmPTP();
    (void)SpecData::fujifilmMenu();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte is the body: 0 one the catalogue lacks, else level 1 to 5.
    const int level = data[0] % 6;
    const Body body{level == 0 ? std::nullopt : std::optional<std::int64_t>(level)};
    // The rest is the thirteen texts, one a line.
    RecipeSettings s;
    std::string* fields[] = {&s.filmSimulation, &s.grainEffect, &s.colorChromeEffect, &s.colorChromeFXBlue,
                             &s.whiteBalance,   &s.whiteBalanceShift, &s.dynamicRange, &s.highlight,
                             &s.shadow,         &s.color,       &s.sharpness,  &s.noiseReduction, &s.clarity};
    std::size_t field = 0;
    for (std::size_t i = 1; i < size && field < 13; ++i) {
        if (data[i] == '\n') ++field;
        else fields[field]->push_back(static_cast<char>(data[i]));
    }
    const Parsed p = parseRecipe(s, body);
    (void)refusalReason(p.refusals);
    if (!p.refusals.empty()) {
        if (!p.filmSimulation) __builtin_trap();
        return 0;
    }
    const auto& codes = SpecData::fujifilmPTP().propertyCodes;
    const bool halves = level == 0 || level >= 4;
    for (const WriteStep& step : makeWriteSteps(p, 1, "x")) {
        const std::uint16_t u = readUInt16LE(step.payload, 0);
        const auto v = static_cast<std::int16_t>(u);
        const std::uint16_t c = step.propertyCode;
        bool onSteps = true;
        if (c == codes.highlightTone || c == codes.shadowTone) onSteps = v % (halves ? 5 : 10) == 0;
        else if (c == codes.color || c == codes.sharpness || c == codes.clarity) onSteps = v % 10 == 0;
        else if (c == codes.wbColorTempK) onSteps = u % 10 == 0;
        if (!onSteps || (c == codes.clarity && v != 0 && level >= 1 && level < 5)) __builtin_trap();
    }
    return 0;
}
