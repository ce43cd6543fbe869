/*
 * Heals round spots in an 8-bit RGBA image by gradient-domain cloning: the source disc's detail is
 * kept while the target's colours on the disc's edge are held, which amounts to solving a discrete
 * Poisson equation in linear light. applyHealSpots works on a copy of the image and hands it to
 * blendSpots, which runs the spots in list order on the same pixels, so a later spot reads what
 * earlier ones wrote. For each spot blendSpot fills a SpotGrid, solve relaxes it, and a feathered
 * composite writes the result back. findBestSourcePatch is a separate, read-only search that
 * proposes a source centre by comparing rings of Lab samples around the target and around
 * candidates.
 */
#include "editor/HealEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "core/Log.hpp"
#include "core/SafeIntegers.hpp"

namespace zarid::HealEngine {

namespace {

constexpr float kOmega = 1.7f;              // over-relaxation factor
constexpr float kStopStep = 0.0019607844f;  // half an 8-bit step, 0.5 / 255
// Upper bound on the sweeps; a spot that has not settled by then is composited with the solution
// reached so far.
constexpr int kMaxIterations = 200;
constexpr float kPi = 3.14159265358979323846f;

// The table is built on the first call; C++ guarantees that a local static is initialised once
// even with several threads, and afterwards it is only read.
const float* linearTable() {
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const float c = float(v) / 255.0f;
            // The sRGB decoding curve: code 10 (0.0392) still lies on the straight part and gives
            // about 0.00304, code 11 (0.0431) is the first on the power part.
            t[std::size_t(v)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table.data();
}

// The Lab companding function, with a straight part near black where the cube root would be
// infinitely steep. At t = 0 it gives 16 / 116, which srgbToLab turns into exactly L = 0.
double labF(double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; }

void logBufferFailure(std::int64_t w, std::int64_t h, bool nonPositive) {
    const std::string dims = std::to_string(w) + "x" + std::to_string(h);
    if (nonPositive) log::error("BitmapBuffer", "BitmapBuffer: refused init with non-positive dims (" + dims + ")");
    else log::error("BitmapBuffer", "BitmapBuffer: CGContext creation failed (" + dims + ")");
}

// The working grid of one spot: per channel the source's and the target's
// linear values and the solution, and one mask byte per cell (0 outside the
// disc, 1 free, 2 on the disc's edge).
struct SpotGrid {
    // Side of the square grid; cell (x, y) is at index y * n + x in every array below.
    int n = 0;
    std::vector<float> source[3], target[3], solution[3];
    std::vector<std::uint8_t> mask;
    // Columns [first, last] of the free cells of each row (first > last: none).
    std::vector<int> first, last;
};

// Gauss-Seidel with over-relaxation, rows top to bottom and columns left to
// right, updated in place. The free cells of K consecutive rows are visited
// on a skewed front (row y + j lags j cells behind row y): every cell still
// sees exactly the neighbour values of the plain row-by-row order, the
// results are the same bit for bit, but the K rows' dependency chains can
// overlap in the processor.
void solve(SpotGrid& g) {
    constexpr int K = 6;
    const int n = g.n;
    // The guidance term 4g - gL - gR - gU - gD of every cell, once.
    std::vector<float> guide[3];
    for (int c = 0; c < 3; ++c) {
        guide[c].assign(std::size_t(n) * std::size_t(n), 0.0f);
        const float* s = g.source[c].data();
        // The outermost rows hold no free cells, so the four neighbours read below are inside the
        // arrays.
        for (int y = 1; y < n - 1; ++y) {
            for (int x = g.first[std::size_t(y)]; x <= g.last[std::size_t(y)]; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(n) + std::size_t(x);
                // Only differences of the source count, not its level: a flat source gives 0 here,
                // and the solution is then a smooth fill from the edge colours.
                guide[c][i] = 4.0f * s[i] - s[i - 1] - s[i + 1] - s[i - std::size_t(n)] - s[i + std::size_t(n)];
            }
        }
    }
    float* sol[3] = {g.solution[0].data(), g.solution[1].data(), g.solution[2].data()};
    const float* gd[3] = {guide[0].data(), guide[1].data(), guide[2].data()};
    const std::size_t stride = std::size_t(n);

    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        // One running maximum per row of the front and channel, so that the
        // maxima do not chain the updates together; combined at the end.
        float maxSteps[K * 3] = {};
        for (int y0 = 1; y0 < n - 1; y0 += K) {
            const int rows = std::min(K, n - 1 - y0);
            // If none of the rows has a free cell, tBegin stays above tEnd and the front loop does
            // not run.
            int tBegin = std::numeric_limits<int>::max(), tEnd = std::numeric_limits<int>::min();
            for (int j = 0; j < rows; ++j) {
                const int a = g.first[std::size_t(y0 + j)], b = g.last[std::size_t(y0 + j)];
                if (a > b) continue;
                // Row j reaches column x at front position t = x + j, so free columns 5 to 9 of
                // row j = 2 take t = 7 to 11.
                tBegin = std::min(tBegin, a + j);
                tEnd = std::max(tEnd, b + j);
            }
            for (int t = tBegin; t <= tEnd; ++t) {
                // The cell above was done at t - 1, while the right and lower neighbours follow at
                // t + 1. This is what keeps the plain row order; a smaller lag between the rows
                // would change the values read.
                for (int j = 0; j < rows; ++j) {
                    const int y = y0 + j;
                    const int x = t - j;
                    // Rows of a disc differ in length, so a row may not have started or may
                    // already be done at this t. Edge cells lie outside the span and are thus
                    // never changed.
                    if (x < g.first[std::size_t(y)] || x > g.last[std::size_t(y)]) continue;
                    const std::size_t i = std::size_t(y) * stride + std::size_t(x);
                    for (int c = 0; c < 3; ++c) {
                        float* s = sol[c];
                        const float q = (s[i - 1] + s[i + 1] + s[i - stride] + s[i + stride] + gd[c][i]) * 0.25f;
                        // Steps past the local solution q: with s = 0.4 and q = 0.5 the cell moves
                        // by 0.17 to 0.57.
                        const float d = (q - s[i]) * kOmega;
                        s[i] += d;
                        maxSteps[j * 3 + c] = std::max(maxSteps[j * 3 + c], std::fabs(d));
                    }
                }
            }
        }
        const float maxStep = *std::max_element(std::begin(maxSteps), std::end(maxSteps));
        // Tests the largest step of the sweep over all cells and channels, so one unsettled
        // channel keeps all three going.
        if (maxStep < kStopStep) break;
    }
}

// Lab of pixel (x, y) of an 8-bit RGBA view.
Lab labAt(Rgba8View v, int x, int y) {
    const std::uint8_t* p = v.row(y) + 4 * std::ptrdiff_t(x);
    return srgbToLab(p[0], p[1], p[2]);
}

// The 16 x 16 ring lattice of radius r around (cx, cy) in `crop`: index
// 16 i + j holds the Lab colour of lattice point (i, j) when that point lies
// between half the radius and the radius and inside the crop; NaN otherwise.
void sampleRing(Rgba8View crop, double cx, double cy, double r, std::array<Lab, 256>& out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double r2 = r * r;
    for (int i = 0; i < 16; ++i) {
        // Lattice points sit at cell centres: r = 8 gives offsets -7.5, -6.5 ... 7.5. The same
        // index means the same relative offset in every ring, so two rings can be compared slot by
        // slot.
        const double dy = (i + 0.5) * 2.0 * r / 16.0 - r;
        for (int j = 0; j < 16; ++j) {
            const double dx = (j + 0.5) * 2.0 * r / 16.0 - r;
            Lab& slot = out[std::size_t(16 * i + j)];
            // NaN in L alone marks a slot without a sample; the search tests only L.
            slot = {nan, 0, 0};
            const double d2 = dx * dx + dy * dy;
            if (!(r2 / 4.0 < d2 && d2 <= r2)) continue;
            const auto px = checkedInt64(cx + dx);
            const auto py = checkedInt64(cy + dy);
            if (!px || !py || *px < 0 || *py < 0 || *px >= crop.width || *py >= crop.height) continue;
            slot = labAt(crop, int(*px), int(*py));
        }
    }
}

} // namespace

float srgbToLinear(std::uint8_t code) { return linearTable()[code]; }

// Inverse of the table's curve (the exponent is 1 / 2.4). It does not clamp, so the caller keeps
// the value in 0 ... 1.
float linearToSrgb(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 0.41666666f) - 0.055f; }

