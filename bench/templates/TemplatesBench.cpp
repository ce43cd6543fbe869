// The exports of a 26-megapixel photo, as the export worker runs them:
// the framed photo unedited and with every adjustment (render, frame,
// encode, write), and Layout 1 painted at scale 2 and encoded (the photo
// cache emptied before each run, as for a newly opened photo). The peak
// resident memory is reported as a counter; run one benchmark per process
// (--benchmark_filter) for a figure of that benchmark alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cmath>
#include <filesystem>
#include <random>

#include "edit/EditState.hpp"
#include "editor/EditedFileWriter.hpp"
#include "templates/ExportFileWriter.hpp"
#include "templates/ExportJpeg.hpp"
#include "templates/engine/CardFixtures.hpp"
#include "templates/engine/CardPainter.hpp"
#include "templates/engine/CardPhotoCache.hpp"
#include "templates/engine/TemplateDispatch.hpp"
#include "templates/engine/TemplateExporter.hpp"
#include "ui/UiSetup.hpp"

using namespace zarid;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6240, kHeight = 4160; // 26 MP

const std::shared_ptr<const Rgba8Image>& photo() {
    static const std::shared_ptr<const Rgba8Image> image = [] {
        auto img = std::make_shared<Rgba8Image>(kWidth, kHeight);
        std::mt19937 rng(5);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = img->pixel(x, y);
                const double base = 110 + 60 * std::sin(x * 0.004) * std::cos(y * 0.006);
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(std::clamp(base + c * 15 + int(rng() % 13) - 6, 0.0, 255.0));
                p[3] = 255;
            }
        return img;
    }();
    return image;
}

fs::path output() { return fs::temp_directory_path() / ("zarid-templates-bench-" + std::to_string(::getpid()) + ".jpg"); }

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

TemplateExporter::PhotoInput input(bool edited) {
    TemplateExporter::PhotoInput in;
    in.image = photo();
    in.subsampling = 1; // 4:2:2, as Fujifilm bodies write
    EditState edit = EditState::forPhoto(kWidth, kHeight);
    if (edited) {
        edit.crop.setAngle(0.05);
        edit.crop.clampCropRect(true);
        LevelsState& l = edit.levels;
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
        EffectsState& f = edit.effectsState;
        f.sharpnessAmount = 40;
        f.blackMist = 30;
        f.halationAmount = 30;
        f.fadeAmount = 20;
        f.grainAmount = 30;
        f.grainSize = 40;
        f.vignetteAmount = 30;
    }
    in.edit = PendingEdit::from(edit, Date::now());
    in.hasEdits = edit.hasEdits();
    return in;
}

void framedExport(benchmark::State& state, bool edited) {
    const auto in = input(edited);
    const BorderState border{BorderState::Style::polaroid, "F5E9D5", 5};
    const fs::path out = output();
    for (auto _ : state) {
        auto result = TemplateExporter::framedPhoto(in, border, ExportJpeg::timestamp(std::time(nullptr)));
        auto* bytes = std::get_if<std::vector<std::uint8_t>>(&result);
        if (!bytes || ExportFileWriter::write(out, *bytes, true)) state.SkipWithError("export failed");
    }
    fs::remove(out);
    reportPeakMemory(state);
}

