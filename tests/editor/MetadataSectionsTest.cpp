// The Info panel's sections and rows of a metadata record.
#include "editor/MetadataSections.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace zarid;

namespace {

std::vector<std::string> titles(const std::vector<MetadataSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.title);
    return out;
}

// The first section with that title, or null. The pointer leads into the caller's vector, so that
// vector has to outlive it.
const MetadataSection* section(const std::vector<MetadataSection>& sections, const std::string& title) {
    for (const auto& s : sections)
        if (s.title == title) return &s;
    return nullptr;
}

// The value of a row, "" when the row is absent.
std::string value(const ImageMetadata& m, const std::string& title, const std::string& label) {
    const auto sections = metadataSections(m);
    const MetadataSection* s = section(sections, title);
    if (!s) return "";
    for (const auto& r : s->rows)
        if (r.label == label) return r.value;
    return "";
}

} // namespace

// Each case starts from an empty record and sets as little as possible, so an extra title in the
// result comes from that field alone. Some fields open no section by themselves: the 35 mm focal
// length, the exposure bias and the altitude. Image is there in every case, and last.
TEST(MetadataSections, SectionConditions) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(ImageMetadata&)> fill;
        V titles;
    };
    const Case cases[] = {
        {"empty record", [](ImageMetadata&) {}, V{"Image"}},
        {"only the 35 mm focal length", [](ImageMetadata& m) { m.focalLength35mm = "35 mm"; }, V{"Image"}},
        {"lens alone", [](ImageMetadata& m) { m.lensModel = "XF23"; }, V{"Camera & Lens", "Image"}},
        {"iso alone", [](ImageMetadata& m) { m.iso = "ISO 200"; }, V{"Exposure", "Image"}},
        {"exposure bias alone", [](ImageMetadata& m) { m.exposureBias = "0 EV"; }, V{"Image"}},
        {"altitude without location", [](ImageMetadata& m) { m.altitude = "12 m"; }, V{"Image"}},
        {"location", [](ImageMetadata& m) { m.location = "1° N"; }, V{"Location", "Image"}},
        {"everything",
         [](ImageMetadata& m) {
             // One field per section is enough to get all six titles, which pins their order. The
             // two maker settings count even when nothing is set inside them.
             m.cameraModel = "X-T5";
             m.aperture = "f/2";
             m.ricoh = RicohSettings{};
             m.fujifilm = FujifilmSettings{};
             m.location = "1° N";
         },
         V{"Camera & Lens", "Exposure", "Image Control", "Film Simulation", "Location", "Image"}},
    };
    for (const auto& c : cases) {
        ImageMetadata m;
        c.fill(m);
        EXPECT_EQ(titles(metadataSections(m)), c.titles) << c.name;
    }
    // An empty record: the bare "Image" title.
    EXPECT_TRUE(metadataSections(ImageMetadata{}).back().rows.empty());
}

TEST(MetadataSections, RowsInOrderTrimmedAndBlankOnesLeftOut) {
    ImageMetadata m;
    m.cameraModel = " X-T5 ";
    // Only whitespace, so trimming leaves nothing and the expected list has no lens row.
    m.lensModel = " \n\t ";
    m.focalLength = "23 mm";
    m.focalLength35mm = "35 mm (35mm)";
    m.cameraMake = "FUJIFILM"; // shown nowhere
    const auto sections = metadataSections(m);
    // Sensor is set nowhere above: it is derived from the camera model, and the spaces around the
    // model do not get in the way.
    const std::vector<MetadataRow> expected{
        {"Model", "X-T5"}, {"Sensor", "X-Trans V"}, {"Focal Length", "23 mm"}, {"Equiv.", "35 mm (35mm)"}};
    EXPECT_EQ(sections.front().rows, expected);

    m.cameraModel = "GR III"; // no known sensor
    EXPECT_EQ(value(m, "Camera & Lens", "Sensor"), "");
    m.cameraModel = "X-Pro3";
    EXPECT_EQ(value(m, "Camera & Lens", "Sensor"), "X-Trans IV");
}

