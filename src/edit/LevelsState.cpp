/*
 * Tests whether an edit's light values or tone curve differ from neutral, and converts them to and
 * from JSON. One table pairs each number's key with its member, so the modified test, the writer
 * and the reader walk the same ten fields. The curve is handled on its own after them.
 */
#include "edit/LevelsState.hpp"

#include <cmath>

namespace zarid {

namespace {

// Field names in their stored order, with member pointers.
struct Field {
    const char* key;
    double LevelsState::*member;
};
// A new number needs a row here to be tested, written and read back.
constexpr Field kFields[] = {
    {"exposure", &LevelsState::exposure},     {"contrast", &LevelsState::contrast},
    {"highlights", &LevelsState::highlights}, {"shadows", &LevelsState::shadows},
    {"whites", &LevelsState::whites},         {"blacks", &LevelsState::blacks},
    {"temperature", &LevelsState::temperature}, {"tint", &LevelsState::tint},
    {"saturation", &LevelsState::saturation}, {"vibrance", &LevelsState::vibrance},
};

} // namespace

std::vector<Point> LevelsState::identityCurve() {
    return {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};
}

// Each point is held against 0.25 times its index: point 2 is expected at (0.5, 0.5), so (0.5,
// 0.52) counts as modified. An empty curve gives false.
bool LevelsState::isCurveModified() const {
    for (std::size_t i = 0; i < manualCurve.size(); ++i) {
        const double expected = 0.25 * static_cast<double>(i);
        // Written so that a NaN point counts as modified.
        if (!(std::abs(manualCurve[i].x - expected) <= kActivityThreshold) ||
            !(std::abs(manualCurve[i].y - expected) <= kActivityThreshold))
            return true;
    }
    return false;
}

bool LevelsState::isModified() const {
    for (const auto& f : kFields)
        if (std::abs(this->*f.member) > kActivityThreshold) return true;
    return isCurveModified();
}

json::Json LevelsState::toJson() const {
    json::Json out = json::Json::object();
    for (const auto& f : kFields) out[f.key] = json::number(this->*f.member);
    json::Json curve = json::Json::array();
    for (const auto& p : manualCurve) curve.push_back(json::encodePoint(p));
    out["manualCurve"] = std::move(curve);
    return out;
}

LevelsState LevelsState::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for LevelsState");
    LevelsState s;
    for (const auto& f : kFields) s.*f.member = json::requireDouble(value, f.key);
    // A new state starts with the five identity points; without the clear, the stored ones would
    // be appended behind them.
    s.manualCurve.clear();
    for (const auto& p : json::requireArray(value, "manualCurve")) s.manualCurve.push_back(json::decodePoint(p));
    return s;
}

} // namespace zarid
