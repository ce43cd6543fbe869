/*
 * Turns one photo's optional metadata fields into titled lists of label and text. For each section
 * a fresh Rows collector takes the candidate values in display order, drops the missing or blank
 * ones, and hands over what is left. The order of the statements is the order on screen, for
 * sections as well as rows.
 */
#include "editor/MetadataSections.hpp"

#include <optional>

#include "core/SignedFormat.hpp"
#include "metadata/RicohOptions.hpp"

namespace zarid {

namespace {

using Text = std::optional<std::string>;

// Text made only of whitespace comes back empty, which is how add() recognises a blank value.
std::string trimmed(const std::string& s) {
    const char* space = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

// Collects the rows of one section; callers pass every candidate and leave the filtering to add(),
// which the other adders go through as well.
class Rows {
public:
    void add(const char* label, const Text& value) {
        if (!value) return;
        std::string v = trimmed(*value);
        if (!v.empty()) rows_.push_back({label, std::move(v)});
    }
    // The number wins over the fallback text whenever it is present, and a stored 0 counts as
    // present.
    void addSigned(const char* label, const std::optional<std::int64_t>& value, const Text& fallback = {}) {
        add(label, value ? Text(formatSignedInt(*value)) : fallback);
    }
    // Hidden when the text is exactly "Off" (before trimming).
    void addUnlessOff(const char* label, const Text& value) {
        if (value && *value == "Off") return;
        add(label, value);
    }
    // Moves the rows out, so it is the last call on a collector.
    std::vector<MetadataRow> take() { return std::move(rows_); }

private:
    std::vector<MetadataRow> rows_;
};

// A missing number stays missing instead of becoming a lone suffix, so its row is dropped.
Text integerText(const std::optional<std::int64_t>& v, const char* suffix = "") {
    return v ? Text(std::to_string(*v) + suffix) : std::nullopt;
}

} // namespace

// The raw value is used as a position counted from 1: 4 reads roman[3] and gives "X-Trans IV".
// Values must stay within 1 to 5, so a new sensor generation needs its numeral added here.
std::string xTransSensorName(XTransVersion version) {
    static const char* const roman[] = {"I", "II", "III", "IV", "V"};
    return std::string("X-Trans ") + roman[rawValue(version) - 1];
}

std::vector<MetadataSection> metadataSections(const ImageMetadata& m) {
    std::vector<MetadataSection> sections;

    // The condition asks whether a field is present, not whether its text is blank, so a section
    // can appear without rows. The 35 mm equivalent alone does not open this one.
    if (m.cameraModel || m.lensModel || m.focalLength) {
        Rows r;
        r.add("Model", m.cameraModel);
        const auto sensor = m.xTransVersion();
        r.add("Sensor", sensor ? Text(xTransSensorName(*sensor)) : std::nullopt);
        r.add("Lens", m.lensModel);
        r.add("Focal Length", m.focalLength);
        r.add("Equiv.", m.focalLength35mm);
        sections.push_back({"Camera & Lens", r.take()});
    }

    // Only these three open the section; a flash or metering value by itself is not shown.
    if (m.shutterSpeed || m.aperture || m.iso) {
        Rows r;
        r.add("Shutter", m.shutterSpeed);
        r.add("Aperture", m.aperture);
        r.add("ISO", m.iso);
        r.add("Exp. Comp.", m.exposureBias);
        r.add("Metering", m.meteringMode);
        r.add("Program", m.exposureProgram);
        r.add("Flash", m.flash);
        sections.push_back({"Exposure", r.take()});
    }

    if (m.ricoh) {
        const RicohSettings& s = *m.ricoh;
        Rows r;
        r.add("Image Control", s.imageControl);
        // Contrast, saturation and sharpness fall back to the standard EXIF text when the Ricoh
        // value is missing; the other signed rows have no such substitute.
        r.addSigned("Contrast", s.contrast, m.exifContrast);
        r.addSigned("Contrast Highlight", s.contrastHighlight);
        r.addSigned("Contrast Shadow", s.contrastShadow);
        r.addSigned("Saturation", s.saturation, m.exifSaturation);
        r.addSigned("Hue", s.hue);
        r.addSigned("Sharpness", s.sharpness, m.exifSharpness);
        r.addSigned("Clarity", s.clarity);
        r.addSigned("Shading", s.shading);
        r.addSigned("Key", s.key);
        r.add("WB", s.whiteBalance);
        // 5200 becomes "5200K".
        r.add("Kelvin", integerText(s.whiteBalanceKelvin, "K"));
        r.add("WB Shift G-M", s.wbCompensationGM ? RicohOptions::gmCompensationText(*s.wbCompensationGM) : std::nullopt);
        r.add("WB Shift A-B", s.wbCompensationAB ? RicohOptions::abCompensationText(*s.wbCompensationAB) : std::nullopt);
        r.add("Filter", s.filterEffect);
        r.add("Toning", s.toning);
        r.add("Bleach Toning", s.bleachBypassToning);
        r.add("Grain", s.grainEffect);
        r.add("Highlight Corr.", s.highlightCorrection);
        r.add("Shadow Corr.", s.shadowCorrection);
        r.add("Noise Reduction", s.noiseReduction);
        r.add("Peripheral Illum.", s.peripheralIllumination);
        r.add("Distortion Corr.", s.distortionCorrection);
        r.add("CA Correction", s.chromaticAberrationCorrection);
        r.add("Diffraction Corr.", s.diffractionCorrection);
        r.add("ND Filter", s.neutralDensityFilter);
        r.add("Aspect", s.aspectRatio);
        sections.push_back({"Image Control", r.take()});
    }

    if (m.fujifilm) {
        const FujifilmSettings& s = *m.fujifilm;
        Rows r;
        r.add("Film", s.filmSimulation);
        r.add("DR", s.dynamicRange);
        // These three effects are left out when switched off, whereas a film or tone value is
        // shown whatever its text.
        r.addUnlessOff("Grain", s.grainEffect);
        r.addUnlessOff("Chrome", s.colorChromeEffect);
        r.addUnlessOff("Chrome Blue", s.colorChromeFXBlue);
        r.add("WB", s.whiteBalance);
        r.add("WB Tune", s.whiteBalanceFineTune);
        r.add("Highlight", s.highlightTone);
        r.add("Shadow", s.shadowTone);
        r.add("Sharpness", s.sharpness);
        r.add("NR", s.noiseReduction);
        r.add("Clarity", s.clarity);
        sections.push_back({"Film Simulation", r.take()});
    }

    // An altitude without a location is not shown.
    if (m.location) {
        Rows r;
        r.add("GPS", m.location);
        r.add("Altitude", m.altitude);
        sections.push_back({"Location", r.take()});
    }

    Rows r;
    // Both sides are needed, since half a size says nothing: 6000 and 4000 give "6000 × 4000".
    if (m.width && m.height)
        r.add("Size", std::to_string(*m.width) + " \u00D7 " + std::to_string(*m.height));
    r.add("File Size", m.fileSize);
    r.add("Color", m.colorSpace);
    r.add("Date", m.dateTaken);
    r.add("Made with", m.software);
    r.add("Artist", m.artist);
    r.add("Copyright", m.copyright);
    sections.push_back({"Image", r.take()});
    return sections;
}

} // namespace zarid
