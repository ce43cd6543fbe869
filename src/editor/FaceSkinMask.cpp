#include "editor/FaceSkinMask.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

#include "core/Log.hpp"

namespace zarid {

namespace {

constexpr const char* kFaceSkinMaskCategory = "FaceSkinMask";

// ---- Drawing ----

// Vertical samples per pixel row; horizontal coverage is exact.
constexpr int kSubRows = 16;

struct Edge {
    double x0, y0, x1, y1;
    int dir; // +1 going down, -1 going up
};

// Coverage (0 ... 1) of one polygon over the rows [rowBegin, rowEnd), written
// into `coverage` (width floats per row, rows from rowBegin), non-zero rule.
void rasterize(const FaceSkinMask::Polygon& poly, int width, int rowBegin, int rowEnd, std::vector<float>& coverage) {
    std::vector<Edge> edges;
    edges.reserve(poly.size());
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i];
        const Point b = poly[(i + 1) % poly.size()];
        if (a.y == b.y) continue;
        if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
        else edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
    std::vector<std::pair<double, int>> crossings;
    std::vector<float> sub(std::size_t(width), 0.0f);
    const float w = 1.0f / kSubRows;
    for (int row = rowBegin; row < rowEnd; ++row) {
        float* out = coverage.data() + std::size_t(row - rowBegin) * std::size_t(width);
        for (int k = 0; k < kSubRows; ++k) {
            const double sy = row + (k + 0.5) / kSubRows;
            crossings.clear();
            for (const Edge& e : edges) {
                if (sy < e.y0 || sy >= e.y1) continue;
                const double t = (sy - e.y0) / (e.y1 - e.y0);
                crossings.emplace_back(e.x0 + t * (e.x1 - e.x0), e.dir);
            }
            if (crossings.size() < 2) continue;
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                if (winding == 0) continue;
                // Span [xa, xb) is inside: add its exact horizontal coverage.
                const double xa = std::clamp(crossings[i].first, 0.0, double(width));
                const double xb = std::clamp(crossings[i + 1].first, 0.0, double(width));
                if (!(xb > xa)) continue;
                const int ia = int(xa);
                const int ib = std::min(int(xb), width - 1);
                if (ia == ib) {
                    out[ia] += float(xb - xa) * w;
                    continue;
                }
                out[ia] += float(ia + 1 - xa) * w;
                for (int x = ia + 1; x < ib; ++x) out[x] += w;
                if (ib < width) out[ib] += float(xb - ib) * w;
            }
        }
    }
}

