/*
 * Scores two setting values by equality, family, rank distance or number distance, and folds
 * scored fields into one result. The plain rules look up both texts; the prepared ones take a side
 * that was looked up beforehand, so scoring one value against many repeats only the other side's
 * lookup. Both forms of a rule are meant to agree, so a change to one belongs in the other.
 * Prepare a text with the function for the same rule, since each fills only what that rule reads.
 */
#include "recipes/ScoringRules.hpp"

#include <cctype>
#include <cmath>

#include "core/Numbers.hpp"
#include "recipes/FieldSinks.hpp"

namespace zarid {

std::optional<double> settingNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The texts of recipe values ("+2", "-1.5", "0") take a short path: up to
    // 15 digits with an optional point are an exact integer divided by an
    // exact power of ten, which is the correctly rounded value the general
    // conversion gives too.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') i = 1;
    std::uint64_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    // A lone sign has nothing after it, so it starts as not simple and goes to the general
    // conversion.
    bool point = false, simple = i < text.size();
    for (; simple && i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // A sixteenth digit, leading zeros included, leaves the short path. Fifteen digits
            // stay below 2^53, which keeps the later cast to double exact.
            if (digits == 15) simple = false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (point) ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            simple = false;
        }
    }
    // "-1.5" arrives as mantissa 15 with one fraction digit: 15 / 10 = 1.5, then negated.
    // Requiring a digit keeps a bare "." from reading as 0.
    if (simple && digits > 0) {
        const double v = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
        return negative ? -v : v;
    }
    // Anything else through the general conversion; one sign only, and no
    // leading white space (which it refuses anyway).
    if (text.size() > 1 && text[0] == '+' && (text[1] == '-' || text[1] == '+')) return std::nullopt;
    if (std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    return parseDouble(text);
}

namespace scoring {

double exact(std::string_view left, std::string_view right) { return left == right ? 1.0 : 0.0; }

double family(std::string_view left, std::string_view right,
              const TextMap<std::string>& families) {
    if (left == right) return 1.0;
    const auto a = families.find(left);
    // A text outside the table has no family, so two different unknown texts score 0 and not 0.6.
    if (a == families.end()) return 0.0;
    const auto b = families.find(right);
    if (b == families.end()) return 0.0;
    return a->second == b->second ? 0.6 : 0.0;
}

double ordinal(std::string_view left, std::string_view right, const MatchingTables::Scale& scale) {
    const auto a = scale.ranks.find(left);
    const auto b = scale.ranks.find(right);
    if (a == scale.ranks.end() || b == scale.ranks.end()) return exact(left, right);
    // With a range of 4, ranks 1 and 2 score 1 - 1/4 = 0.75, and distances beyond the range stay
    // at 0. Converting before subtracting avoids integer overflow.
    const double d = std::fabs(static_cast<double>(a->second) - static_cast<double>(b->second));
    if (scale.range > 0) return std::max(0.0, 1.0 - d / static_cast<double>(scale.range));
    // Without a positive range there is nothing to divide by, so only equal ranks score, even when
    // their texts differ.
    return d == 0 ? 1.0 : 0.0;
}

double textStep(std::string_view left, std::string_view right, double n) {
    const auto a = settingNumber(left), b = settingNumber(right);
    if (!a || !b) return exact(left, right);
    // With n = 4, "+2" against "-1" gives 1 - 3/4 = 0.25. Two infinities of the same sign subtract
    // to NaN, which scores 0.
    const double s = 1.0 - std::fabs(*a - *b) / n;
    return std::isnan(s) ? 0.0 : std::max(0.0, s);
}

PreparedText prepareFamily(std::string_view text, const TextMap<std::string>& families) {
    PreparedText p{text, std::nullopt, nullptr, std::nullopt};
    // Points into the table instead of copying, so the table must outlive the prepared text and
    // stay unmodified.
    if (const auto it = families.find(text); it != families.end()) p.family = &it->second;
    return p;
}

PreparedText prepareOrdinal(std::string_view text, const MatchingTables::Scale& scale) {
    PreparedText p{text, std::nullopt, nullptr, std::nullopt};
    if (const auto it = scale.ranks.find(text); it != scale.ranks.end()) p.rank = it->second;
    return p;
}

PreparedText prepareNumber(std::string_view text) { return {text, settingNumber(text), nullptr, std::nullopt}; }

PreparedText prepareExact(std::string_view text) { return {text, std::nullopt, nullptr, std::nullopt}; }

double family(const PreparedText& a, std::string_view b, const TextMap<std::string>& families) {
    if (a.text == b) return 1.0;
    if (!a.family) return 0.0;
    const auto it = families.find(b);
    return it != families.end() && it->second == *a.family ? 0.6 : 0.0;
}

double ordinal(const PreparedText& a, std::string_view b, const MatchingTables::Scale& scale) {
    if (a.text == b) return 1.0; // equal ranks, or exact on equal texts
    if (!a.rank) return 0.0;
    const auto it = scale.ranks.find(b);
    if (it == scale.ranks.end()) return 0.0;
    const double d = std::fabs(static_cast<double>(*a.rank) - static_cast<double>(it->second));
    if (scale.range > 0) return std::max(0.0, 1.0 - d / static_cast<double>(scale.range));
    return d == 0 ? 1.0 : 0.0;
}

double textStep(const PreparedText& a, std::string_view b, double n) {
    if (!a.number) return exact(a.text, b);
    // Equal finite texts skip the second conversion. Equal infinite ones must go on to the
    // subtraction, so that they end at 0 as in the plain rule.
    if (a.text == b && std::isfinite(*a.number)) return 1.0;
    const auto other = settingNumber(b);
    if (!other) return 0.0; // exact on different texts
    const double s = 1.0 - std::fabs(*a.number - *other) / n;
    return std::isnan(s) ? 0.0 : std::max(0.0, s);
}

double integerStep(std::int64_t left, std::int64_t right, double n) {
    // With n = 8, the values -2 and 2 give 1 - 4/8 = 0.5; a distance of 8 or more gives 0.
    return std::max(0.0, 1.0 - std::fabs(static_cast<double>(left) - static_cast<double>(right)) / n);
}

} // namespace scoring

CombinedScore combineScoredFields(const std::vector<ScoredField>& fields) {
    sinks::Combine sink;
    // The label goes in as a pointer into the caller's fields, which stay alive until finish has
    // returned.
    for (const auto& f : fields) sink.text(f.label.c_str(), f.weight, f.score, f.isApplicable, f.leftDisplay, f.rightDisplay);
    return sink.finish();
}

} // namespace zarid
