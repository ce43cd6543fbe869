/*
 * Estimates a photo's tilt from its straight edges and turns the estimate into a limited
 * straighten angle. detect shrinks large images, extracts segments, picks the direction with the
 * most length behind it and returns at most one observation; an image without usable segments
 * gives an empty result and no error. straightenDegrees then applies the confidence threshold, the
 * limit and the mirroring to that observation.
 */
#include "editor/HorizonDetector.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace zarid::HorizonDetector {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kWindowDegrees = 1.0;   // segments within this of the peak agree
constexpr double kCoverageFraction = 0.75; // agreeing length that counts as full coverage

struct Segment {
    double degrees; // y downwards: positive runs down to the right
    double length;
};

} // namespace

Result detect(Rgba8View image) {
    Result result;
    if (image.isEmpty()) {
        result.error = "no image";
        return result;
    }
    try {
        // Borrows the caller's pixels without a copy, which is why const is cast away; the steps
        // below only read them.
        const cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.data),
                           static_cast<std::size_t>(image.stride));
        cv::Mat grey;
        const int longer = std::max(image.width, image.height);
        if (longer > kMaxWorkingSide) {
            const double f = static_cast<double>(kMaxWorkingSide) / longer;
            const cv::Size size(std::max(1, static_cast<int>(std::lround(image.width * f))),
                                std::max(1, static_cast<int>(std::lround(image.height * f))));
            // A whole-number area reduction first (OpenCV's fast path, about
            // half the cost of one fractional area resize of a 26 MP photo),
            // then the fractional rest on the small copy.
            cv::Mat reduced = rgba;
            const int whole = longer / kMaxWorkingSide;
            // For 6000 x 4000, whole is 5: first 1200 x 800, then 1024 x 683. reduced still shares
            // the caller's pixels here, but the smaller size makes resize allocate a new buffer.
            if (whole >= 2) cv::resize(rgba, reduced, cv::Size(), 1.0 / whole, 1.0 / whole, cv::INTER_AREA);
            cv::Mat small;
            cv::resize(reduced, small, size, 0, 0, cv::INTER_AREA);
            cv::cvtColor(small, grey, cv::COLOR_RGBA2GRAY);
        } else {
            cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
        }
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
        cv::Mat edges;
        cv::Canny(grey, edges, 40, 120);

        const int width = grey.cols;
        std::vector<cv::Vec4i> lines;
        cv::HoughLinesP(edges, lines, 1, kPi / 720, 60, std::max(10.0, width / 8.0), 8);

        std::vector<Segment> segments;
        double total = 0;
        for (const cv::Vec4i& l : lines) {
            double dx = l[2] - l[0], dy = l[3] - l[1];
            // End points can come in either order. Pointing each segment to the right turns (-100,
            // -10) into (100, 10), about 5.7 degrees instead of -174, which the tilt limit would
            // reject.
            if (dx < 0) {
                dx = -dx;
                dy = -dy;
            }
            const double degrees = std::atan2(dy, dx) * 180 / kPi;
            if (std::abs(degrees) > kMaxTiltDegrees) continue;
            const double length = std::hypot(dx, dy);
            segments.push_back({degrees, length});
            // Steep segments were skipped above, so they do not lower the share computed below.
            total += length;
        }
        if (segments.empty() || !(total > 0)) return result;

        // The peak: the segment direction that the most segment length
        // agrees with (within +-1 degree).
        double peak = 0, bestSum = -1;
        for (const Segment& candidate : segments) {
            double sum = 0;
            for (const Segment& s : segments)
                if (std::abs(s.degrees - candidate.degrees) <= kWindowDegrees) sum += s.length;
            // On a tie the earlier segment stays the peak.
            if (sum > bestSum) {
                bestSum = sum;
                peak = candidate.degrees;
            }
        }
        double agreeing = 0, weighted = 0;
        for (const Segment& s : segments) {
            if (std::abs(s.degrees - peak) > kWindowDegrees) continue;
            agreeing += s.length;
            weighted += s.degrees * s.length;
        }
        if (!(agreeing > 0)) return result;
        // Length-weighted mean: 300 pixels at 2 degrees and 100 at 2.4 give 2.1.
        const double tilt = weighted / agreeing;
        const double share = agreeing / total;
        // Relative to the working copy's width, not the photo's. At width 1000 full coverage takes
        // 750 pixels; 375 agreeing out of a total of 500 gives 0.75 * 0.5 = 0.375, too low for
        // straightenDegrees.
        const double coverage = std::min(1.0, agreeing / (kCoverageFraction * width));
        // The sign flips because a horizon running down to the right needs a counterclockwise
        // turn.
        result.observations.push_back({-tilt * kPi / 180, share * coverage});
    } catch (const cv::Exception& e) {
        result.error = e.what();
    }
    return result;
}

std::optional<double> straightenDegrees(const std::vector<Observation>& observations, bool flipH, bool flipV) {
    if (observations.empty()) return std::nullopt;
    const Observation& first = observations.front();
    // Written as a negation so that a NaN confidence is rejected as well; exactly 0.5 is not
    // enough.
    if (!(first.confidence > kMinConfidence)) return std::nullopt;
    double degrees = first.angle * 180 / kPi;
    // Tested before the limits, since std::min and std::max would let this NaN through.
    if (std::isnan(degrees)) return std::nullopt;
    degrees = std::max(std::min(degrees, kLimitDegrees), -kLimitDegrees);
    if (flipH != flipV) degrees = -degrees;
    return degrees;
}

} // namespace zarid::HorizonDetector
