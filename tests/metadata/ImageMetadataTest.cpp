/*
 * Checks how ImageMetadata turns the tags of an image into display texts: first through its static
 * text functions alone, then through read() on small files built in a temporary folder, and last
 * on sample images. Built JPEGs need two steps in order, since writeJpeg creates the file and
 * setMetadata then opens that same file with Exiv2 to add tags. A field whose tag is missing or
 * unusable is expected as an empty optional, while the read as a whole still succeeds. The last
 * test repeats the reads on several threads and compares them with single-threaded results.
 */
#include "metadata/ImageMetadata.hpp"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <functional>
#include <map>
#include <thread>

#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// A small JPEG (grey or colour) written with TurboJPEG, then given metadata
// through exiv2.
void writeJpeg(const fs::path& path, int width, int height, bool grey = false) {
    // One byte per pixel for grey and three for RGB, with no row padding: 60 × 40 in colour takes
    // 7200 bytes. The flat value 100 will do, since the tests look at size and colour space and
    // not at the picture.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * (grey ? 1 : 3)), 100);
    tjhandle handle = tjInitCompress();
    // A null pointer with size 0 makes TurboJPEG allocate the output itself, so the buffer must go
    // back through tjFree and not through free or delete.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 tells TurboJPEG that the rows are tightly packed, as they are in pixels. A failed
    // ASSERT_EQ leaves this helper only, so the calling test carries on; it also needs the helper
    // to return void.
    ASSERT_EQ(tjCompress2(handle, pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB, &out, &size,
                          grey ? TJSAMP_GRAY : TJSAMP_420, 90, 0),
              0);
    test::writeFile(path, std::string_view(reinterpret_cast<const char*>(out), size));
    tjFree(out);
    tjDestroy(handle);
}

// The callback fills two empty containers, and these replace the tags the file had instead of
// being merged with them. Nothing reaches the disk before writeMetadata; the two set calls change
// the image object in memory.
void setMetadata(const fs::path& path, const std::function<void(Exiv2::ExifData&, Exiv2::IptcData&)>& fill) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    fill(exif, iptc);
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->writeMetadata();
}

