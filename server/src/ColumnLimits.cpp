/*
 * Decides how large a value each column may hold, and uses that one decision to judge a value
 * about to be written, to bound the bytes a read can produce and to find stored rows that are
 * already larger. All three ask columnLimit, so a changed number moves them together. jsonWidth
 * turns the limit into bytes of JSON, beyondLimit compares one JSON value with it, and
 * reportRowsBeyondLimits has PostgreSQL make a like comparison over whole tables. The limits are
 * constant once built.
 */
#include "ColumnLimits.hpp"

#include "PgConnection.hpp"

#include <cstdio>
#include <map>

namespace zarid {

namespace {

using json = nlohmann::json;

ColumnLimit text(long long chars) { return {ColumnLimit::Kind::Text, chars, 0, 0}; }
// The arguments come items first while the struct holds chars first: list(32, 48) is 32 items of
// 48 characters each. Swapping them compiles without a word.
ColumnLimit list(long long items, long long chars) { return {ColumnLimit::Kind::TextList, chars, items, 0}; }
ColumnLimit object(long long bytes) { return {ColumnLimit::Kind::Json, 0, 0, bytes}; }

// Columns with limits of their own: the app keeps the username to 30 and
// the display name to 60 characters and adds at most 4 links; the others
// lie far above anything the app writes, and low enough that the app's
// widest read (a thousand recipes with their author and settings) stays
// within the cost of a read (readCost).
const std::map<std::string, std::map<std::string, ColumnLimit>>& ownLimits() {
    // Built at the first call and shared from then on; the language makes that first call safe
    // between threads. Both keys are matched exactly, so a renamed column silently falls back to
    // the default for its type.
    static const std::map<std::string, std::map<std::string, ColumnLimit>> limits{
        {"profiles",
         {{"username", text(30)},
          {"display_name", text(60)},
          {"bio", text(500)},
          {"avatar_url", text(512)},
          {"social_links", object(2048)},
          {"cameras", list(32, 48)},
          {"camera_colors", object(2048)}}},
        {"recipes",
         {{"name", text(100)},
          {"slug", text(120)},
          {"description", text(1000)},
          {"tags", list(16, 40)},
          {"camera_brand", text(16)},
          {"visibility", text(16)}}},
        {"recipe_photos",
         {{"file_name", text(255)},
          {"camera_make", text(128)},
          {"camera_model", text(128)},
          {"lens_model", text(128)}}},
    };
    return limits;
}

// Any other column of these types: the settings' names, a photo's other gear.
constexpr long long kDefaultTextChars = 64;
constexpr long long kDefaultListItems = 32;
constexpr long long kDefaultListChars = 64;
constexpr long long kDefaultJsonBytes = 2048;
// The JSON text of one character: six bytes at most (\u001f).
constexpr long long kJsonBytesPerChar = 6;

// The size test comes first because compare would throw on a name shorter than two characters.
bool isList(const std::string& type) { return type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0; }
bool isJson(const std::string& type) { return type == "json" || type == "jsonb"; }
bool isText(const std::string& type) {
    // The prefix tests take in names that carry a length, such as "character varying(40)"; the
    // declared length itself is not used.
    return type == "text" || type.rfind("character varying", 0) == 0 || type.rfind("character(", 0) == 0 || type == "citext";
}

// Widths are bytes of JSON text with any quotes: a uuid is 36 characters and two quotes, 38, and
// the longest integer, -2147483648, is 11. The 0 for an unknown type is a signal to columnLimit,
// not a width.
long long fixedWidth(const std::string& type) {
    static const std::map<std::string, long long> widths{
        {"uuid", 38},       {"integer", 11},          {"bigint", 20}, {"smallint", 6},
        {"boolean", 5},     {"double precision", 32}, {"real", 24},   {"numeric", 64},
        {"date", 14},       {"timestamp with time zone", 40},         {"timestamp without time zone", 34},
    };
    auto it = widths.find(type);
    return it == widths.end() ? 0 : it->second;
}

std::string plural(long long n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

} // namespace

std::string ColumnLimit::describe() const {
    switch (kind) {
    case Kind::Text: return "at most " + plural(chars, "character");
    case Kind::TextList: return "at most " + plural(items, "item") + " of at most " + plural(chars, "character");
    case Kind::Json: return "at most " + plural(bytes, "byte") + " of JSON";
    }
    return {};
}

std::optional<ColumnLimit> columnLimit(const std::string& table, const CatalogColumn& column) {
    // A limit listed by name wins whatever the column's type is.
    auto t = ownLimits().find(table);
    if (t != ownLimits().end()) {
        auto c = t->second.find(column.name);
        if (c != t->second.end()) return c->second;
    }
    if (isJson(column.type)) return object(kDefaultJsonBytes);
    // Lists must be tested before text: "character varying[]" also begins like a text type and
    // would otherwise get a limit for one single string.
    if (isList(column.type)) return list(kDefaultListItems, kDefaultListChars);
    // A type in none of the tables is held to the text limit, so a new column type is bounded
    // until someone gives it a width. Only types known to fixedWidth go without a limit.
    if (isText(column.type) || !fixedWidth(column.type)) return text(kDefaultTextChars);
    return std::nullopt;
}

long long jsonWidth(const std::string& table, const CatalogColumn& column) {
    auto limit = columnLimit(table, column);
    if (!limit) return fixedWidth(column.type);
    switch (limit->kind) {
    // The 2 is the pair of quotes: a username of 30 characters gives 30 * 6 + 2 = 182 bytes.
    case ColumnLimit::Kind::Text: return limit->chars * kJsonBytesPerChar + 2;
    // Each item adds two quotes and a comma, the list two brackets: cameras, 32 items of 48
    // characters, gives 32 * (288 + 3) + 2 = 9314 bytes.
    case ColumnLimit::Kind::TextList: return limit->items * (limit->chars * kJsonBytesPerChar + 3) + 2;
    case ColumnLimit::Kind::Json: return 2 * limit->bytes; // jsonb's text spaces its separators
    }
    return 0;
}

// Counts every byte that is not a continuation byte (10xxxxxx), so "aé", three bytes long, counts
// 2. The text is not validated here.
long long characters(const std::string& utf8) {
    long long n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::optional<std::string> beyondLimit(const std::string& table, const CatalogColumn& column, const json& value) {
    auto limit = columnLimit(table, column);
    // Null is within every limit; whether the column accepts null is not decided here.
    if (!limit || value.is_null()) return std::nullopt;
    // A value that is no string is measured by its JSON text, so the number 12345 sent to a text
    // column counts as 5 characters.
    auto textOf = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    bool beyond = false;
    switch (limit->kind) {
    case ColumnLimit::Kind::Text: beyond = characters(textOf(value)) > limit->chars; break;
    // A list can arrive as a JSON array, checked item by item, or as one string, checked only as a
    // whole. For tags (16 items of 40) the string may have 16 * (40 + 3) + 2 = 690 characters,
    // which leaves room for quotes, commas and braces.
    case ColumnLimit::Kind::TextList:
        if (value.is_array()) {
            beyond = static_cast<long long>(value.size()) > limit->items;
            for (const auto& item : value) beyond = beyond || characters(textOf(item)) > limit->chars;
        } else {
            // An array literal as text ("{a,b}"): no longer than the items may be.
            beyond = characters(textOf(value)) > limit->items * (limit->chars + 3) + 2;
        }
        break;
    case ColumnLimit::Kind::Json: beyond = static_cast<long long>(value.dump().size()) > limit->bytes; break;
    }
    if (!beyond) return std::nullopt;
    return table + "." + column.name + ": " + limit->describe();
}

// Sends one query per table with two result columns for each limited column: how many values are
// beyond the limit, and the widest of them as JSON. Nothing is changed in the database.
std::optional<WidthsBeyondLimits> reportRowsBeyondLimits(PgConnection& db, const SchemaCatalog& catalog) {
    WidthsBeyondLimits widths;
    for (const auto& table : catalog.tables()) {
        std::string counts;
        std::vector<std::string> names;
        for (const auto& column : table.columns) {
            auto limit = columnLimit(table.name, column);
            if (!limit) continue;
            std::string c = quoteIdentifier(column.name);
            std::string beyond;
            switch (limit->kind) {
            case ColumnLimit::Kind::Text: beyond = "char_length(" + c + "::text) > " + std::to_string(limit->chars); break;
            case ColumnLimit::Kind::TextList:
                // For a NULL list cardinality is NULL and unnest gives no rows, so the condition
                // is not true and FILTER leaves the row out.
                beyond = "cardinality(" + c + ") > " + std::to_string(limit->items) + " OR EXISTS (SELECT 1 FROM unnest(" + c +
                         ") AS _i(v) WHERE char_length(_i.v::text) > " + std::to_string(limit->chars) + ")";
                break;
            case ColumnLimit::Kind::Json: beyond = "octet_length(" + c + "::text) > " + std::to_string(limit->bytes); break;
            }
            counts += (counts.empty() ? "" : ", ") + std::string("count(*) FILTER (WHERE ") + beyond + "), max(octet_length(to_json(" +
                      c + ")::text)) FILTER (WHERE " + beyond + ")";
            names.push_back(column.name + " (" + limit->describe() + ")");
        }
        // Without a limited column the SELECT would have nothing to count.
        if (names.empty()) continue;
        PgResult result = db.exec("SELECT " + counts + " FROM public." + quoteIdentifier(table.name));
        // One failed table gives up the whole result, since a partly filled map would read as if
        // the remaining tables had no wide values.
        if (!result.ok) {
            std::fprintf(stderr, "rows beyond the column limits of %s could not be counted: %s\n", table.name.c_str(),
                         result.error.message.c_str());
            return std::nullopt;
        }
        // Counts limited columns, not all columns, so this loop must skip exactly those the first
        // loop skipped. The third limited column has i = 2 and its results in columns 4 and 5. Row
        // 0 exists even for an empty table, because an aggregate without GROUP BY gives one row.
        std::size_t i = 0;
        for (const auto& column : table.columns) {
            if (!columnLimit(table.name, column)) continue;
            std::string n = result.text(0, 2 * i);
            if (!n.empty() && n != "0") {
                std::fprintf(stderr, "%s rows of %s hold values beyond the limit of %s; they are kept as they are\n", n.c_str(),
                             table.name.c_str(), names[i].c_str());
                // In bytes of JSON text, the unit of jsonWidth. Columns with nothing beyond their
                // limit get no entry.
                widths[table.name][column.name] = std::atoll(result.text(0, 2 * i + 1).c_str());
            }
            ++i;
        }
    }
    return widths;
}

} // namespace zarid
