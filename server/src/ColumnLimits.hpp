#pragma once
// The limits of what the app writes into each column of the exposed tables:
// text lengths, list lengths and the size of JSON objects. Every write
// through the REST layer and every procedure argument is checked against
// them, so that one stored value, and so one row, is bounded: what a read
// writes follows from these limits and from nothing measured.
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace zarid {

class PgConnection;

struct ColumnLimit {
    enum class Kind { Text, TextList, Json };
    Kind kind = Kind::Text;
    long long chars = 0; // Text: characters; TextList: characters of each item
    long long items = 0; // TextList: items
    long long bytes = 0; // Json: bytes of its JSON text
    std::string describe() const;
};

// The limit of a column, from its type when no column of that name has one
// of its own; nothing for types of a fixed width (numbers, uuids, times).
std::optional<ColumnLimit> columnLimit(const std::string& table, const CatalogColumn& column);

// The most bytes one value of the column writes as JSON text.
long long jsonWidth(const std::string& table, const CatalogColumn& column);

// Why `value`, written to table.column, is beyond its limit (a text that
// names the field); nothing when within.
std::optional<std::string> beyondLimit(const std::string& table, const CatalogColumn& column, const nlohmann::json& value);

// Characters of UTF-8 text, as PostgreSQL's char_length counts them.
long long characters(const std::string& utf8);

// Per table and column, the most bytes of JSON text a value stored beyond
// the column's limit writes (values written before the limits).
using WidthsBeyondLimits = std::map<std::string, std::map<std::string, long long>>;

// Logs, per column, how many stored rows lie beyond its limit (they are
// kept as they are), and gives how wide those values are; nothing when the
// database could not be asked.
std::optional<WidthsBeyondLimits> reportRowsBeyondLimits(PgConnection& db, const SchemaCatalog& catalog);

} // namespace zarid