TEST(ImageMetadataTest, TextForms) {
    using M = ImageMetadata;
    // From one second up the text is the seconds with one decimal. Below that it is one over the
    // rounded reciprocal: 1 / 0.004 = 250 gives "1/250".
    EXPECT_EQ(M::shutterSpeedText(1), "1.0 s");
    EXPECT_EQ(M::shutterSpeedText(2), "2.0 s");
    EXPECT_EQ(M::shutterSpeedText(0.5), "1/2");
    EXPECT_EQ(M::shutterSpeedText(0.004), "1/250");
    EXPECT_EQ(M::shutterSpeedText(1.0 / 3), "1/3");
    EXPECT_EQ(M::shutterSpeedText(0.4), "1/3"); // 2.5 rounds away from zero
    // Zero has no reciprocal, and 1 / 1e-300 is a finite number far beyond the range of integer
    // types. Both are expected to give no text instead of an overflowing conversion.
    EXPECT_FALSE(M::shutterSpeedText(0));
    EXPECT_FALSE(M::shutterSpeedText(1e-300));

    // The lowest bit does not count the same everywhere: 25 = 24 + 1 adds "Fired" to "Auto", but
    // 17 = 16 + 1 stays "Off" like 16. The value is streamed into the message because a loop would
    // otherwise hide which pair failed.
    const std::vector<std::pair<std::int64_t, const char*>> flashes = {
        {16, "Off"}, {24, "Auto"}, {25, "Auto, Fired"}, {1, "Fired"}, {0, "No Flash"}, {9, "Fired"}, {17, "Off"}};
    for (const auto& [v, text] : flashes) EXPECT_EQ(M::flashText(v), text) << v;

    // The first colon becomes a dash, the second does so only when it stands before a space, and
    // the seconds are dropped, which leaves 16 characters. Without a space, as in the next case,
    // the second colon therefore stays.
    EXPECT_EQ(M::dateText("2024:05:12 14:30:45"), "2024-05-12 14:30");
    EXPECT_EQ(M::dateText("2024:05:12"), "2024-05:12");
    EXPECT_EQ(M::dateText("2024:05:12 14:30"), "2024-05-12 14:30");
    EXPECT_EQ(M::dateText("12 2024:05:12"), "12 2024-05:12"); // the second colon stands after the space
    EXPECT_EQ(M::dateText(""), "");

    // The unit is chosen from the byte count before rounding. 999'999 is below one million, so it
    // stays in KB although 999.999 rounds up to 1000. Units are decimal: 12'345'678 / 1'000'000
    // gives 12.3.
    EXPECT_EQ(M::fileSizeText(999'999), "1000 KB");
    EXPECT_EQ(M::fileSizeText(1'000'000), "1.0 MB");
    EXPECT_EQ(M::fileSizeText(0), "0 KB");
    EXPECT_EQ(M::fileSizeText(12'345'678), "12.3 MB");

    // Only an exact zero, of either sign, goes without sign and decimal. 0.04 is not zero, so it
    // keeps its plus sign even though it rounds to 0.0.
    EXPECT_EQ(M::exposureBiasText(0), "0 EV");
    EXPECT_EQ(M::exposureBiasText(-0.0), "0 EV");
    EXPECT_EQ(M::exposureBiasText(0.04), "+0.0 EV");
    EXPECT_EQ(M::exposureBiasText(-1), "-1.0 EV");
    EXPECT_EQ(M::exposureBiasText(2.0 / 3), "+0.7 EV");

    EXPECT_EQ(M::meteringModeText(2), "Center-Weighted");
    EXPECT_EQ(M::meteringModeText(6), "Partial");
    EXPECT_FALSE(M::meteringModeText(255));
    EXPECT_FALSE(M::meteringModeText(0));
    EXPECT_EQ(M::exposureProgramText(3), "Aperture Priority");
    EXPECT_FALSE(M::exposureProgramText(5));
}

TEST(ImageMetadataTest, SensorGenerations) {
    // Some names begin with another name of a different generation: "X-T1" is ii but "X-T100" is
    // iii, and "X100V" is iv but "X100VI" is v. A plain prefix test would depend on the order in
    // which names are tried. The lower-case "x100v" shows that case must not matter.
    const std::vector<std::pair<const char*, std::optional<XTransVersion>>> cases = {
        {"X-T200", XTransVersion::iv}, {"X-T100", XTransVersion::iii}, {"X-T30 II", XTransVersion::iv},
        {"X100VI", XTransVersion::v},  {"X-T30", XTransVersion::iv},   {"X-T50", XTransVersion::v},
        {"X-Pro1", XTransVersion::i},  {"X-E1", XTransVersion::i},     {"X-M1", XTransVersion::i},
        {"X-Pro2", XTransVersion::iii}, {"X-E2S", XTransVersion::ii},  {"x100v", XTransVersion::iv},
        {"X-T1", XTransVersion::ii},   {"FinePix S5Pro", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& [model, expected] : cases) {
        ImageMetadata m;
        m.cameraModel = model;
        EXPECT_EQ(m.xTransVersion(), expected) << model;
    }
    // A model that was never set is a different state from the empty text in the table, and both
    // must give no generation.
    EXPECT_FALSE(ImageMetadata{}.xTransVersion());
}

TEST(ImageMetadataTest, ReadsPropertiesOfAWrittenFile) {
    test::TempDir dir;
    const auto path = dir / "portrait.jpg";
    writeJpeg(path, 60, 40);
    setMetadata(path, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc) {
        exif["Exif.Image.Make"] = "Fujifilm";
        exif["Exif.Image.Model"] = "X-Pro1";
        // The casts matter here and below, because Exiv2 picks the stored tag type from the C++
        // type that is assigned.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        // The two dates differ, so the expected dateTaken shows that DateTimeOriginal wins over
        // DateTime.
        exif["Exif.Image.DateTime"] = "2020:01:02 03:04:05";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:12 14:30:45";
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(235, 10);
        exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(0);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 1);
        exif["Exif.Photo.MeteringMode"] = uint16_t(255);
        exif["Exif.Photo.ExposureProgram"] = uint16_t(1);
        exif["Exif.Photo.Flash"] = uint16_t(25);
        exif["Exif.Photo.Contrast"] = uint16_t(0);
        exif["Exif.Photo.Saturation"] = uint16_t(2);
        exif["Exif.Photo.Sharpness"] = uint16_t(1);
        // These sizes contradict the 60 × 40 frame. The expected 40 × 60 shows that the frame
        // decides and the tags do not override it.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(6000);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(4000);
        // A plain assignment would store a single number, so the two-value list is parsed from
        // text and set as a value object. Of "400 800" the first number is expected in the result.
        Exiv2::UShortValue iso;
        iso.read("400 800");
        exif["Exif.Photo.ISOSpeedRatings"].setValue(&iso);
        Exiv2::URationalValue lat;
        // Degrees, minutes and seconds add up to decimal degrees: 35 + 30/60 = 35.5, and for the
        // longitude 139 + 45/60 + 36/3600 = 139.76.
        lat.read("35/1 30/1 0/1");
        exif["Exif.GPSInfo.GPSLatitude"].setValue(&lat);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        Exiv2::URationalValue lon;
        lon.read("139/1 45/1 36/1");
        exif["Exif.GPSInfo.GPSLongitude"].setValue(&lon);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(12, 1);
        exif["Exif.GPSInfo.GPSAltitudeRef"] = uint8_t(1);
        iptc["Iptc.Application2.Copyright"] = "IPTC rights";
        // Subscripting an IPTC key reaches the first entry with that key, so it can fill this
        // empty one with "Ada" but cannot create a second. The second byline needs add(), and the
        // two are expected joined as "Ada, Grace".
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Byline"), Exiv2::Value::create(Exiv2::string).get());
        iptc["Iptc.Application2.Byline"] = "Ada";
        Exiv2::StringValue second("Grace");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Byline"), &second);
    });

    const auto m = ImageMetadata::read(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 40); // orientation 6: upright size
    EXPECT_EQ(m->height, 60);
    // The ratio comes from a separate call on the path, which has to apply the orientation too: 40
    // / 60 and not 60 / 40.
    EXPECT_EQ(ImageMetadata::aspectRatio(path), 40.0 / 60.0);
    EXPECT_EQ(m->colorSpace, "RGB");
    EXPECT_EQ(m->cameraMake, "Fujifilm");
    EXPECT_EQ(m->xTransVersion(), XTransVersion::i);
    EXPECT_EQ(m->dateTaken, "2024-05-12 14:30");
    EXPECT_EQ(m->focalLength, "24 mm"); // 23.5 rounds away from zero
    EXPECT_FALSE(m->focalLength35mm);
    EXPECT_EQ(m->shutterSpeed, "1/250");
    EXPECT_EQ(m->aperture, "f/2.8");
    EXPECT_EQ(m->iso, "ISO 400");
    EXPECT_EQ(m->exposureBias, "-1.0 EV");
    EXPECT_FALSE(m->meteringMode);
    EXPECT_EQ(m->exposureProgram, "Manual");
    EXPECT_EQ(m->flash, "Auto, Fired");
    EXPECT_FALSE(m->exifContrast);
    EXPECT_EQ(m->exifSaturation, "High");
    EXPECT_EQ(m->exifSharpness, "Soft");
    EXPECT_EQ(m->location, "35.5000° N, 139.7600° E");
    EXPECT_EQ(m->altitude, "-12 m");
    EXPECT_EQ(m->copyright, "IPTC rights");
    EXPECT_EQ(m->artist, "Ada, Grace");
    EXPECT_FALSE(m->software);
    EXPECT_FALSE(m->fujifilm); // "Fujifilm" runs the parser, which finds no maker note
    EXPECT_FALSE(m->ricoh);
    const auto size = fs::file_size(path);
    // The expected text is computed from the finished file, because its size depends on what the
    // encoder and Exiv2 wrote.
    EXPECT_EQ(m->fileSize, ImageMetadata::fileSizeText(size));
}

TEST(ImageMetadataTest, WrongKindsAndMissingPartsLeaveFieldsAbsent) {
    test::TempDir dir;
    const auto path = dir / "odd.jpg";
    writeJpeg(path, 30, 20, true);
    setMetadata(path, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc) {
        exif["Exif.Image.Make"] = uint16_t(7);               // a number where a text is due
        exif["Exif.Image.Artist"] = "TIFF artist";
        exif["Exif.Image.Copyright"] = "TIFF rights";
        exif["Exif.Photo.FNumber"] = "2.8";                   // a text where a number is due
        // 5/2 is 2.5; cutting it down to 2 would wrongly yield "Center-Weighted", so a fraction
        // has to count as no value.
        exif["Exif.Photo.MeteringMode"] = Exiv2::URational(5, 2); // not whole
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 0); // no value
        exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(0, 1);
        // Latitude has its reference but longitude has none, and the location is expected to be
        // absent as a whole, not shown as half a position.
        exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URational(10, 1);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLongitude"] = Exiv2::URational(20, 1);
        exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(5, 1);
        iptc["Iptc.Application2.Copyright"] = "IPTC rights";
        iptc["Iptc.Application2.Byline"] = "IPTC artist";
    });
    const auto m = ImageMetadata::read(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 30);
    EXPECT_EQ(m->height, 20);
    EXPECT_EQ(ImageMetadata::aspectRatio(path), 1.5);
    EXPECT_EQ(m->colorSpace, "Gray");
    EXPECT_FALSE(m->cameraMake);
    EXPECT_FALSE(m->aperture);
    EXPECT_FALSE(m->meteringMode);
    EXPECT_FALSE(m->shutterSpeed);
    EXPECT_EQ(m->exposureBias, "0 EV");
    EXPECT_FALSE(m->location); // no LongitudeRef
    EXPECT_EQ(m->altitude, "5 m");
    EXPECT_EQ(m->copyright, "TIFF rights"); // IPTC only fills what TIFF left absent
    EXPECT_EQ(m->artist, "TIFF artist");
    EXPECT_FALSE(m->dateTaken);
}

