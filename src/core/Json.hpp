#pragma once
// The one JSON codec of Zarid's files and wire bodies.
//
// Values are nlohmann::json; this layer adds the rules every stored file and
// every backend body follows: strict required keys, enumerations as one-key
// objects, points and rectangles as arrays, dates since 2001, upper-case
// UUIDs, "/" written as "\/", no non-finite numbers, C-locale numbers.
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Date.hpp"
#include "core/Geometry.hpp"
#include "core/Uuid.hpp"

namespace zarid::json {

using Json = nlohmann::json;

// A value could not be decoded: a required key is missing, null or of the
// wrong type, an enumeration object has not exactly one key, a text is not a
// UUID or a date, and so on. The message says which.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value could not be encoded (a non-finite number).
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kEnumKeyCountMessage = "Invalid number of keys found, expected one.";

// ---- Reading and writing text ----

// Parses JSON text; throws DecodeError on malformed input. Numbers are read
// independently of the process locale.
Json parse(std::string_view text);

// The texts of the elements of a top-level array, in order, so that they can
// be parsed apart (on several threads). Nothing unless `text` is an array
// whose elements are plainly separated; elements given may still be
// malformed, which parsing them shows. A caller falls back to parsing the
// whole text whenever this or an element fails, so errors read as usual.
std::optional<std::vector<std::string_view>> arrayElementTexts(std::string_view text);

struct WriteOptions {
    bool pretty = false;       // two-space indent, "key" : value
    bool sortedKeys = true;    // keys in code-point order
    bool escapeSlashes = true; // "/" written as "\/"
};

// Serialises a value. Integers print as integers, doubles as the shortest
// text that reads back the same ("3" for 3.0). Throws EncodeError on a
// non-finite number.
std::string write(const Json& value, const WriteOptions& options = {});

// ---- Typed access ----

// The value at `key` of an object: missing, null or of the wrong type throws.
bool requireBool(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
double requireDouble(const Json& object, std::string_view key); // integers too; must be finite
std::string requireString(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);

// Missing or null gives nullopt; present with the wrong type throws.
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
const Json* optionalMember(const Json& object, std::string_view key); // nullptr when missing or null

// Conversions of a single value (not a member); throw DecodeError.
bool asBool(const Json& value, std::string_view what = "value");
std::int64_t asInt(const Json& value, std::string_view what = "value"); // integral doubles accepted
double asDouble(const Json& value, std::string_view what = "value");    // finite only
std::string asString(const Json& value, std::string_view what = "value");

// A finite number for encoding; throws EncodeError otherwise.
Json number(double value);

// Sets `key` only when the value is present (absent optionals are left out).
template <typename T>
void setOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}
void setOptional(Json& object, const char* key, const std::optional<double>& value);

// ---- Enumerations with associated values ----

// {"case": payload}; a case without values has the payload {}.
Json enumObject(std::string_view caseName, Json payload = Json::object());
// The single key and its payload; anything but a one-key object throws
// DecodeError(kEnumKeyCountMessage).
std::pair<std::string, Json> enumCase(const Json& value);

// ---- Geometry ----

Json encodePoint(Point p);
Point decodePoint(const Json& value);
Json encodeSize(Size s);
Size decodeSize(const Json& value);
Json encodeRect(const Rect& r);
Rect decodeRect(const Json& value);

// ---- Dates and identifiers ----

// Local files: seconds since 2001 as a number; integers and doubles read.
Json encodeDate(Date d);
Date decodeDate(const Json& value);
// Backend wire: ISO 8601 text.
Json encodeIsoDate(Date d);
Date decodeIsoDate(const Json& value);

Json encodeUuid(const Uuid& u);
Uuid decodeUuid(const Json& value);

} // namespace zarid::json