TEST(MetadataSections, RicohValuesWithExifFallBacks) {
    ImageMetadata m;
    m.ricoh = RicohSettings{};
    m.exifContrast = "High";
    m.exifSaturation = "Low";
    m.exifSharpness = "Normal";
    // A reference into the optional's value, valid until m.ricoh is reset near the end. Changes
    // made through it reach the record that value() reads.
    RicohSettings& r = *m.ricoh;
    r.saturation = 0;
    r.sharpness = -1;
    r.hue = 2;
    r.whiteBalanceKelvin = 5200;
    r.wbCompensationGM = 0;
    r.wbCompensationAB = -1;
    r.exposureComp = 0.7; // shown nowhere
    struct Row {
        const char* label;
        const char* value;
    };
    // Set numbers carry a sign, 2 as +2 and -1 as -1, while 0 stays plain. A white balance shift
    // shows its direction as a letter and the amount without a sign: on A-B, -1 is A1 and 2 is B2;
    // on G-M, 3 is G3 and -2 is M2.
    const Row rows[] = {
        {"Contrast", "High"},   // absent: the EXIF text
        {"Saturation", "0"},    // present wins over the EXIF text
        {"Sharpness", "-1"},
        {"Hue", "+2"},
        {"Kelvin", "5200K"},
        {"WB Shift G-M", ""},   // 0: no row
        {"WB Shift A-B", "A1"},
        {"Clarity", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(value(m, "Image Control", row.label), row.value) << row.label;

    r.wbCompensationGM = 3;
    EXPECT_EQ(value(m, "Image Control", "WB Shift G-M"), "G3");
    r.wbCompensationGM = -2;
    r.wbCompensationAB = 2;
    EXPECT_EQ(value(m, "Image Control", "WB Shift G-M"), "M2");
    EXPECT_EQ(value(m, "Image Control", "WB Shift A-B"), "B2");
    r.contrast = 2;
    EXPECT_EQ(value(m, "Image Control", "Contrast"), "+2");

    // Without a Ricoh maker note the EXIF texts show nowhere.
    m.ricoh.reset();
    for (const auto& s : metadataSections(m))
        for (const auto& row : s.rows) EXPECT_NE(row.value, "High");
}

// Off in exactly this spelling drops the row. A lower-case off and an Off with a leading space
// both differ from it, so their rows stay, the second one shown trimmed.
TEST(MetadataSections, FujifilmOffIsHiddenOnlyWhenExact) {
    ImageMetadata m;
    m.fujifilm = FujifilmSettings{};
    m.fujifilm->grainEffect = "Off";
    m.fujifilm->colorChromeEffect = "off";
    m.fujifilm->colorChromeFXBlue = " Off";
    m.fujifilm->color = "+2"; // shown nowhere
    EXPECT_EQ(value(m, "Film Simulation", "Grain"), "");
    EXPECT_EQ(value(m, "Film Simulation", "Chrome"), "off");
    EXPECT_EQ(value(m, "Film Simulation", "Chrome Blue"), "Off"); // compared before trimming
    m.fujifilm->grainEffect = "Weak, Small";
    EXPECT_EQ(value(m, "Film Simulation", "Grain"), "Weak, Small");
}

TEST(MetadataSections, SizeNeedsBothSides) {
    ImageMetadata m;
    m.width = 6240;
    EXPECT_EQ(value(m, "Image", "Size"), "");
    m.height = 4160;
    EXPECT_EQ(value(m, "Image", "Size"), "6240 \u00D7 4160");
    m.fileSize = "12.3 MB";
    m.software = "  ";
    // Copied out, because the sections are a temporary that is gone after this statement. The
    // blank software text gives no row, so Size and File Size are the two left.
    const auto rows = metadataSections(m).back().rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (MetadataRow{"File Size", "12.3 MB"}));
}