TEST(ImageMetadataTest, UnreadableAndBareFiles) {
    test::TempDir dir;
    // Both calls must report failure through an empty result; an exception leaving them would fail
    // the test as well.
    EXPECT_FALSE(ImageMetadata::read(dir / "missing.jpg"));
    EXPECT_FALSE(ImageMetadata::aspectRatio(dir / "missing.jpg"));
    test::writeFile(dir / "text.jpg", "not an image at all");
    EXPECT_FALSE(ImageMetadata::read(dir / "text.jpg"));
    EXPECT_FALSE(ImageMetadata::aspectRatio(dir / "text.jpg"));

    const auto bare = dir / "bare.jpg";
    writeJpeg(bare, 16, 8);
    const auto m = ImageMetadata::read(bare);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 16);
    EXPECT_FALSE(m->cameraMake);
    EXPECT_FALSE(m->dateTaken);
    EXPECT_TRUE(m->fileSize);
    EXPECT_EQ(ImageMetadata::aspectRatio(bare), 2.0);
}

TEST(ImageMetadataTest, OtherFormatsTakeTheirSizeFromExiv2) {
    // A 3 × 2 RGB PNG without metadata.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00,
        0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x80, 0x01, 0x06, 0x38, 0x0b, 0x00, 0x5a, 0x14, 0x09,
        0x01, 0xb2, 0x12, 0x3d, 0x87, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    test::TempDir dir;
    const auto path = dir / "tiny.png";
    // The length is given explicitly because the bytes contain zeros, at which a plain character
    // pointer would stop.
    test::writeFile(path, std::string_view(reinterpret_cast<const char*>(png), sizeof png));
    const auto m = ImageMetadata::read(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 3);
    EXPECT_EQ(m->height, 2);
    EXPECT_FALSE(m->cameraMake);
    EXPECT_EQ(m->fileSize, "0 KB");
    EXPECT_EQ(ImageMetadata::aspectRatio(path), 1.5);
}

