// The avatar crop's decode of a 26-megapixel camera JPEG (6240 × 4160),
// upright and at most 2048 pixels on its longer side (1560 × 1040, a quarter
// DCT scale). The heap is counted
// by wrapping the allocator: `extra_peak_MB` is the most the decode held at
// once above what was allocated before it started.
//
// The public profile's recipe list, recomputed on every render: the filter,
// a name search that keeps most of them ("a") and each sort over 1,000 recipes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>

#include <atomic>
#include <filesystem>

#include "../BenchPhotos.hpp"
#include "account/AvatarCropModel.hpp"
#include "recipes/views/PublicProfileModel.hpp"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void counted(void* p) {
    if (!p) return;
    const long long now = liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
void uncounted(void* p) {
    if (p) liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

} // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n) {
    uncounted(old);
    void* p = __libc_realloc(old, n);
    counted(p ? p : (n == 0 ? nullptr : old));
    return p;
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12; // ENOMEM
    counted(p);
    *out = p;
    return 0;
}
void* aligned_alloc(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
}

namespace {

const std::filesystem::path& photo() {
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() / "zarid-bench-avatar-26mp.jpg";
        zarid::bench::writePhoto(path, 5, 6240, 4160);
        return path;
    }();
    return file;
}

void BM_AvatarCropDecode26MP(benchmark::State& state) {
    const QString path = QString::fromStdString(photo().string());
    long long extra = 0;
    for (auto _ : state) {
        const long long before = liveBytes.load();
        peakBytes.store(before);
        auto result = zarid::AvatarCropModel::decodeFile(path);
        extra = std::max(extra, peakBytes.load() - before);
        if (!std::holds_alternative<QImage>(result) || std::get<QImage>(result).width() > 2048 ||
            std::get<QImage>(result).width() < 1024)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(result);
    }
    state.counters["extra_peak_MB"] = double(extra) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AvatarCropDecode26MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 recipes with varied names, dates, favourites and film simulations
// (one in eight black and white, one in ten Ricoh).
std::vector<zarid::Recipe> profileRecipes() {
    static const char* words[] = {"Kodachrome", "Velvia", "Street", "Night", "Portra", "Acros", "Summer",
                                  "Émulsion", "Golden", "Harbour", "Fog", "Neon"};
    static const char* films[] = {"Classic Chrome", "Velvia", "Provia", "Classic Negative", "Eterna", "Pro Neg. Std",
                                  "Nostalgic Neg.", "Acros+R"};
    std::vector<zarid::Recipe> out(1000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& r = out[i];
        r.id = zarid::Uuid::random();
        r.name = std::string(words[i % 12]) + " " + words[(i * 7 + 3) % 12] + " " + std::to_string(i);
        r.author = "Ada";
        r.visibility = "published";
        r.favoriteCount = static_cast<std::int64_t>((i * 37) % 101);
        if (i % 10 == 9) {
            r.cameraBrand = "ricoh";
            zarid::RicohRecipeSettings ricoh;
            ricoh.imageControl = i % 20 == 19 ? "Hard Monotone" : "Positive Film";
            r.ricoh = ricoh;
        } else {
            r.cameraBrand = "fujifilm";
            r.settings.filmSimulation = films[i % 8];
        }
        if (i % 13 != 0) r.createdAt = zarid::Date::fromUnix(1.6e9 + double((i * 7919) % 100000) * 60.0);
        if (i % 11 != 0) r.updatedAt = zarid::Date::fromUnix(1.65e9 + double((i * 104729) % 100000) * 60.0);
    }
    return out;
}

// Arguments: the sort's case, black and white only.
void BM_PublicProfileFilteredRecipes(benchmark::State& state) {
    const auto recipes = profileRecipes();
    const auto sort = zarid::kAllRecipeSorts[static_cast<std::size_t>(state.range(0))];
    const bool bwOnly = state.range(1) != 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        auto list = zarid::PublicProfileModel::filteredRecipes(recipes, "a", bwOnly, sort);
        shown = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["shown"] = double(shown);
    state.SetLabel(std::string(zarid::rawValue(sort)));
}
BENCHMARK(BM_PublicProfileFilteredRecipes)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// No search: every recipe is sorted (the page as it first shows).
void BM_PublicProfileAllRecipesByName(benchmark::State& state) {
    const auto recipes = profileRecipes();
    for (auto _ : state) {
        auto list = zarid::PublicProfileModel::filteredRecipes(recipes, "", false, zarid::RecipeSort::nameAZ);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_PublicProfileAllRecipesByName)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the image plugins
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!std::getenv("ZARID_BENCH_KEEP")) std::filesystem::remove(photo());
    return 0;
}
