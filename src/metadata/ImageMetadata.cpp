#include "metadata/ImageMetadata.hpp"

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "core/Numbers.hpp"
#include "metadata/Exiv2Setup.hpp"
#include "metadata/FujifilmMakerNoteParser.hpp"
#include "metadata/RicohMakerNoteParser.hpp"

// How values are taken from the file follows the platform image source the
// summary was designed on (see docs/metadata.md):
// - a value counts only in the kind the field names: texts are ASCII
//   entries, numbers are single numeric entries (integers, rationals, floats),
//   lists are numeric entries of any count; anything else is absent;
// - an "integer" given as a rational or float counts only when it is whole;
//   a rational with a zero denominator or a non-finite number is absent;
// - texts are as stored, up to the first NUL byte, without trimming;
// - GPS latitude and longitude are the degrees, minutes and seconds folded
//   into one number of degrees; the reference letters come separately;
// - pixel size and colour model come from the image itself (the JPEG frame
//   header through TurboJPEG), not from the EXIF block.

namespace zarid {

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- File access ----

// The bytes of a JPEG from SOI through its first SOS segment: everything the
// header read and the metadata need, without the compressed scan.
bool readJpegHeaders(const std::filesystem::path& file, Bytes& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    if (bytes.capacity() > (std::size_t(4) << 20)) bytes.shrink_to_fit(); // after an unusually large header
    std::size_t want = 64 * 1024;
    while (true) {
        const std::size_t had = bytes.size();
        bytes.resize(want);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want - had));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        const bool atEnd = bytes.size() < want;
        if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return true; // not a JPEG: caller decides
        // Walk to SOS; stop reading once its header is in.
        std::size_t m = 2;
        while (m + 3 < bytes.size()) {
            if (bytes[m] != 0xFF) return true;
            if (bytes[m + 1] == 0xFF) { // fill byte
                ++m;
                continue;
            }
            const std::size_t length = (std::size_t(bytes[m + 2]) << 8) | bytes[m + 3];
            if (length < 2) return true;
            if (bytes[m + 1] == 0xDA) {
                if (m + 2 + length <= bytes.size()) {
                    bytes.resize(m + 2 + length);
                    return true;
                }
                break;
            }
            m += length + 2;
        }
        if (atEnd || want >= (std::size_t(64) << 20)) return true;
        want *= 4;
    }
}

// The segments the summary reads, in file order: SOI, the Exif APP1, IPTC
// (APP13), the JFIF and Adobe markers (APP0, APP14) that decide the colour
// model, comments, and every non-APP segment through SOS. ICC profiles, XMP
// packets, previews and other APPn blocks are left out: nothing here reads
// them and parsing them can cost far more than the rest.
void summarySegments(const Bytes& headers, Bytes& out) {
    out.clear();
    if (headers.size() < 4) {
        out = headers;
        return;
    }
    out.insert(out.end(), headers.begin(), headers.begin() + 2);
    std::size_t m = 2;
    while (m + 3 < headers.size() && headers[m] == 0xFF) {
        const std::uint8_t marker = headers[m + 1];
        if (marker == 0xFF) {
            ++m;
            continue;
        }
        const std::size_t length = (std::size_t(headers[m + 2]) << 8) | headers[m + 3];
        if (length < 2) break;
        const std::size_t end = std::min(headers.size(), m + 2 + length);
        bool keep = true;
        if (marker >= 0xE0 && marker <= 0xEF) {
            static constexpr std::uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
            keep = marker == 0xE0 || marker == 0xED || marker == 0xEE ||
                   (marker == 0xE1 && m + 10 <= headers.size() && std::equal(exif, exif + 6, headers.begin() + m + 4));
        }
        if (keep) out.insert(out.end(), headers.begin() + m, headers.begin() + end);
        if (marker == 0xDA) break;
        m += length + 2;
    }
}

struct PixelHeader {
    std::optional<std::int64_t> width, height;
    std::optional<std::string> colorModel;
};

PixelHeader jpegPixelHeader(const Bytes& bytes) {
    PixelHeader h;
    tjhandle handle = tjInitDecompress();
    if (!handle) return h;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colorspace) == 0) {
        h.width = width;
        h.height = height;
        switch (colorspace) {
        case TJCS_GRAY: h.colorModel = "Gray"; break;
        case TJCS_CMYK:
        case TJCS_YCCK: h.colorModel = "CMYK"; break;
        default: h.colorModel = "RGB"; break;
        }
    }
    tjDestroy(handle);
    return h;
}

