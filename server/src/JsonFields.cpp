/*
 * Reads typed fields out of a parsed JSON object, and turns request text into JSON and back. The
 * typed getters go through present(), which folds a missing key and a JSON null into one null
 * pointer, then check the type and throw BadField with the field's name. A JsonFields holds a
 * pointer to the object, not a copy, so the object must outlive the reader and the pointers it
 * hands out.
 */
#include "JsonFields.hpp"

namespace zarid {

using json = nlohmann::json;

JsonFields::JsonFields(const json& object, std::string what) : object_(&object), what_(std::move(what)) {
    if (!object.is_object()) throw BadField(what_, "a JSON object");
}

const json* JsonFields::present(const std::string& key) const {
    auto it = object_->find(key);
    if (it == object_->end() || it->is_null()) return nullptr;
    return &*it;
}

bool JsonFields::has(const std::string& key) const { return present(key) != nullptr; }

std::string JsonFields::text(const std::string& key, const std::string& fallback) const {
    return optionalText(key).value_or(fallback);
}

std::optional<std::string> JsonFields::optionalText(const std::string& key) const {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw BadField(name(key), "a string");
    return value->get<std::string>();
}

long long JsonFields::integer(const std::string& key, long long fallback) const {
    const json* value = present(key);
    if (!value) return fallback;
    if (!value->is_number_integer()) throw BadField(name(key), "an integer");
    // is_number_integer is also true for unsigned values, so one above LLONG_MAX, such as
    // 9223372036854775808, is refused here instead of turning negative in the conversion below.
    if (value->is_number_unsigned() && value->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        throw BadField(name(key), "an integer");
    return value->get<long long>();
}

bool JsonFields::boolean(const std::string& key, bool fallback) const {
    const json* value = present(key);
    if (!value) return fallback;
    if (!value->is_boolean()) throw BadField(name(key), "true or false");
    return value->get<bool>();
}

std::optional<JsonFields> JsonFields::object(const std::string& key) const {
    const json* value = rawObject(key);
    if (!value) return std::nullopt;
    // The nested reader carries its path: a bad field b inside the body's a is reported as a.b.
    return JsonFields(*value, name(key));
}

const json* JsonFields::array(const std::string& key) const {
    const json* value = present(key);
    if (value && !value->is_array()) throw BadField(name(key), "an array");
    return value;
}

const json* JsonFields::rawObject(const std::string& key) const {
    const json* value = present(key);
    if (value && !value->is_object()) throw BadField(name(key), "an object");
    return value;
}

std::optional<json> parseJsonText(const std::string& text, int maxDepth) {
    // Nesting is counted on the raw text before the parser runs, so a text too deep is turned away
    // before a value is built from it. Brackets inside strings do not count. With maxDepth 2,
    // [[1]] passes and [[[1]]] does not.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // With exceptions switched off, a syntax error gives a discarded value instead of a throw.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

} // namespace zarid