// ---- Real samples ----

struct Expected {
    const char* file;
    // Only the fields listed for a sample are compared. A key must be one that textsOf() produces,
    // since the lookup with at() throws for an unknown name.
    std::map<std::string, std::string> texts; // field -> display text ("" = absent)
    std::int64_t width, height;
    const char* filmSimulation; // nullptr: no Fujifilm record
};

std::map<std::string, std::optional<std::string>> textsOf(const ImageMetadata& m) {
    // With no Fujifilm record an empty one stands in, so the "fuji" keys are present in the map
    // for any image and simply hold no text.
    const FujifilmSettings fuji = m.fujifilm.value_or(FujifilmSettings{});
    return {{"fujiWB", fuji.whiteBalance}, {"fujiGrain", fuji.grainEffect}, {"fujiDR", fuji.dynamicRange},{"make", m.cameraMake},         {"model", m.cameraModel},      {"lens", m.lensModel},
            {"focal", m.focalLength},       {"focal35", m.focalLength35mm}, {"shutter", m.shutterSpeed},
            {"aperture", m.aperture},       {"iso", m.iso},                {"bias", m.exposureBias},
            {"metering", m.meteringMode},   {"program", m.exposureProgram}, {"flash", m.flash},
            {"date", m.dateTaken},          {"colour", m.colorSpace},       {"size", m.fileSize},
            {"software", m.software},       {"location", m.location},       {"altitude", m.altitude},
            {"contrast", m.exifContrast},   {"saturation", m.exifSaturation}, {"sharpness", m.exifSharpness}};
}