// The image's properties: pixel header plus the exiv2 image (for EXIF, GPS
// and IPTC), whichever of them could be read.
// Per-thread read buffers, kept between calls so that reading many files
// does not fault in fresh memory for each one.
struct ReadBuffers {
    Bytes headers; // the file from SOI through the SOS header
    Bytes summary; // the segments exiv2 reads (in place, so they must outlive the image)
};
thread_local ReadBuffers buffers;

struct Source {
    bool isJpeg = false;
    std::span<const std::uint8_t> headers; // JPEG only, in `buffers`
    PixelHeader pixels;
    std::unique_ptr<Exiv2::Image> image;
};

std::optional<Source> openSource(const std::filesystem::path& file) {
    prepareExiv2();
    Source s;
    Bytes* bytes = &buffers.headers;
    if (!readJpegHeaders(file, *bytes)) return std::nullopt;
    s.isJpeg = bytes->size() >= 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8;
    try {
        if (s.isJpeg) {
            summarySegments(*bytes, buffers.summary);
            s.pixels = jpegPixelHeader(buffers.summary);
            s.image.reset(
                Exiv2::ImageFactory::open(buffers.summary.data(), static_cast<long>(buffers.summary.size())).release());
        } else {
            s.image.reset(Exiv2::ImageFactory::open(file.string()).release());
        }
        if (s.image.get()) s.image->readMetadata();
    } catch (const std::exception&) {
        // A metadata block exiv2 cannot read leaves only what the header gave.
        if (!s.isJpeg) s.image.reset();
    }
    if (s.isJpeg) s.headers = *bytes;
    if (!s.isJpeg) {
        if (!s.image.get()) return std::nullopt; // no image source for this file
        try {
            if (s.image->pixelWidth() > 0) s.pixels.width = s.image->pixelWidth();
            if (s.image->pixelHeight() > 0) s.pixels.height = s.image->pixelHeight();
        } catch (const std::exception&) {
        }
    }
    if (s.isJpeg && !s.pixels.width && !s.image.get()) return std::nullopt;
    return s;
}

// ---- Typed reads ----

bool isNumeric(Exiv2::TypeId t) {
    switch (t) {
    case Exiv2::unsignedByte: case Exiv2::unsignedShort: case Exiv2::unsignedLong:
    case Exiv2::unsignedRational: case Exiv2::signedByte: case Exiv2::signedShort:
    case Exiv2::signedLong: case Exiv2::signedRational: case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: case Exiv2::unsignedLongLong: case Exiv2::signedLongLong:
        return true;
    default:
        return false;
    }
}

