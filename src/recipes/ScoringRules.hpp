#pragma once
// The scoring rules shared by photo matching and recipe comparison, each
// giving a score in 0 … 1, and the combination of scored fields.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recipes/MatchingTables.hpp"
#include "recipes/ScoredField.hpp"
#include "recipes/SettingDifference.hpp"

namespace zarid {

// A whole text that converts to a double in the C locale: an optional sign,
// no leading white space ("+2", "-1.5", "0"; not "", "High" or " 2").
std::optional<double> settingNumber(std::string_view text);

// One side of a row, looked up once when the same value is scored against
// many others: its number, family and rank. `text` views the original text.
struct PreparedText {
    std::string_view text;
    std::optional<double> number;
    const std::string* family = nullptr;
    std::optional<std::int64_t> rank;
};

namespace scoring {

PreparedText prepareFamily(std::string_view text, const TextMap<std::string>& families);
PreparedText prepareOrdinal(std::string_view text, const MatchingTables::Scale& scale);
PreparedText prepareNumber(std::string_view text);
PreparedText prepareExact(std::string_view text);

// The rules with one side prepared (all of them are symmetric).
double family(const PreparedText& a, std::string_view b, const TextMap<std::string>& families);
double ordinal(const PreparedText& a, std::string_view b, const MatchingTables::Scale& scale);
double textStep(const PreparedText& a, std::string_view b, double n);

double exact(std::string_view left, std::string_view right);
// 1 for equal texts, 0.6 for two texts of one family, else 0.
double family(std::string_view left, std::string_view right,
              const TextMap<std::string>& families);
// Rank distance over the scale's range when both texts are on it, else exact.
double ordinal(std::string_view left, std::string_view right, const MatchingTables::Scale& scale);
// 1 − |a − b| / n for two number texts (at least 0), else exact.
double textStep(std::string_view left, std::string_view right, double n);
double integerStep(std::int64_t left, std::int64_t right, double n);

} // namespace scoring

struct CombinedScore {
    double percentage = 0; // Σ weight × score / Σ weight over applicable fields; 0 without weight
    std::vector<std::string> matchedLabels;
    std::vector<SettingDifference> differences;
};

CombinedScore combineScoredFields(const std::vector<ScoredField>& fields);

} // namespace zarid