TEST(ImageMetadataTest, RealSamples) {
    const std::vector<Expected> cases = {
        {"fujifilm/X-E2S-FS-Velvia.JPG",
         {{"make", "FUJIFILM"}, {"model", "X-E2S"}, {"lens", "XF18-55mmF2.8-4 R LM OIS"}, {"focal", "55 mm"},
          {"focal35", "83 mm (35mm)"}, {"shutter", "1/1000"}, {"aperture", "f/9.0"}, {"iso", "ISO 200"},
          {"bias", "0 EV"}, {"metering", "Multi-Segment"}, {"program", "Manual"}, {"flash", "Off"},
          {"date", "2021-03-24 07:07"}, {"colour", "RGB"}, {"location", "50.2006° N, 9.2653° E"},
          {"altitude", "257 m"}, {"software", "Digital Camera X-E2S Ver1.10"}},
         1000, 666, "Velvia"},
        {"fujifilm/X-E2S-Automodus.JPG",
         {{"program", ""}, {"location", "50.2157° N, 5.4766° W"}, {"shutter", "1/140"}},
         1000, 666, nullptr},
        {"fujifilm/X-T50-DR-400.JPG",
         {{"model", "X-T50"}, {"bias", "-1.3 EV"}, {"shutter", "1/58"}, {"aperture", "f/6.4"},
          {"program", "Aperture Priority"}, {"flash", "No Flash"}, {"date", "2024-09-07 08:36"}, {"location", ""}},
         480, 320, "Provia"},
        {"fujifilm/X-T50-Saturation-4.JPG", {{"sharpness", "Soft"}, {"contrast", ""}}, 480, 320, "Provia"},
        {"fujifilm/X-T50-FS-REALA_ACE.JPG", {{"iso", "ISO 800"}}, 480, 320, "Reala ACE"},
        {"fujifilm/X-S10-FS-CLASSIC_NEG.JPG", {{"model", "X-S10"}, {"program", "Program AE"}}, 480, 320,
         "Classic Neg."},
        {"fujifilm/X-S10-WB-ColorTemperature-4350K.JPG", {{"fujiWB", "4350K"}}, 480, 320, "Provia"},
        {"fujifilm/X-T50-Grain-strong-small.JPG", {{"fujiGrain", "Strong/Small"}}, 480, 320, "Provia"},
        {"fujifilm/X-T50-FS-ETERNA_BLEACH_BYPASS.JPG", {{"fujiGrain", "Off"}}, 480, 320, "Bleach Bypass"},
        {"ricoh-pentax/GRIII_R0002265_nomakernote.JPG",
         {{"aperture", "f/2.8"}, {"shutter", "1/800"}, {"contrast", "High"}, {"size", "3.6 MB"}},
         4000, 2949, nullptr},
        {"other/mei_Multiple_ICC_segments_CMYK.jpg", {{"make", ""}, {"colour", "CMYK"}}, 140, 140, nullptr},
        {"other/exiftool_Apple_iPhone7.jpg",
         {{"make", "Apple"}, {"location", "53.3828° N, 1.4567° W"}, {"altitude", "72 m"}}, 8, 8, nullptr},
        {"other/exiv2-bug876_Canon_EOS6D_progressive.jpg", {{"bias", "+2.0 EV"}, {"shutter", "1/2"}}, 1500, 1000,
         nullptr},
    };
    for (const auto& c : cases) {
        const auto path = test::samplesDir() / c.file;
        ZARID_REQUIRE_SAMPLE(path);
        const auto m = ImageMetadata::read(path);
        ASSERT_TRUE(m) << c.file;
        const auto texts = textsOf(*m);
        for (const auto& [field, expected] : c.texts) {
            const auto& actual = texts.at(field);
            // An empty expected text demands absence. Otherwise "<absent>" replaces a missing
            // value, so that the failure message shows plainly that nothing was read.
            if (expected.empty()) EXPECT_FALSE(actual) << c.file << " " << field << ": " << actual.value_or("");
            else EXPECT_EQ(actual.value_or("<absent>"), expected) << c.file << " " << field;
        }
        EXPECT_EQ(m->width, c.width) << c.file;
        EXPECT_EQ(m->height, c.height) << c.file;
        // A null filmSimulation skips this comparison. Whether a record must exist is then still
        // settled by the make, further down.
        if (c.filmSimulation) {
            ASSERT_TRUE(m->fujifilm) << c.file;
            EXPECT_EQ(m->fujifilm->filmSimulation, c.filmSimulation) << c.file;
        }
        if (m->cameraMake && m->cameraMake->find("FUJIFILM") != std::string::npos) {
            EXPECT_TRUE(m->fujifilm) << c.file;
            EXPECT_FALSE(m->ricoh) << c.file;
        }
    }
}

