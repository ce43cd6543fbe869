#pragma once
// Receivers of scored rows, shared by photo matching and recipe comparison.
// The scorers walk their rows once and hand each row to a sink; the sum sink
// only adds weights (the hot path over a whole catalogue), the others build
// the display lists. All sinks add in the same order, so a percentage is the
// same number whichever sink computed it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SignedFormat.hpp"
#include "recipes/ScoredField.hpp"
#include "recipes/ScoringRules.hpp"

namespace zarid::sinks {

inline std::string integerDisplay(const std::optional<std::int64_t>& v) { return v ? formatSignedInt(*v) : "--"; }

// Adds weight × score and weight of the applicable rows.
struct Sum {
    double weighted = 0, total = 0;
    void add(bool applicable, double weight, double score) {
        if (!applicable) return;
        weighted += weight * score;
        total += weight;
    }
    void text(const char*, double w, double s, bool applicable, std::string_view, std::string_view) {
        add(applicable, w, s);
    }
    void integers(const char*, double w, double s, bool applicable, const std::optional<std::int64_t>&,
                  const std::optional<std::int64_t>&) {
        add(applicable, w, s);
    }
    double percentage() const { return total > 0 ? weighted / total : 0.0; }
};

// Whether the rows must compute their scores for this sink. A sink that
// declares `kIgnoresScores` only lists texts, so the scorers pass 0 instead.
template <typename Sink>
constexpr bool readsScores() {
    if constexpr (requires { Sink::kIgnoresScores; }) return !Sink::kIgnoresScores;
    else return true;
}

// Sums the applicable rows (unless `Scored` is false, when the percentage is
// known already) and sorts each into matched (equal texts) or differing;
// `Collect` keeps the two lists in the caller's form.
template <typename Collect, bool Scored = true>
struct Listing {
    static constexpr bool kIgnoresScores = !Scored;
    Sum sum;
    Collect collect;
    void row(const char* label, double w, double s, bool applicable, std::string_view left, std::string_view right) {
        if (!applicable) return;
        if constexpr (Scored) sum.add(true, w, s);
        if (left == right) collect.matched(label);
        else collect.differ(label, left, right);
    }
    void text(const char* label, double w, double s, bool applicable, std::string_view left, std::string_view right) {
        row(label, w, s, applicable, left, right);
    }
    void integers(const char* label, double w, double s, bool applicable, const std::optional<std::int64_t>& left,
                  const std::optional<std::int64_t>& right) {
        if (!applicable) return;
        row(label, w, s, true, integerDisplay(left), integerDisplay(right));
    }
};

// The combination: matched labels and differences (left, right).
struct CombinedLists {
    CombinedScore result;
    CombinedLists() { result.matchedLabels.reserve(15); }
    void matched(const char* label) { result.matchedLabels.emplace_back(label); }
    void differ(const char* label, std::string_view left, std::string_view right) {
        result.differences.push_back({label, std::string(left), std::string(right)});
    }
};

struct Combine : Listing<CombinedLists> {
    CombinedScore finish() {
        collect.result.percentage = sum.percentage();
        return std::move(collect.result);
    }
};

// Every row as a ScoredField; texts empty where a row is not applicable.
struct Fields {
    std::vector<ScoredField> fields;
    void text(const char* label, double w, double s, bool applicable, std::string_view left, std::string_view right) {
        if (!applicable) fields.push_back({label, w, s, false, {}, {}});
        else fields.push_back({label, w, s, true, std::string(left), std::string(right)});
    }
    void integers(const char* label, double w, double s, bool applicable, const std::optional<std::int64_t>& left,
                  const std::optional<std::int64_t>& right) {
        if (!applicable) fields.push_back({label, w, s, false, {}, {}});
        else fields.push_back({label, w, s, true, integerDisplay(left), integerDisplay(right)});
    }
};

} // namespace zarid::sinks
