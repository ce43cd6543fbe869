/*
 * Fits a smooth curve through a set of points and evaluates it piece by piece as a cubic Hermite
 * spline. The points are sorted, split into x and y arrays and given one tangent each; evaluation
 * reads the three arrays by the same index, so they must stay aligned and x must ascend.
 */
#include "editor/ToneCurve.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

CurveSpline splitCurvePoints(const std::vector<Point>& points) {
    std::vector<Point> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    CurveSpline s;
    s.xs.reserve(sorted.size());
    s.ys.reserve(sorted.size());
    for (const Point& p : sorted) {
        s.xs.push_back(p.x);
        s.ys.push_back(p.y);
    }
    s.tangents = curveTangents(s.xs, s.ys);
    return s;
}

std::vector<double> curveTangents(const std::vector<double>& xs, const std::vector<double>& ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return {};
    if (n == 1) return {0.0};

    std::vector<double> delta(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double dx = xs[k + 1] - xs[k];
        // Equal x values (a vertical step) have no finite secant; treating it
        // as flat keeps every tangent finite and the curve monotone.
        delta[k] = dx > 0 ? (ys[k + 1] - ys[k]) / dx : 0.0;
    }

    std::vector<double> m(n);
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k)
        m[k] = delta[k - 1] * delta[k] <= 0 ? 0.0 : (delta[k - 1] + delta[k]) / 2;

    // Limits the two tangents of a segment so the cubic cannot overshoot its end points. With a
    // secant of 1 and tangents 4 and 3, the sum is 25, tau is 0.6 and the tangents become 2.4 and
    // 1.8. The next segment starts from the already limited value.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (delta[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / delta[k];
        const double b = m[k + 1] / delta[k];
        const double sum = a * a + b * b;
        if (sum > 9) {
            const double tau = 3 / std::sqrt(sum);
            m[k] = tau * a * delta[k];
            m[k + 1] = tau * b * delta[k];
        }
    }
    return m;
}

double interpolateCurve(const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<double>& tangents, double x) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n < 2) return n == 1 ? ys[0] : x;
    const auto tangent = [&](std::size_t k) { return k < tangents.size() ? tangents[k] : 0.0; };
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (!(x <= xs[k + 1])) continue;
        // x > xs[k] here, so h > 0: equal x values never reach the division.
        const double h = xs[k + 1] - xs[k];
        if (!(h > 0)) return ys[k + 1];
        const double t = (x - xs[k]) / h;
        const double t2 = t * t, t3 = t2 * t;
        // The four Hermite weights. At t = 0.5 the two y values count half each and the tangents
        // count h/8 and -h/8, so equal tangents cancel there.
        return ys[k] * (2 * t3 - 3 * t2 + 1) + ys[k + 1] * (3 * t2 - 2 * t3) + h * tangent(k) * (t3 - 2 * t2 + t) +
               h * tangent(k + 1) * (t3 - t2);
    }
    // Only a NaN x gets here.
    return ys[n - 1];
}

} // namespace zarid
