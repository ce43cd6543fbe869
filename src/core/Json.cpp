/*
 * Reads and writes JSON text and converts between JSON values and the program's own types.
 * Decoding goes from parse through the require and optional functions, which find a member, to the
 * as functions, which check its type; each failure on the way ends in DecodeError. Encoding builds
 * a Json value first, then writeValue walks it recursively and appends to one string. Non-finite
 * numbers are refused both when a value is built and when it is written.
 */
#include "core/Json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace zarid::json {

namespace {

std::string keyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Being noreturn, it can end a function that must return a value, as in asInt.
[[noreturn]] void fail(std::string message) { throw DecodeError(std::move(message)); }

// The reference points into `object`, so it holds only while that object lives and the member
// stays in place. Null is refused here, so the callers only check the type.
const Json& member(const Json& object, std::string_view key) {
    if (!object.is_object()) fail("Expected an object holding " + keyText(key));
    auto it = object.find(key);
    if (it == object.end()) fail("No value associated with key " + keyText(key));
    if (it->is_null()) fail("Value of key " + keyText(key) + " is null");
    return *it;
}

void appendEscaped(std::string& out, const std::string& s, bool escapeSlashes) {
    out += '"';
    // Unsigned on purpose: as a signed char, a UTF-8 byte of 0x80 or more would be negative and
    // fall into the control-character branch. Such bytes are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += escapeSlashes ? "\\/" : "/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendDouble(std::string& out, double v) {
    if (!std::isfinite(v)) throw EncodeError("Non-finite number cannot be encoded");
    // Whole numbers below 2^53 in size are exact in a double and fit a long long, so 3.0 prints as
    // "3". Larger ones go to to_chars, as the cast would overflow for the biggest.
    if (v == std::trunc(v) && std::abs(v) < 9007199254740992.0) {
        out += std::to_string(static_cast<long long>(v));
        return;
    }
    char buf[64];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, with "." as the decimal point in any locale.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ptr);
}

// `depth` is the nesting level of `v` itself: its children are indented one level more and its
// closing bracket returns to `depth`. Recursion goes as deep as the value is nested.
void writeValue(std::string& out, const Json& v, const WriteOptions& o, int depth) {
    const auto newline = [&](int d) {
        if (!o.pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(d) * 2, ' ');
    };
    switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: appendDouble(out, v.get<double>()); break;
    case Json::value_t::string: appendEscaped(out, v.get_ref<const std::string&>(), o.escapeSlashes); break;
    case Json::value_t::array: {
        // Handled apart so that pretty output gives "[]" on one line, not brackets with a line
        // break between them.
        if (v.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeValue(out, e, o, depth + 1);
        }
        newline(depth);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        bool first = true;
        // nlohmann's default object is ordered by key already.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            // Keys get the same escaping as string values, slashes included.
            appendEscaped(out, it.key(), o.escapeSlashes);
            out += o.pretty ? " : " : ":";
            writeValue(out, it.value(), o, depth + 1);
        }
        newline(depth);
        out += '}';
        break;
    }
    // Neither has a JSON text form. The throw leaves partial text in `out`, which is local to
    // write and is lost with it.
    case Json::value_t::binary:
    case Json::value_t::discarded: throw EncodeError("Value cannot be encoded");
    }
}

} // namespace

Json parse(std::string_view text) {
    try {
        // Json::exception is the base of the library's errors, so a number too large to hold is
        // reported as DecodeError just like bad syntax.
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw DecodeError(std::string("The data is not valid JSON: ") + e.what());
    }
}

