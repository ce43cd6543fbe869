/*
 * Carries what RicohMakerNoteParser reads from one photo, with numbers for graded settings and
 * text for named choices. The fields are independent of each other, so each has to be tested
 * before use.
 */
#pragma once
// The in-camera settings a Ricoh maker note records. Every field is empty
// unless its source in the maker note was present and decodable.
#include <cstdint>
#include <optional>
#include <string>

namespace zarid {

struct RicohSettings {
    std::optional<std::string> imageControl;
    // A stored 0 differs from an empty field: 0 is a decoded value, empty means that nothing was
    // decoded. The same holds for the other numeric fields.
    std::optional<std::int64_t> saturation;
    std::optional<std::int64_t> hue;
    std::optional<std::int64_t> contrast;
    std::optional<std::int64_t> contrastHighlight;
    std::optional<std::int64_t> contrastShadow;
    std::optional<std::int64_t> sharpness;
    std::optional<std::int64_t> clarity;
    std::optional<std::int64_t> key;
    std::optional<std::int64_t> shading;
    std::optional<std::string> whiteBalance;
    std::optional<std::int64_t> whiteBalanceKelvin;
    std::optional<std::int64_t> wbCompensationAB;
    std::optional<std::int64_t> wbCompensationGM;
    std::optional<std::string> filterEffect;
    std::optional<std::string> toning;
    std::optional<std::string> bleachBypassToning;
    std::optional<std::string> grainEffect;
    // A double, unlike the other numbers here, so that fractions of an EV can be held.
    std::optional<double> exposureComp; // EV
    std::optional<std::string> shadowCorrection;
    std::optional<std::string> highlightCorrection;
    std::optional<std::string> noiseReduction;
    std::optional<std::string> peripheralIllumination;
    std::optional<std::string> distortionCorrection;
    std::optional<std::string> chromaticAberrationCorrection;
    std::optional<std::string> diffractionCorrection;
    std::optional<std::string> neutralDensityFilter;
    std::optional<std::string> aspectRatio;
};

} // namespace zarid
