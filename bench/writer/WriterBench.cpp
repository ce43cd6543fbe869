// Writing edited files of a 26-megapixel JPEG: the lossless crop next to
// `jpegtran -crop` on the same file and crop, the full render with every
// light value, every effect and ten heal spots, and the metadata carry-over
// of a full write with and without the XMP, IPTC and JFIF segments a photo
// from a library manager has. The peak resident memory of
// the process is reported as a counter (run one benchmark per process, with
// --benchmark_filter, for a figure of that benchmark alone).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "BenchSamples.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/LosslessJPEGCrop.hpp"
#include "metadata/JpegSegments.hpp"

extern char** environ;

using namespace zarid;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6240, kHeight = 4160; // 26 MP

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zarid-writer-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A photo-like 4:2:0 JPEG with an Exif segment, written once.
const fs::path& sourceFile() {
    static const fs::path file = [] {
        EditedFileWriter::RgbImage img{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3)};
        std::mt19937 rng(5);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = img.pixels.data() + (std::size_t(y) * kWidth + x) * 3;
                const double base = 110 + 60 * std::sin(x * 0.004) * std::cos(y * 0.006);
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(std::clamp(base + c * 15 + int(rng() % 13) - 6, 0.0, 255.0));
            }
        auto jpeg = *EditedFileWriter::encodeJPEG(img, 2);
        const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                                0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        jpeg = *JpegSegments::replaceExifSegment(jpeg, exif);
        const fs::path f = workDir() / "source.jpg";
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        return f;
    }();
    return file;
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// Processor time of the whole process (every thread, user and system), in seconds.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

PendingEdit cropOnly() {
    PendingEdit e;
    e.crop = CropState::forPhoto(kWidth, kHeight);
    e.crop.aspect = AspectRatio::makeFree();
    e.crop.cropPixels = {{101, 37}, {4000, 3000}};
    return e;
}