// Fills one polygon with grey `value` (0 or 255) over the mask, blending the
// anti-aliased edges source-over.
void fill(FaceSkinMask& mask, const FaceSkinMask::Polygon& poly, std::uint8_t value) {
    double minY = poly.front().y, maxY = poly.front().y;
    for (const Point& p : poly) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int rowBegin = int(std::clamp(std::floor(minY), 0.0, double(mask.height)));
    const int rowEnd = int(std::clamp(std::ceil(maxY), 0.0, double(mask.height)));
    if (rowEnd <= rowBegin) return;
    std::vector<float> coverage(std::size_t(rowEnd - rowBegin) * std::size_t(mask.width), 0.0f);
    rasterize(poly, mask.width, rowBegin, rowEnd, coverage);
    for (int row = rowBegin; row < rowEnd; ++row) {
        const float* c = coverage.data() + std::size_t(row - rowBegin) * std::size_t(mask.width);
        std::uint8_t* px = mask.pixels.data() + std::size_t(row) * std::size_t(mask.width);
        for (int x = 0; x < mask.width; ++x) {
            const float a = std::min(c[x], 1.0f);
            if (a <= 0.0f) continue;
            const float v = float(px[x]) * (1.0f - a) + float(value) * a;
            px[x] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
}

// ---- Detection ----

std::filesystem::path cascadeDir() {
    if (const char* dir = std::getenv("ZARID_HAAR_DIR"); dir && *dir) return dir;
    return "/usr/share/opencv4/haarcascades";
}

struct Cascades {
    cv::CascadeClassifier face, eye, mouth;
    bool ok = false;
    std::mutex mutex; // detectMultiScale is not safe on one classifier from two threads
};

Cascades& cascades() {
    static Cascades* const c = [] {
        auto* cs = new Cascades;
        const auto dir = cascadeDir();
        try {
            cs->ok = cs->face.load((dir / "haarcascade_frontalface_default.xml").string()) &&
                     cs->eye.load((dir / "haarcascade_eye.xml").string());
            // The mouth cascade is optional: without it the mouth box is estimated.
            cs->mouth.load((dir / "haarcascade_smile.xml").string());
        } catch (const cv::Exception& e) {
            cs->ok = false;
        }
        if (!cs->ok) log::error(kFaceSkinMaskCategory, "face cascades could not be loaded from " + dir.string());
        return cs;
    }();
    return *c;
}

FaceSkinMask::Polygon box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

FaceSkinMask::Polygon ellipse(double cx, double cy, double a, double b) {
    constexpr int kPoints = 72;
    FaceSkinMask::Polygon p;
    p.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double t = 2 * M_PI * i / kPoints;
        p.push_back({cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    return p;
}

// The longest side the detector looks at; faces smaller than about 1/30 of it
// are not found.
constexpr int kDetectionSide = 1024;

} // namespace

std::optional<FaceSkinMask> FaceSkinMask::fromPolygons(const std::vector<Polygon>& include,
                                                       const std::vector<Polygon>& exclude, int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    FaceSkinMask mask;
    try {
        mask.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        log::error(kFaceSkinMaskCategory, "FaceSkinMask: CGContext init failed for " + std::to_string(width) + "x" +
                                  std::to_string(height));
        return std::nullopt;
    }
    mask.width = width;
    mask.height = height;
    for (const Polygon& p : include)
        if (p.size() > 2) fill(mask, p, 255);
    for (const Polygon& p : exclude)
        if (p.size() > 2) fill(mask, p, 0);
    return mask;
}

FaceSkinMask::FaceRegions FaceSkinMask::detectFaceRegions(Rgba8View image) {
    FaceRegions regions;
    if (image.isEmpty()) return regions;
    Cascades& cs = cascades();
    if (!cs.ok) return regions;

    // Grey copy, scaled down so that the long side is at most kDetectionSide.
    const double scale = std::min(1.0, double(kDetectionSide) / std::max(image.width, image.height));
    cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.data), std::size_t(image.stride));
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    if (scale < 1.0) {
        cv::Mat small;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        grey = small;
    }
    cv::equalizeHist(grey, grey);

    std::vector<cv::Rect> faces;
    std::lock_guard lock(cs.mutex);
    const int minFace = std::max(24, std::min(grey.cols, grey.rows) / 30);
    cs.face.detectMultiScale(grey, faces, 1.1, 5, 0, cv::Size(minFace, minFace));
    // A detection whose centre lies inside a larger one is a false positive
    // on that face.
    std::vector<cv::Rect> kept;
    for (const cv::Rect& f : faces) {
        const cv::Point centre(f.x + f.width / 2, f.y + f.height / 2);
        const bool inner = std::any_of(faces.begin(), faces.end(), [&](const cv::Rect& o) {
            return o.area() > f.area() && o.contains(centre);
        });
        if (!inner) kept.push_back(f);
    }
    faces = std::move(kept);
    std::sort(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });

    const double s = 1.0 / scale;
    for (const cv::Rect& f : faces) {
        const double x = f.x, y = f.y, w = f.width, h = f.height;
        // Skin: an ellipse from the top of the box (the forehead) to the
        // chin just below it.
        regions.include.push_back(ellipse((x + 0.5 * w) * s, (y + 0.58 * h) * s, 0.42 * w * s, 0.55 * h * s));

        // Eyes: searched in the upper part of the face box; one on each side
        // of the centre line, the largest there, else an estimated box.
        const cv::Rect upper(f.x, f.y + f.height / 6, f.width, f.height / 2);
        std::vector<cv::Rect> eyes;
        const int minEye = std::max(6, f.width / 8);
        cs.eye.detectMultiScale(grey(upper), eyes, 1.1, 3, 0, cv::Size(minEye, minEye));
        cv::Rect2d side[2] = {{x + 0.17 * w, y + 0.25 * h, 0.28 * w, 0.18 * h},
                              {x + 0.55 * w, y + 0.25 * h, 0.28 * w, 0.18 * h}};
        double best[2] = {0, 0};
        for (const cv::Rect& e : eyes) {
            const cv::Rect2d r(upper.x + e.x, upper.y + e.y, e.width, e.height);
            const int i = (r.x + r.width / 2) < x + w / 2 ? 0 : 1;
            if (r.area() > best[i]) {
                best[i] = r.area();
                side[i] = r;
            }
        }
        double eyeTop = y + h;
        double eyeMidY = 0;
        for (const cv::Rect2d& r : side) {
            const double mx = 0.15 * r.width, my = 0.15 * r.height;
            regions.exclude.push_back(box((r.x - mx) * s, (r.y - my) * s, (r.x + r.width + mx) * s,
                                          (r.y + r.height + my) * s));
            eyeTop = std::min(eyeTop, r.y - my);
            eyeMidY += (r.y + r.height / 2) / 2;
        }
        // Brows: a band across both eyes right above them.
        regions.exclude.push_back(
            box((x + 0.12 * w) * s, (eyeTop - 0.12 * h) * s, (x + 0.88 * w) * s, eyeTop * s));
        // Nose: a band down the centre line from the eyes to the nose tip.
        regions.exclude.push_back(box((x + 0.38 * w) * s, eyeMidY * s, (x + 0.62 * w) * s, (y + 0.74 * h) * s));

        // Mouth: the largest mouth detection in the lower part of the face,
        // else an estimated box.
        cv::Rect2d mouth(x + 0.27 * w, y + 0.70 * h, 0.46 * w, 0.20 * h);
        if (!cs.mouth.empty()) {
            const cv::Rect lower(f.x, f.y + f.height * 3 / 5, f.width, f.height - f.height * 3 / 5);
            std::vector<cv::Rect> mouths;
            cs.mouth.detectMultiScale(grey(lower), mouths, 1.1, 15, 0, cv::Size(std::max(8, f.width / 5), 6));
            double area = 0;
            for (const cv::Rect& m : mouths) {
                // Wider than the mouth can be: a false detection.
                if (m.width > f.width * 3 / 5) continue;
                if (m.area() > area) {
                    area = m.area();
                    mouth = cv::Rect2d(lower.x + m.x, lower.y + m.y, m.width, m.height);
                }
            }
        }
        const double mx = 0.1 * mouth.width, my = 0.15 * mouth.height;
        regions.exclude.push_back(box((mouth.x - mx) * s, (mouth.y - my) * s, (mouth.x + mouth.width + mx) * s,
                                      (mouth.y + mouth.height + my) * s));
    }
    return regions;
}

std::optional<FaceSkinMask> FaceSkinMask::detect(Rgba8View image) {
    FaceRegions regions;
    try {
        regions = detectFaceRegions(image);
    } catch (const cv::Exception& e) {
        log::error(kFaceSkinMaskCategory, std::string("face detection failed: ") + e.what());
        return std::nullopt;
    }
    if (regions.include.empty()) return std::nullopt;
    return fromPolygons(regions.include, regions.exclude, image.width, image.height);
}

} // namespace zarid