void BM_FramedExportUnedited(benchmark::State& state) { framedExport(state, false); }
BENCHMARK(BM_FramedExportUnedited)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FramedExportEveryAdjustment(benchmark::State& state) { framedExport(state, true); }
BENCHMARK(BM_FramedExportEveryAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Layout1PaintedAndEncoded(benchmark::State& state) {
    CardInputs in;
    in.photo = CardImage::fromRgba8(photo());
    in.context.metadata = ImageMetadata{};
    in.context.metadata->cameraMake = "FUJIFILM";
    in.context.metadata->cameraModel = "X-T5";
    in.context.metadata->iso = "ISO 400";
    in.context.recipeMatch = TemplateRecipeMatch{"Kodachrome 64", "Ana Silva", "FUJIFILM", std::nullopt};
    const TemplateCard card{TemplateID::layout1, std::nullopt};
    TemplateExporter::PhotoInput none;
    for (auto _ : state) {
        CardPhotoCache::shared().clear();
        auto result = TemplateExporter::card(card, TemplateSize::post, in, in.photo, none, "2026:01:01 00:00:00");
        if (!std::holds_alternative<std::vector<std::uint8_t>>(result)) state.SkipWithError("export failed");
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_Layout1PaintedAndEncoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

namespace {
void BM_StageEncode444(benchmark::State& state) {
    EditedFileWriter::RgbImage rgb{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3, 100)};
    for (std::size_t i = 0; i < rgb.pixels.size(); ++i) rgb.pixels[i] = std::uint8_t((i * 7919) >> 5);
    for (auto _ : state) {
        ExportJpeg::Input e;
        e.rgb = rgb.pixels.data();
        e.width = kWidth;
        e.height = kHeight;
        e.subsampling = int(state.range(0));
        benchmark::DoNotOptimize(ExportJpeg::encode(e));
    }
}
BENCHMARK(BM_StageEncode444)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_StageWrite(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(15'000'000, 7);
    for (auto _ : state) ExportFileWriter::write(output(), bytes, true);
}
BENCHMARK(BM_StageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

namespace {
void BM_StagePhotoResample(benchmark::State& state) {
    const CardImage img = CardImage::fromRgba8(photo());
    for (auto _ : state) {
        CardPhotoCache::shared().clear();
        benchmark::DoNotOptimize(CardPhotoCache::shared().photo(img, 792.0 / 1185, QSize(1584, 2370)));
    }
}
BENCHMARK(BM_StagePhotoResample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

namespace {
void BM_StageCardPaint(benchmark::State& state) {
    CardInputs in;
    in.photo = CardImage::fromRgba8(photo());
    in.context.recipeMatch = TemplateRecipeMatch{"Kodachrome 64", "Ana Silva", "FUJIFILM", std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(TemplateExporter::cardImage({TemplateID::layout1, std::nullopt}, TemplateSize::post, in));
    }
}
BENCHMARK(BM_StageCardPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

// The other cards: the heaviest of each family built, painted at scale 2 and
// encoded from the 26 MP photo and 600-pixel slots (the photo cache emptied
// each time); the canvas card (1080 × 1350 device pixels) repainted after a
// theme change and after a new 2250 × 1500 slot-1 photo; every inspector
// tile of the post size repainted after a theme change. The photo cache's
// size is reported as a counter (cache_MB; its budget is 128 MB).
namespace {

CardImage smallPhoto(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng{unsigned(seed)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(int(rng() % 256), 120 + (x * 60) / w, 80 + (y * 90) / h));
    return CardImage::fromQImage(img);
}

// Every input a card may take: the 26 MP photo, three 600-pixel slots, the
// full Ricoh settings, a caption with a long description and a body picture.
CardInputs fullInputs(CardImage main) {
    CardInputs in;
    in.photo = std::move(main);
    in.context.metadata = test::ricohFullMetadata();
    in.context.recipeMatch = TemplateRecipeMatch{"Positive Film Summer", "Ana Silva", "RICOH",
                                                 std::string(600, 'a') + " warm slide film look"};
    in.context.slot2Image = smallPhoto(600, 400, 2);
    in.context.slot2Metadata = test::ricohFullMetadata();
    in.context.slot3Image = smallPhoto(400, 600, 3);
    in.context.slot4Image = smallPhoto(600, 450, 4);
    in.context.cameraBodyImage = test::bodyPicture(1200, 800);
    return in;
}

void reportCache(benchmark::State& state) {
    state.counters["cache_MB"] = double(CardPhotoCache::shared().costBytes()) / (1024.0 * 1024.0);
}

// 0: Layout 9 with the full Ricoh grid; 1: Story 3; 2: the four-photo camera collage (story).
void BM_HeaviestCardExported(benchmark::State& state) {
    struct Card {
        TemplateCard card;
        TemplateSize size;
        const char* label;
    };
    const Card cards[] = {{{TemplateID::layout9, std::nullopt}, TemplateSize::post, "layout9 Ricoh grid"},
                          {{TemplateID::layout3, std::nullopt}, TemplateSize::story, "story3"},
                          {{TemplateID::layout12, std::string("black")}, TemplateSize::story, "camera collage"}};
    const Card& c = cards[state.range(0)];
    state.SetLabel(c.label);
    const CardInputs in = fullInputs(CardImage::fromRgba8(photo()));
    TemplateExporter::PhotoInput none;
    for (auto _ : state) {
        CardPhotoCache::shared().clear();
        auto result = TemplateExporter::card(c.card, c.size, in, in.photo, none, "2026:01:01 00:00:00");
        if (!std::holds_alternative<std::vector<std::uint8_t>>(result)) state.SkipWithError("export failed");
    }
    reportCache(state);
    reportPeakMemory(state);
}
BENCHMARK(BM_HeaviestCardExported)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

TemplateTheme nextTheme(TemplateTheme t) {
    return t == TemplateTheme::white ? TemplateTheme::dark : t == TemplateTheme::dark ? TemplateTheme::yellow
                                                                                       : TemplateTheme::white;
}

// The canvas card, Layout 9 with the full Ricoh grid, at 1080 × 1350 device
// pixels: 0 after a theme change, 1 after a new 2250 × 1500 slot-1 photo.
void BM_CanvasRepaint(benchmark::State& state) {
    const bool newPhoto = state.range(0) == 1;
    state.SetLabel(newPhoto ? "new slot-1 photo" : "theme change");
    CardInputs in = fullInputs(smallPhoto(2250, 1500, 1));
    const CardImage second = smallPhoto(2250, 1500, 9);
    CardPhotoCache::shared().clear();
    CardPainter::render(buildCard(TemplateID::layout9, TemplateSize::post, in), 1.0); // the card as shown before
    for (auto _ : state) {
        if (newPhoto) {
            state.PauseTiming();
            // A photo the cache has not seen (a new identity each time).
            in.photo = CardImage::fromRgba8(in.photo.id() == second.id() ? smallPhoto(2250, 1500, 1).pixels()
                                                                           : second.pixels());
            state.ResumeTiming();
        } else {
            in.theme = nextTheme(in.theme);
        }
        benchmark::DoNotOptimize(CardPainter::render(buildCard(TemplateID::layout9, TemplateSize::post, in), 1.0));
    }
    reportCache(state);
}
BENCHMARK(BM_CanvasRepaint)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Every tile the post size offers with a match and a two-colour body (13),
// 250 device pixels wide, after a theme change.
void BM_AllTilesAfterThemeChange(benchmark::State& state) {
    CardInputs in = fullInputs(smallPhoto(2250, 1500, 1));
    std::vector<TemplateCard> cards;
    for (int i = 0; i < 11; ++i) cards.push_back({TemplateID(i), std::nullopt});
    cards.push_back({TemplateID::layout12, std::string("black")});
    cards.push_back({TemplateID::layout12, std::string("silver")});
    const double scale = 250.0 / 1080;
    const auto paintAll = [&] {
        for (const auto& c : cards)
            benchmark::DoNotOptimize(CardPainter::render(buildCard(c.templateID, TemplateSize::post, in), scale));
    };
    CardPhotoCache::shared().clear();
    paintAll();
    for (auto _ : state) {
        in.theme = nextTheme(in.theme);
        paintAll();
    }
    state.counters["tiles"] = double(cards.size());
    reportCache(state);
}
BENCHMARK(BM_AllTilesAfterThemeChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ui::registerFonts();
    benchmark::Initialize(&argc, argv);
    photo();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