void BM_LosslessCrop(benchmark::State& state) {
    const fs::path src = sourceFile(), out = workDir() / "lossless.jpg";
    const PendingEdit edit = cropOnly();
    for (auto _ : state) {
        if (!EditedFileWriter::renderToOutput(src, out, edit)) state.SkipWithError("write failed");
    }
    reportPeakMemory(state);
}
// Single runs of either side vary by 15 % here; compare medians.
BENCHMARK(BM_LosslessCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

// The same cut by jpegtran (the crop is aligned the same way).
void BM_JpegtranCrop(benchmark::State& state) {
    const std::string src = sourceFile().string(), out = (workDir() / "jpegtran.jpg").string();
    std::vector<std::string> args = {"jpegtran", "-copy", "all", "-crop", "4000x3000+101+37", "-outfile", out, src};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "jpegtran", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("jpegtran is not installed (libjpeg-turbo-progs)");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_JpegtranCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

PendingEdit everything() {
    PendingEdit e = cropOnly();
    e.crop.angle = 0.05;
    e.crop.clampCropRect(true);
    LevelsState& l = e.levels;
    l.exposure = 0.4;
    l.contrast = 20;
    l.highlights = -30;
    l.shadows = 25;
    l.whites = 10;
    l.blacks = -10;
    l.temperature = 15;
    l.tint = -5;
    l.saturation = 10;
    l.vibrance = 20;
    EffectsState& f = e.effects;
    f.sharpnessAmount = 40;
    f.blackMist = 30;
    f.halationAmount = 30;
    f.fadeAmount = 20;
    f.grainAmount = 30;
    f.grainSize = 40;
    f.vignetteAmount = 30;
    for (int i = 0; i < 10; ++i) {
        const double x = 500 + 500 * i, y = 800 + 250 * i;
        e.heal.spots.push_back(HealSpot{{x, y}, 40.0 + 5 * i, {x + 150, y + 60}, 1, Uuid::random()});
    }
    return e;
}

// Full writes of `edit`, with the processor time of every thread per write.
void writeBench(benchmark::State& state, const PendingEdit& edit, const char* outName) {
    const fs::path src = sourceFile(), out = workDir() / outName;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        if (!EditedFileWriter::renderToOutput(src, out, edit)) state.SkipWithError("write failed");
    }
    state.counters["cpu_ms_per_write"] = (processCpuSeconds() - cpu0) * 1000 / double(state.iterations());
    reportPeakMemory(state);
}

void BM_FullWrite(benchmark::State& state) { writeBench(state, everything(), "full.jpg"); }
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The batch's light-only edit: the whole frame, +1 EV.
void BM_LightWrite(benchmark::State& state) {
    PendingEdit edit;
    edit.levels.exposure = 1;
    writeBench(state, edit, "light.jpg");
}
BENCHMARK(BM_LightWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

std::vector<std::uint8_t> segment(std::uint8_t marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> b(length + 2);
    b[0] = 0xFF;
    b[1] = marker;
    b[2] = std::uint8_t(length >> 8);
    b[3] = std::uint8_t(length);
    std::copy(payload.begin(), payload.end(), b.begin() + 4);
    return b;
}

// An XMP packet like a library manager's: some thirty properties, an edit
// history, and the usual 2 KB of padding; about 4.6 KB.
std::string libraryXmpPacket() {
    std::string history;
    for (int i = 0; i < 8; ++i)
        history += "&lt;filter name=&quot;transform:resize&quot; version=&quot;" + std::to_string(i) +
                   "&quot;&gt;&lt;param width=&quot;480&quot; height=&quot;320&quot;/&gt;&lt;/filter&gt;&#xA;";
    std::string p = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
                    " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
                    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
                    " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\" xmlns:lib=\"http://example.org/library/1.0/\""
                    " xmp:Rating=\"4\" xmp:CreatorTool=\"Library 8.4\" xmp:ModifyDate=\"2024-09-07T08:36:47Z\""
                    " photoshop:Country=\"Aruba\" photoshop:City=\"Oranjestad\" tiff:Orientation=\"1\""
                    " tiff:ImageWidth=\"6240\" tiff:ImageLength=\"4160\" tiff:Make=\"FUJIFILM\" tiff:Model=\"X-T50\""
                    " exif:PixelXDimension=\"6240\" exif:PixelYDimension=\"4160\" exif:ExposureTime=\"1/250\""
                    " exif:FNumber=\"56/10\" exif:ISOSpeedRatings=\"125\" lib:History=\"" + history + "\">"
                    "<dc:creator><rdf:Seq><rdf:li>A. Photographer</rdf:li></rdf:Seq></dc:creator>"
                    "<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>boats</rdf:li><rdf:li>evening</rdf:li>"
                    "</rdf:Bag></dc:subject>"
                    "<xmpRights:UsageTerms><rdf:Alt><rdf:li xml:lang=\"x-default\">CC BY-NC-SA 4.0</rdf:li></rdf:Alt>"
                    "</xmpRights:UsageTerms></rdf:Description></rdf:RDF></x:xmpmeta>";
    p += std::string(2048, ' ') + "<?xpacket end=\"w\"?>";
    return p;
}

// The encoder's fresh 26 MP output and two sources with its picture: one
// with the Exif and ICC segments that were always carried, one that adds an
// XMP packet, an IPTC block and a JFIF density.
struct CarryInputs {
    std::vector<std::uint8_t> output, plainSource, richSource;
};
const CarryInputs& carryInputs() {
    static const CarryInputs inputs = [] {
        std::ifstream in(sourceFile(), std::ios::binary);
        std::vector<std::uint8_t> encoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto exif = JpegSegments::findExifSegment(encoded);
        CarryInputs c;
        c.output = encoded;
        c.output.erase(c.output.begin() + std::ptrdiff_t(exif->segmentOffset),
                       c.output.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength));
        std::string profile("ICC_PROFILE\0\1\1", 14);
        profile += std::string(3144, 'p');
        const auto icc = segment(0xE2, profile);
        const std::size_t at = exif->segmentOffset + exif->segmentLength;
        c.plainSource = encoded;
        c.plainSource.insert(c.plainSource.begin() + std::ptrdiff_t(at), icc.begin(), icc.end());
        std::vector<std::uint8_t> extra = segment(0xE1, std::string(JpegSegments::xmpSignature()) + libraryXmpPacket());
        const auto iptc = segment(0xED, std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x3C", 26) +
                                            std::string("\x1C\x01\x5A\0\x03\x1B\x25\x47\x1C\x02\x50\0\x0F"
                                                        "A. Photographer\x1C\x02\x65\0\x05" "Aruba\x1C\x02\x74\0\x0F"
                                                        "CC BY-NC-SA 4.0", 60));
        extra.insert(extra.end(), icc.begin(), icc.end());
        extra.insert(extra.end(), iptc.begin(), iptc.end());
        c.richSource = encoded;
        c.richSource.insert(c.richSource.begin() + std::ptrdiff_t(at), extra.begin(), extra.end());
        // 300 dots per inch in the source's JFIF segment (unit, X, Y).
        const std::size_t jfif = 2 + 4;
        c.richSource[jfif + 7] = 1;
        for (std::size_t at : {jfif + 8, jfif + 10}) {
            c.richSource[at] = 300 >> 8;
            c.richSource[at + 1] = 300 & 0xFF;
        }
        return c;
    }();
    return inputs;
}

// Arg 0: Exif and ICC only; arg 1: with XMP, IPTC and the JFIF density too.
// The difference is what the added segments cost a full write.
void BM_CarryMetadata(benchmark::State& state) {
    const CarryInputs& c = carryInputs();
    const auto& source = state.range(0) ? c.richSource : c.plainSource;
    const auto splice = JpegSegments::spliceMetadataBytes(c.output, source, 4000, 3000, 1);
    if (!splice || (state.range(0) && splice->xmp != XmpPacket::Outcome::rewritten)) {
        state.SkipWithError("the XMP packet is not rewritten");
        return;
    }
    for (auto _ : state) {
        // The size of the cropped full write: the XMP packet's facts change.
        auto out = EditedFileWriter::carryMetadata(c.output, source, 4000, 3000, "bench");
        if (!out) state.SkipWithError("carry failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CarryMetadata)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)
    ->ReportAggregatesOnly(true);

// `--write-samples DIR`: the files a set of edits writes from the generated
// photo and from camera samples, named by photo and edit, so that the output
// of two builds can be compared byte for byte (`cmp`).
int writeSamples(const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<fs::path> photos = {sourceFile()};
    const fs::path samples = zarid::bench::samplesDir();
    for (const char* name : {"ricoh-pentax/GRIII_R0002265_nomakernote.JPG", "other/mei_Canon_PowerShot_G11.jpg",
                             "other/exiv2-bug876_Canon_EOS6D_progressive.jpg", "fujifilm/X-E2S-FS-Velvia.JPG",
                             "other/mei_Multiple_ICC_segments_CMYK.jpg"})
        if (fs::exists(samples / name)) photos.push_back(samples / name);
    PendingEdit light;
    light.levels.exposure = 1;
    PendingEdit curve = light;
    curve.levels.manualCurve = {{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    curve.levels.temperature = 20;
    PendingEdit turned = curve;
    turned.crop.rotation90 = 1;
    turned.crop.flipH = true;
    PendingEdit effects;
    effects.effects.sharpnessAmount = 40;
    effects.effects.grainAmount = 30;
    effects.effects.vignetteAmount = 30;
    effects.effects.blackMist = 30;
    effects.effects.halationAmount = 30;
    effects.effects.fadeAmount = 20;
    int failed = 0, index = 0;
    for (const fs::path& photo : photos) {
        std::ifstream in(photo, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int w = 0, h = 0;
        if (const auto info = LosslessJPEGCrop::readInfo(bytes)) {
            w = int(info->width);
            h = int(info->height);
        }
        // The edits of the benchmarks, scaled to the photo.
        PendingEdit crop;
        crop.crop = CropState::forPhoto(w, h);
        crop.crop.aspect = AspectRatio::makeFree();
        crop.crop.cropPixels = {{w * 0.016, h * 0.009}, {w * 0.64, h * 0.72}};
        PendingEdit full = crop;
        full.crop.angle = 0.05;
        full.crop.clampCropRect(true);
        full.levels = everything().levels;
        full.effects.sharpnessAmount = 40;
        full.effects.grainAmount = 30;
        full.effects.vignetteAmount = 30;
        // The batch's full edit (a glow, the light values, per-pixel
        // effects, a crop) and its per-pixel part alone.
        PendingEdit glow = crop;
        glow.levels.exposure = 0.4;
        glow.levels.contrast = 20;
        glow.levels.highlights = -30;
        glow.levels.shadows = 25;
        glow.levels.saturation = 10;
        glow.effects.grainAmount = 30;
        glow.effects.vignetteAmount = 30;
        PendingEdit banded = glow;
        glow.effects.halationAmount = 30;
        PendingEdit all = full;
        all.effects = everything().effects;
        for (int i = 0; i < 10; ++i) {
            const double x = w * (0.08 + 0.08 * i), y = h * (0.19 + 0.06 * i);
            all.heal.spots.push_back(HealSpot{{x, y}, 0.006 * w + i, {x + w * 0.024, y + h * 0.014}, 1, Uuid::random()});
        }
        const std::pair<const char*, const PendingEdit*> edits[] = {
            {"light", &light}, {"curve", &curve}, {"turned", &turned}, {"effects", &effects},
            {"crop", &crop},   {"full", &full},   {"all", &all},         {"glow", &glow}, {"banded", &banded}};
        for (const auto& [label, edit] : edits) {
            const fs::path out = dir / (std::to_string(index) + "-" + label + ".jpg");
            fs::copy_file(photo, out, fs::copy_options::overwrite_existing);
            if (!EditedFileWriter::renderToOutput(out, out, *edit)) {
                std::fprintf(stderr, "%s %s: write failed\n", photo.filename().c_str(), label);
                ++failed;
            }
        }
        ++index;
    }
    std::printf("%d photos, %d failed writes, in %s\n", index, failed, dir.c_str());
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-samples") {
        const int rc = writeSamples(fs::absolute(argv[2]).lexically_normal());
        fs::remove_all(workDir());
        return rc;
    }
    benchmark::Initialize(&argc, argv);
    sourceFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir());
    return 0;
}
