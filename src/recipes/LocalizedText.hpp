#pragma once
// Comparing and searching names for people in the user's current locale
// (LC_ALL / LC_COLLATE / LANG), ignoring case but not accents. Thread-safe.
#include <string>
#include <string_view>

namespace zarid {

// Negative, zero or positive; zero for names that differ only in case.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// A byte string whose plain order is the order of
// localizedCaseInsensitiveCompare (equal keys for names equal ignoring case).
std::string localizedCaseInsensitiveSortKey(std::string_view text);

// Whether `text` contains `part` when both are case-folded. An empty part is
// contained in every text.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

} // namespace zarid