// One pass that tracks only strings and nesting depth. The views point into `text`, which must
// outlive them, and keep surrounding spaces: `[1, {"a":[2,3]}]` gives `1` and ` {"a":[2,3]}`.
// Kinds of bracket are not matched inside an element, so `[{]]` yields `{]`, which fails when
// parsed.
std::optional<std::vector<std::string_view>> arrayElementTexts(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    if (i == text.size() || text[i] != '[') return std::nullopt;
    std::vector<std::string_view> elements;
    std::size_t start = ++i;
    int depth = 0; // of objects and arrays inside the current element
    // Whether the current element has shown anything but space; it tells an empty array from one
    // with an element.
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A string: it ends at the first quote after it that an odd run
            // of backslashes does not escape.
            for (;;) {
                // Jumping from quote to quote keeps brackets and commas inside strings from being
                // counted. `i` ends on the closing quote, and the outer loop steps past it.
                const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
                if (!quote) return std::nullopt;
                i = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
                std::size_t backslashes = 0; // stops at the opening quote at the latest
                while (text[i - 1 - backslashes] == '\\') ++backslashes;
                // In `"a\"b"` the second quote follows one backslash, so the search goes on; in
                // `"a\\"` two backslashes escape each other and the quote closes the string.
                if (backslashes % 2 == 0) break;
            }
            any = true;
        } else if (c == '[' || c == '{') {
            ++depth;
            any = true;
        } else if (c == ']' || c == '}') {
            // Closes something inside the element; only at depth 0 does a bracket end the
            // top-level array.
            if (depth > 0) {
                --depth;
                continue;
            }
            if (c != ']') return std::nullopt;
            // "[ ]" gives no elements, but "[1,]" gives "1" and an empty text, so parsing the
            // second one shows the stray comma.
            if (any || !elements.empty()) elements.push_back(text.substr(start, i - start));
            // Only space may follow the array; anything else makes the whole text malformed.
            for (++i; i < text.size(); ++i)
                if (!space(text[i])) return std::nullopt;
            return elements;
        } else if (c == ',' && depth == 0) {
            elements.push_back(text.substr(start, i - start));
            start = i + 1;
            any = false;
        } else if (!space(c)) {
            any = true;
        }
    }
    // The text ran out before the top-level array was closed.
    return std::nullopt;
}

std::string write(const Json& value, const WriteOptions& options) {
    std::string out;
    writeValue(out, value, options, 0);
    return out;
}

// `what` is used only in the message; the require and optional functions pass the quoted key.
bool asBool(const Json& v, std::string_view what) {
    if (!v.is_boolean()) fail("Expected a boolean for " + std::string(what));
    return v.get<bool>();
}

std::int64_t asInt(const Json& v, std::string_view what) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) fail("Number out of range for " + std::string(what));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 3.0 is taken as 3, while 3.5 is refused. The bounds lie just inside the range of int64,
        // so the cast cannot overflow.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
        fail("Number is not an integer for " + std::string(what));
    }
    fail("Expected an integer for " + std::string(what));
}

// Integers are converted to double, which may round those beyond 2^53.
double asDouble(const Json& v, std::string_view what) {
    if (!v.is_number()) fail("Expected a number for " + std::string(what));
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail("Number is not finite for " + std::string(what));
    return d;
}

std::string asString(const Json& v, std::string_view what) {
    if (!v.is_string()) fail("Expected a string for " + std::string(what));
    return v.get<std::string>();
}

// The key's text for a message is made only when a value fails.
bool requireBool(const Json& o, std::string_view k) {
    const Json& v = member(o, k);
    return v.is_boolean() ? v.get<bool>() : asBool(v, keyText(k));
}
std::int64_t requireInt(const Json& o, std::string_view k) {
    const Json& v = member(o, k);
    return v.is_number_integer() ? v.get<std::int64_t>() : asInt(v, keyText(k));
}
double requireDouble(const Json& o, std::string_view k) { return asDouble(member(o, k), keyText(k)); }
std::string requireString(const Json& o, std::string_view k) {
    const Json& v = member(o, k);
    return v.is_string() ? v.get_ref<const std::string&>() : asString(v, keyText(k));
}

// Returns a reference into `o`, not a copy, so `o` must outlive its use; requireArray does the
// same.
const Json& requireObject(const Json& o, std::string_view k) {
    const Json& v = member(o, k);
    if (!v.is_object()) fail("Expected an object for " + keyText(k));
    return v;
}

const Json& requireArray(const Json& o, std::string_view k) {
    const Json& v = member(o, k);
    if (!v.is_array()) fail("Expected an array for " + keyText(k));
    return v;
}