std::optional<double> numberAt(const Exiv2::Value& v, long n) {
    const auto t = v.typeId();
    double d;
    if (t == Exiv2::unsignedRational || t == Exiv2::signedRational) {
        const auto r = v.toRational(n);
        if (r.second == 0) return std::nullopt;
        d = static_cast<double>(r.first) / static_cast<double>(r.second);
    } else if (t == Exiv2::tiffFloat || t == Exiv2::tiffDouble) {
        d = static_cast<double>(v.toFloat(n));
    } else {
        d = static_cast<double>(v.toLong(n));
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::int64_t> wholeNumber(std::optional<double> d) {
    if (!d || std::trunc(*d) != *d || std::fabs(*d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(*d);
}

class ExifReader {
public:
    explicit ExifReader(const Exiv2::ExifData* data) : data_(data) {}

    std::optional<std::string> text(const char* key) const {
        const auto* v = value(key);
        if (!v || v->typeId() != Exiv2::asciiString) return std::nullopt;
        std::string s = v->toString();
        if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
        return s;
    }
    std::optional<double> real(const char* key) const {
        const auto* v = value(key);
        if (!v || !isNumeric(v->typeId()) || v->count() != 1) return std::nullopt;
        return numberAt(*v, 0);
    }
    std::optional<std::int64_t> integer(const char* key) const { return wholeNumber(real(key)); }
    // A list of integers; nothing when any element is not one.
    std::optional<std::vector<std::int64_t>> integers(const char* key) const {
        const auto* v = value(key);
        if (!v || !isNumeric(v->typeId())) return std::nullopt;
        std::vector<std::int64_t> out;
        for (long i = 0; i < v->count(); ++i) {
            const auto n = wholeNumber(numberAt(*v, i));
            if (!n) return std::nullopt;
            out.push_back(*n);
        }
        return out;
    }
    // Degrees, minutes and seconds folded into degrees.
    std::optional<double> degrees(const char* key) const {
        const auto* v = value(key);
        if (!v || !isNumeric(v->typeId()) || v->count() < 1 || v->count() > 3) return std::nullopt;
        double total = 0, scale = 1;
        for (long i = 0; i < v->count(); ++i, scale *= 60) {
            const auto part = numberAt(*v, i);
            if (!part) return std::nullopt;
            total += *part / scale;
        }
        return total;
    }

private:
    const Exiv2::Value* value(const char* key) const {
        if (!data_) return nullptr;
        const auto it = data_->findKey(Exiv2::ExifKey(key));
        if (it == data_->end()) return nullptr;
        return &it->value();
    }
    const Exiv2::ExifData* data_;
};

std::optional<std::string> iptcText(const Exiv2::IptcData& iptc, const char* key) {
    const auto it = iptc.findKey(Exiv2::IptcKey(key));
    if (it == iptc.end() || it->typeId() != Exiv2::string) return std::nullopt;
    return it->toString();
}

std::optional<std::string> iptcTextList(const Exiv2::IptcData& iptc, const char* key) {
    const Exiv2::IptcKey wanted(key);
    std::optional<std::string> joined;
    for (const auto& datum : iptc) {
        if (datum.tag() != wanted.tag() || datum.record() != wanted.record()) continue;
        if (datum.typeId() != Exiv2::string) return std::nullopt;
        joined = joined ? *joined + ", " + datum.toString() : datum.toString();
    }
    return joined;
}

bool swapsAxes(std::optional<std::int64_t> orientation) {
    return orientation && *orientation >= 5 && *orientation <= 8;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::string> lowContrastText(std::optional<std::int64_t> v, const char* low, const char* high) {
    if (v == 1) return low;
    if (v == 2) return high;
    return std::nullopt;
}

} // namespace

// ---- Text forms ----

std::optional<std::string> ImageMetadata::shutterSpeedText(double t) {
    if (!std::isfinite(t) || t <= 0) return std::nullopt;
    if (t >= 1) return formatFixed(t, 1) + " s";
    const double reciprocal = std::round(1.0 / t);
    if (!std::isfinite(reciprocal) || reciprocal >= 9.2e18) return std::nullopt;
    return "1/" + std::to_string(static_cast<std::int64_t>(reciprocal));
}

std::string ImageMetadata::flashText(std::int64_t value) {
    const bool fired = (value & 1) != 0;
    switch ((value >> 3) & 3) {
    case 2: return "Off";
    case 3: return fired ? "Auto, Fired" : "Auto";
    default: return fired ? "Fired" : "No Flash";
    }
}

std::string ImageMetadata::dateText(std::string_view stored) {
    std::string s(stored);
    const auto first = s.find(':');
    if (first != std::string::npos) {
        s[first] = '-';
        const auto second = s.find(':', first + 1);
        const auto space = s.find(' ');
        if (second != std::string::npos && space != std::string::npos && second < space) s[second] = '-';
    }
    // Cut to 16 characters (code points), never inside a UTF-8 sequence.
    std::size_t chars = 0, cut = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == 16) {
            cut = i;
            break;
        }
        ++chars;
    }
    if (cut < s.size()) s.resize(cut);
    return s;
}

std::string ImageMetadata::fileSizeText(std::uint64_t n) {
    if (n < 1'000'000) return formatFixed(static_cast<double>(n) / 1000.0, 0) + " KB";
    return formatFixed(static_cast<double>(n) / 1'000'000.0, 1) + " MB";
}

std::optional<std::string> ImageMetadata::meteringModeText(std::int64_t v) {
    static const std::array<const char*, 6> names = {"Average", "Center-Weighted", "Spot", "Multi-Spot",
                                                      "Multi-Segment", "Partial"};
    if (v < 1 || v > 6) return std::nullopt;
    return names[static_cast<std::size_t>(v - 1)];
}

std::optional<std::string> ImageMetadata::exposureProgramText(std::int64_t v) {
    static const std::array<const char*, 4> names = {"Manual", "Program AE", "Aperture Priority", "Shutter Priority"};
    if (v < 1 || v > 4) return std::nullopt;
    return names[static_cast<std::size_t>(v - 1)];
}

std::string ImageMetadata::exposureBiasText(double v) {
    if (v == 0) return "0 EV";
    return (std::signbit(v) ? "-" : "+") + formatFixed(std::fabs(v), 1) + " EV";
}

// ---- Reading ----

std::optional<ImageMetadata> ImageMetadata::read(const std::filesystem::path& file) {
    auto source = openSource(file);
    if (!source) return std::nullopt;
    ImageMetadata m;
    const Exiv2::ExifData* exifData = source->image.get() ? &source->image->exifData() : nullptr;
    const ExifReader exif(exifData);

    // Pixel size, upright.
    m.width = source->pixels.width;
    m.height = source->pixels.height;
    if (swapsAxes(exif.integer("Exif.Image.Orientation"))) std::swap(m.width, m.height);
    m.colorSpace = source->pixels.colorModel;

    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec) m.fileSize = fileSizeText(size);

    // TIFF.
    m.cameraMake = exif.text("Exif.Image.Make");
    m.cameraModel = exif.text("Exif.Image.Model");
    m.artist = exif.text("Exif.Image.Artist");
    m.copyright = exif.text("Exif.Image.Copyright");
    m.software = exif.text("Exif.Image.Software");
    if (const auto date = exif.text("Exif.Image.DateTime")) m.dateTaken = dateText(*date);

    // EXIF.
    m.lensModel = exif.text("Exif.Photo.LensModel");
    if (const auto f = exif.real("Exif.Photo.FocalLength")) m.focalLength = formatFixed(*f, 0) + " mm";
    if (const auto f = exif.integer("Exif.Photo.FocalLengthIn35mmFilm"); f && *f >= 1)
        m.focalLength35mm = std::to_string(*f) + " mm (35mm)";
    if (const auto t = exif.real("Exif.Photo.ExposureTime")) m.shutterSpeed = shutterSpeedText(*t);
    if (const auto f = exif.real("Exif.Photo.FNumber")) m.aperture = "f/" + formatFixed(*f, 1);
    if (const auto iso = exif.integers("Exif.Photo.ISOSpeedRatings"); iso && !iso->empty())
        m.iso = "ISO " + std::to_string(iso->front());
    if (const auto date = exif.text("Exif.Photo.DateTimeOriginal")) m.dateTaken = dateText(*date);
    if (const auto bias = exif.real("Exif.Photo.ExposureBiasValue")) m.exposureBias = exposureBiasText(*bias);
    if (const auto v = exif.integer("Exif.Photo.MeteringMode")) m.meteringMode = meteringModeText(*v);
    if (const auto v = exif.integer("Exif.Photo.ExposureProgram")) m.exposureProgram = exposureProgramText(*v);
    if (const auto v = exif.integer("Exif.Photo.Flash")) m.flash = flashText(*v);
    m.exifContrast = lowContrastText(exif.integer("Exif.Photo.Contrast"), "Low", "High");
    m.exifSaturation = lowContrastText(exif.integer("Exif.Photo.Saturation"), "Low", "High");
    m.exifSharpness = lowContrastText(exif.integer("Exif.Photo.Sharpness"), "Soft", "Hard");
    if (!m.width) m.width = exif.integer("Exif.Photo.PixelXDimension");
    if (!m.height) m.height = exif.integer("Exif.Photo.PixelYDimension");

    // GPS.
    const auto lat = exif.degrees("Exif.GPSInfo.GPSLatitude");
    const auto latRef = exif.text("Exif.GPSInfo.GPSLatitudeRef");
    const auto lon = exif.degrees("Exif.GPSInfo.GPSLongitude");
    const auto lonRef = exif.text("Exif.GPSInfo.GPSLongitudeRef");
    if (lat && latRef && lon && lonRef)
        m.location = formatFixed(*lat, 4) + "° " + *latRef + ", " + formatFixed(*lon, 4) + "° " + *lonRef;
    if (auto alt = exif.real("Exif.GPSInfo.GPSAltitude")) {
        if (exif.integer("Exif.GPSInfo.GPSAltitudeRef") == 1) *alt = -*alt;
        m.altitude = formatFixed(*alt, 0) + " m";
    }

    // IPTC.
    if (source->image.get()) {
        const auto& iptc = source->image->iptcData();
        if (!m.copyright) m.copyright = iptcText(iptc, "Iptc.Application2.Copyright");
        if (!m.artist) m.artist = iptcTextList(iptc, "Iptc.Application2.Byline");
    }

    // Maker notes.
    if (m.cameraMake) {
        const std::string make = asciiUpper(*m.cameraMake);
        if (make.find("FUJIFILM") != std::string::npos) {
            m.fujifilm = source->isJpeg ? FujifilmMakerNoteParser::parseBytes(source->headers)
                                        : FujifilmMakerNoteParser::parse(file);
        } else if (make.find("RICOH") != std::string::npos || make.find("PENTAX") != std::string::npos) {
            m.ricoh = source->isJpeg ? RicohMakerNoteParser::parseBytes(source->headers)
                                     : RicohMakerNoteParser::parse(file);
        }
    }
    return m;
}

std::optional<ImageMetadata::CaptureDateTexts> ImageMetadata::captureDateTexts(const std::filesystem::path& file) {
    const auto source = openSource(file);
    if (!source || !source->image.get()) return std::nullopt;
    const ExifReader exif(&source->image->exifData());
    return CaptureDateTexts{exif.text("Exif.Photo.DateTimeOriginal"), exif.text("Exif.Image.DateTime")};
}

std::optional<double> ImageMetadata::aspectRatio(const std::filesystem::path& file) {
    const auto source = openSource(file);
    if (!source || !source->pixels.width || !source->pixels.height) return std::nullopt;
    const double w = static_cast<double>(*source->pixels.width), h = static_cast<double>(*source->pixels.height);
    if (w <= 0 || h <= 0) return std::nullopt;
    const ExifReader exif(source->image.get() ? &source->image->exifData() : nullptr);
    return swapsAxes(exif.integer("Exif.Image.Orientation")) ? h / w : w / h;
}

// ---- Sensor generation ----

std::optional<XTransVersion> ImageMetadata::xTransVersionOfModel(std::string_view model) {
    using V = XTransVersion;
    struct Row { const char* text; V version; };
    // Longer names stand before the shorter names they contain where the
    // generations differ. The X-Pro1 is an X-Trans I body, like the X-E1.
    static const Row rows[] = {
        {"X100VI", V::v}, {"X-T50", V::v},    {"X-M5", V::v},    {"X-T5", V::v},     {"X-H2S", V::v},
        {"X-H2", V::v},   {"X-S20", V::v},    {"X100V", V::iv},  {"X-T4", V::iv},    {"X-S10", V::iv},
        {"X-E4", V::iv},  {"X-T30 II", V::iv}, {"X-T30II", V::iv}, {"X-PRO3", V::iv}, {"X-T3", V::iv},
        {"X-T30", V::iv}, {"X-T200", V::iv},  {"X-A7", V::iv},   {"X-T2", V::iii},   {"X-PRO2", V::iii},
        {"X-T20", V::iii}, {"X-T100", V::iii}, {"X-H1", V::iii}, {"X-E3", V::iii},   {"X100F", V::iii},
        {"X-A5", V::iii}, {"X-T1", V::ii},    {"X-T10", V::ii},  {"X-PRO1", V::i},   {"X-E2", V::ii},
        {"X100T", V::ii}, {"X100S", V::ii},   {"X-A2", V::ii},   {"X-A3", V::ii},    {"X-M1", V::i},
        {"X-A1", V::i},   {"X-E1", V::i},     {"X100", V::i},
    };
    const std::string upper = asciiUpper(model);
    for (const auto& row : rows)
        if (upper.find(row.text) != std::string::npos) return row.version;
    return std::nullopt;
}

std::optional<XTransVersion> ImageMetadata::xTransVersion() const {
    if (!cameraModel) return std::nullopt;
    return xTransVersionOfModel(*cameraModel);
}

} // namespace zarid