Lab srgbToLab(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const double R = linearTable()[r8], G = linearTable()[g8], B = linearTable()[b8];
    // The divisors are the D65 white point, so white gives X, Y and Z of about 1 and hence L near
    // 100 with a and b near 0.
    const double X = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
    const double Y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    const double Z = (0.0193339 * R + 0.119192 * G + 0.9503041 * B) / 1.08883;
    const double fx = labF(X), fy = labF(Y), fz = labF(Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Weight at distance e from the centre: p out to 0.6 r, then a cosine-squared fall to 0 at r. With
// r = 10, p = 1 and e = 8 the angle is a quarter of pi and the weight 0.5.
float featherWeight(float e, float r, float p) {
    if (e <= 0.6f * r) return p;
    if (e >= r) return 0.0f;
    const float c = std::cos((e - 0.6f * r) / (0.4f * r) * (kPi / 2.0f));
    return p * c * c;
}

// Changes R, G and B in place and leaves alpha alone. A spot with unusable numbers is skipped
// without a message and the pixels stay as they were.
void blendSpot(const HealSpot& spot, MutableRgba8View pixels) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    float p = float(spot.opacity);
    if (!(p > 0.0f)) return; // also NaN
    p = std::min(p, 1.0f);
    if (!std::isfinite(spot.radius)) return;
    const std::int64_t R = saturatingInt64(std::ceil(spot.radius));
    if (R < 1) return;
    // Far beyond any photo side; keeps the grid's cell count in range.
    if (R > 65535) return;
    const float r = float(spot.radius);
    const float r2 = r * r;
    if (!isFinite(spot.center) || !isFinite(spot.sourceCenter)) return;
    const std::int64_t cx = saturatingInt64(std::round(spot.center.x));
    const std::int64_t cy = saturatingInt64(std::round(spot.center.y));
    // Centres are rounded before the offset is taken, so source and target pixels pair one to one
    // without resampling: x of 100.4 and 130.6 give 131 - 100 = 31.
    const std::int64_t dx = saturatingInt64(std::round(spot.sourceCenter.x)) - cx;
    const std::int64_t dy = saturatingInt64(std::round(spot.sourceCenter.y)) - cy;
    const std::int64_t W = pixels.width, H = pixels.height;

    SpotGrid g;
    // The disc's reach on both sides, the centre and a margin of one cell all round: R = 5 gives
    // 13 cells with the centre at index 6.
    const int n = int(2 * R + 3);
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    try {
        g.n = n;
        for (int c = 0; c < 3; ++c) {
            g.source[c].resize(cells);
            g.target[c].resize(cells);
        }
        g.mask.assign(cells, 0);
        // first = n and last = -1 describe an empty row until a free cell narrows them.
        g.first.assign(std::size_t(n), n);
        g.last.assign(std::size_t(n), -1);
    } catch (const std::bad_alloc&) {
        log::error("BitmapBuffer", "heal spot grid could not be allocated (" + std::to_string(n) + "x" +
                                       std::to_string(n) + ")");
        return;
    }
    const float* table = linearTable();
    const auto inside = [&](std::int64_t u, std::int64_t v) { return float(u * u + v * v) <= r2; };
    for (int gy = 0; gy < n; ++gy) {
        const std::int64_t v = gy - (R + 1);
        // Reads past the image border repeat the nearest border pixel, so a spot near the border
        // still gets a full grid.
        const std::int64_t ty = std::clamp(cy + v, std::int64_t(0), H - 1);
        const std::int64_t sy = std::clamp(cy + v + dy, std::int64_t(0), H - 1);
        const std::uint8_t* trow = pixels.row(int(ty));
        const std::uint8_t* srow = pixels.row(int(sy));
        for (int gx = 0; gx < n; ++gx) {
            const std::int64_t u = gx - (R + 1);
            const std::size_t i = std::size_t(gy) * std::size_t(n) + std::size_t(gx);
            const std::uint8_t* tp = trow + 4 * std::clamp(cx + u, std::int64_t(0), W - 1);
            const std::uint8_t* sp = srow + 4 * std::clamp(cx + u + dx, std::int64_t(0), W - 1);
            // Source and target are both copied before anything is written back, so the two discs
            // may overlap.
            for (int c = 0; c < 3; ++c) {
                g.target[c][i] = table[tp[c]];
                g.source[c][i] = table[sp[c]];
            }
            if (!inside(u, v)) continue;
            // A free cell has all four neighbours in the disc, so solve reads only free or edge
            // cells around it. With a radius below 1 no cell is free and the solution stays equal
            // to the target.
            const bool free = inside(u - 1, v) && inside(u + 1, v) && inside(u, v - 1) && inside(u, v + 1);
            g.mask[i] = free ? 1 : 2;
            if (free) {
                g.first[std::size_t(gy)] = std::min(g.first[std::size_t(gy)], gx);
                g.last[std::size_t(gy)] = std::max(g.last[std::size_t(gy)], gx);
            }
        }
    }
    // Serves as both the starting guess and the boundary condition, since solve never updates the
    // edge cells.
    for (int c = 0; c < 3; ++c) g.solution[c] = g.target[c];
    solve(g);

    // Feathered composite.
    for (int gy = 0; gy < n; ++gy) {
        const std::int64_t v = gy - (R + 1);
        const std::int64_t y = cy + v;
        for (int gx = 0; gx < n; ++gx) {
            const std::size_t i = std::size_t(gy) * std::size_t(n) + std::size_t(gx);
            if (g.mask[i] == 0) continue;
            const std::int64_t u = gx - (R + 1);
            const float e = std::sqrt(float(u * u + v * v));
            const float w = featherWeight(e, r, p);
            if (w < 0.0001f) continue;
            const std::int64_t x = cx + u;
            // Here the coordinates are not clamped: cells beyond the border took part in the solve
            // but have no pixel to receive them.
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            std::uint8_t* out = pixels.row(int(y)) + 4 * x;
            for (int c = 0; c < 3; ++c) {
                // Mixed in linear light. The source's gradients can push the solution outside 0
                // ... 1, hence the clamp before encoding.
                const float lin = std::clamp(g.solution[c][i] * w + g.target[c][i] * (1.0f - w), 0.0f, 1.0f);
                const long code = std::lround(linearToSrgb(lin) * 255.0f);
                out[c] = std::uint8_t(std::clamp(code, 0L, 255L));
            }
        }
    }
}

void blendSpots(const std::vector<HealSpot>& spots, MutableRgba8View pixels) {
    for (const HealSpot& s : spots) blendSpot(s, pixels);
}

// Without spots, or for a null image, the very pointer passed in is returned; an empty or
// uncopyable image gives null. The input's pixels are never modified.
std::shared_ptr<const Rgba8Image> applyHealSpots(const std::vector<HealSpot>& spots,
                                                 std::shared_ptr<const Rgba8Image> image) {
    if (spots.empty() || !image) return image;
    if (image->width() < 1 || image->height() < 1) {
        logBufferFailure(image->width(), image->height(), true);
        return nullptr;
    }
    std::shared_ptr<Rgba8Image> copy;
    try {
        copy = std::make_shared<Rgba8Image>(*image);
    } catch (const std::bad_alloc&) {
        logBufferFailure(image->width(), image->height(), false);
        return nullptr;
    }
    blendSpots(spots, copy->mutableView());
    return copy;
}

// Returns the candidate centre, in image coordinates, whose ring has the lowest mean squared Lab
// distance to the target's ring, or nothing if no candidate qualifies.
std::optional<Point> findBestSourcePatch(Rgba8View image, const FaceSkinMask* skinMask, Point target,
                                         double radius) {
    if (image.isEmpty() || !std::isfinite(radius) || !isFinite(target)) return std::nullopt;
    const auto riWide = checkedInt64(radius);
    if (!riWide || *riWide < 1) return std::nullopt;
    // A reach beyond any photo side finds nothing new; keeps the sums in range.
    const std::int64_t Ri = std::min<std::int64_t>(*riWide, 1 << 20);
    // Candidates lie up to 3 Ri away and their rings reach Ri further, plus a slack of 2: Ri = 10
    // gives 42.
    const std::int64_t L = 4 * Ri + 2;
    const std::int64_t x0 = std::max<std::int64_t>(0, saturatingInt64(target.x) - L);
    const std::int64_t y0 = std::max<std::int64_t>(0, saturatingInt64(target.y) - L);
    const std::int64_t cw = std::min<std::int64_t>(2 * L, image.width - x0);
    const std::int64_t ch = std::min<std::int64_t>(2 * L, image.height - y0);
    if (cw <= 0 || ch <= 0) return std::nullopt;
    // The crop is read in place: local pixel (x, y) is image pixel (x0 + x, y0 + y).
    const Rgba8View crop{image.row(int(y0)) + 4 * x0, int(cw), int(ch), image.stride};

    const double lx = target.x - double(x0), ly = target.y - double(y0);
    std::array<Lab, 256> targetSamples, samples;
    sampleRing(crop, lx, ly, radius, targetSamples);

    const std::int64_t tx = saturatingInt64(lx), ty = saturatingInt64(ly);
    // The scan gets coarser with the radius but never finer than 3 pixels: Ri = 10 steps by 3, Ri
    // = 30 by 10.
    const std::int64_t step = std::max<std::int64_t>(Ri / 3, 3);
    const double minDist = 1.5 * double(Ri), maxDist = 3.0 * double(Ri);
    std::optional<Point> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (std::int64_t y = ty - 3 * Ri; y <= ty + 3 * Ri; y += step) {
        for (std::int64_t x = tx - 3 * Ri; x <= tx + 3 * Ri; x += step) {
            const double dist = std::sqrt(double((x - tx) * (x - tx) + (y - ty) * (y - ty)));
            // Keeps an annulus of the scanned square; for Ri = 10, centres 15 to 30 pixels from
            // the target.
            if (dist < minDist || dist > maxDist) continue;
            // The candidate's whole reach must fit in the crop, so its ring has no gaps; only the
            // target's ring can lose points at the border.
            if (x - Ri < 0 || x + Ri >= cw || y - Ri < 0 || y + Ri >= ch) continue;
            if (skinMask) {
                const std::int64_t mx = x + x0, my = y + y0;
                if (mx < 0 || my < 0 || mx >= skinMask->width || my >= skinMask->height) continue;
                // A mask whose pixel count does not match its size rejects every candidate, as
                // does a position the mask does not cover. Only the candidate's centre is tested
                // against the mask.
                if (skinMask->pixels.size() != std::size_t(skinMask->width) * std::size_t(skinMask->height)) continue;
                if (skinMask->at(int(mx), int(my)) < 128) continue;
            }
            sampleRing(crop, double(x), double(y), double(Ri), samples);
            double sum = 0;
            int count = 0;
            for (std::size_t k = 0; k < 256; ++k) {
                const Lab& a = targetSamples[k];
                const Lab& b = samples[k];
                if (std::isnan(a.L) || std::isnan(b.L)) continue;
                const double dL = a.L - b.L, da = a.a - b.a, db = a.b - b.b;
                sum += dL * dL + da * da + db * db;
                ++count;
            }
            // Happens when no point of the target's ring falls inside the crop; the search then
            // ends without a result.
            if (count == 0) continue;
            const double score = sum / count;
            // Strictly less, so among equal scores the first in scan order, top to bottom and left
            // to right, is kept.
            if (score < bestScore) {
                bestScore = score;
                best = Point{double(x + x0), double(y + y0)};
            }
        }
    }
    return best;
}

} // namespace zarid::HealEngine