TEST(ImageMetadataTest, RicohAndPentaxMakesRunTheRicohParserOnly) {
    // Older Ricoh and Pentax notes are not GR notes: the parser runs and
    // returns nothing, and no Fujifilm record appears.
    for (const char* file : {"ricoh-pentax/exiftool_Pentax_K10D.jpg", "ricoh-pentax/exiftool_Ricoh2_CaplioProG3.jpg"}) {
        const auto path = test::samplesDir() / file;
        ZARID_REQUIRE_SAMPLE(path);
        const auto m = ImageMetadata::read(path);
        ASSERT_TRUE(m) << file;
        EXPECT_FALSE(m->fujifilm) << file;
    }
    const auto k10d = test::samplesDir() / "ricoh-pentax/exiftool_Pentax_K10D.jpg";
    // Orientation 8 on an 8 × 8 image: the exchange changes nothing visible,
    // but the Exif fallback sizes are not used while the frame gives a size.
    const auto m = ImageMetadata::read(k10d);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 8);
    EXPECT_EQ(m->height, 8);
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(ImageMetadataTest, ThreadsReadTheSameAsOneThread) {
    const auto folder = test::samplesDir() / "fujifilm";
    ZARID_REQUIRE_SAMPLE(folder);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".JPG") files.push_back(e.path());
    std::vector<std::optional<std::string>> expected;
    for (const auto& f : files) {
        const auto m = ImageMetadata::read(f);
        // One text combines an ordinary Exif value with a maker note value, so a mix-up in either
        // shows. A file that cannot be read is kept as an empty optional, distinct from a bare
        // "|".
        expected.push_back(m ? m->shutterSpeed.value_or("") + "|" + m->fujifilm.value_or(FujifilmSettings{}).filmSimulation.value_or("")
                             : std::optional<std::string>());
    }
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed. Failures are only counted in
    // the threads and asserted once, after they end.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by copy because it changes while the threads run. The vectors
        // are shared by reference, which holds because the threads are joined before the vectors
        // go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (std::size_t i = 0; i < files.size(); ++i) {
                    // Each thread starts t files further on and wraps around, so the threads tend
                    // to parse different files at the same time. The same shifted index must pick
                    // the expected text.
                    const auto m = ImageMetadata::read(files[(i + static_cast<std::size_t>(t)) % files.size()]);
                    const std::optional<std::string> got =
                        m ? m->shutterSpeed.value_or("") + "|" +
                                m->fujifilm.value_or(FujifilmSettings{}).filmSimulation.value_or("")
                          : std::optional<std::string>();
                    if (got != expected[(i + static_cast<std::size_t>(t)) % files.size()]) ++mismatches[static_cast<std::size_t>(t)];
                }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace zarid