// Unlike member, it treats a missing key and a null alike as absent, but still throws when `o` is
// not an object. The pointer leads into `o`.
const Json* optionalMember(const Json& o, std::string_view k) {
    if (!o.is_object()) fail("Expected an object holding " + keyText(k));
    auto it = o.find(k);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<bool> optionalBool(const Json& o, std::string_view k) {
    const Json* v = optionalMember(o, k);
    // Only absence gives nullopt: a present value of the wrong type throws in asBool, so bad data
    // is not taken for a default.
    return v ? std::optional<bool>(asBool(*v, keyText(k))) : std::nullopt;
}
std::optional<std::int64_t> optionalInt(const Json& o, std::string_view k) {
    const Json* v = optionalMember(o, k);
    if (v && v->is_number_integer()) return v->get<std::int64_t>();
    return v ? std::optional<std::int64_t>(asInt(*v, keyText(k))) : std::nullopt;
}
std::optional<double> optionalDouble(const Json& o, std::string_view k) {
    const Json* v = optionalMember(o, k);
    return v ? std::optional<double>(asDouble(*v, keyText(k))) : std::nullopt;
}
std::optional<std::string> optionalString(const Json& o, std::string_view k) {
    const Json* v = optionalMember(o, k);
    if (v && v->is_string()) return v->get_ref<const std::string&>();
    return v ? std::optional<std::string>(asString(*v, keyText(k))) : std::nullopt;
}

// Checking here makes the error appear where the value is built, before any text is written.
Json number(double value) {
    if (!std::isfinite(value)) throw EncodeError("Non-finite number cannot be encoded");
    return Json(value);
}

// For an optional double, this overload is chosen over the template in the header, so the value
// passes through number and its finite check.
void setOptional(Json& object, const char* key, const std::optional<double>& value) {
    if (value) object[key] = number(*value);
}

// The name "move" without a payload gives {"move": {}}.
Json enumObject(std::string_view caseName, Json payload) {
    Json o = Json::object();
    o[std::string(caseName)] = std::move(payload);
    return o;
}

// The size is checked first because begin() of an empty object must not be dereferenced. Key and
// payload are copied, so the result does not depend on `value`.
std::pair<std::string, Json> enumCase(const Json& value) {
    if (!value.is_object() || value.size() != 1) fail(kEnumKeyCountMessage);
    auto it = value.begin();
    return {it.key(), it.value()};
}

Json encodePoint(Point p) { return Json::array({number(p.x), number(p.y)}); }

Point decodePoint(const Json& v) {
    // The size check also guards the indexing below: on a const value, operator[] does not check
    // its range.
    if (!v.is_array() || v.size() != 2) fail("Expected a point [x, y]");
    return {asDouble(v[0], "x"), asDouble(v[1], "y")};
}

Json encodeSize(Size s) { return Json::array({number(s.width), number(s.height)}); }

Size decodeSize(const Json& v) {
    if (!v.is_array() || v.size() != 2) fail("Expected a size [w, h]");
    return {asDouble(v[0], "width"), asDouble(v[1], "height")};
}

// Writes origin and size as stored, so a negative width survives a round trip: origin (1, 2) and
// size (-3, 4) give [[1,2],[-3,4]].
Json encodeRect(const Rect& r) { return Json::array({encodePoint(r.origin), encodeSize(r.size)}); }

// Only the outer pair is checked here; decodePoint and decodeSize check the inner ones and name
// the part that is wrong.
Rect decodeRect(const Json& v) {
    if (!v.is_array() || v.size() != 2) fail("Expected a rectangle [[x, y], [w, h]]");
    return {decodePoint(v[0]), decodeSize(v[1])};
}

// A plain number, so a non-finite date throws EncodeError; decodeDate refuses one as well.
Json encodeDate(Date d) { return number(d.secondsSince2001); }
Date decodeDate(const Json& v) { return Date{asDouble(v, "date")}; }

Json encodeIsoDate(Date d) { return formatIso8601(d, 3); }

// Can fail in two ways, both as DecodeError: asString refuses a value that is not text, and the
// check below refuses text that parseIso8601 does not accept.
Date decodeIsoDate(const Json& v) {
    const std::string s = asString(v, "date");
    auto d = parseIso8601(s);
    if (!d) fail("Expected date string to be ISO8601-formatted.");
    return *d;
}

Json encodeUuid(const Uuid& u) { return u.toString(); }

Uuid decodeUuid(const Json& v) {
    const std::string s = asString(v, "UUID");
    auto u = Uuid::parse(s);
    // `u` is dereferenced below, so this check has to come first; fail does not return.
    if (!u) fail("Attempted to decode UUID from invalid UUID string.");
    return *u;
}

} // namespace zarid::json
