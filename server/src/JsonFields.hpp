#pragma once
// The one way request bodies and realtime messages are read: a field of the
// wrong type is a typed error (BadField), never an exception from deep inside
// the JSON library. A missing field and a JSON null both give the fallback.
#include <nlohmann/json.hpp>

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>

namespace zarid {

class BadField : public std::runtime_error {
public:
    BadField(const std::string& field, const std::string& expected)
        : std::runtime_error(field + " must be " + expected), field_(field) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

class JsonFields {
public:
    // `what` names the value in errors ("body", "payload", a field name).
    explicit JsonFields(const nlohmann::json& object, std::string what = "body");

    bool has(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    std::optional<std::string> optionalText(const std::string& key) const;
    long long integer(const std::string& key, long long fallback) const;
    bool boolean(const std::string& key, bool fallback) const;
    // Absent, null or an object; anything else is a BadField.
    std::optional<JsonFields> object(const std::string& key) const;
    // Absent, null or an array.
    const nlohmann::json* array(const std::string& key) const;
    // Absent, null or an object: the object itself.
    const nlohmann::json* rawObject(const std::string& key) const;
    const nlohmann::json& raw() const { return *object_; }

private:
    const nlohmann::json* present(const std::string& key) const;
    std::string name(const std::string& key) const { return what_ == "body" ? key : what_ + "." + key; }

    const nlohmann::json* object_;
    std::string what_;
};

// Parses a JSON text of a request or message; nothing when it is not JSON
// or nests deeper than the server ever needs (deep nesting would exhaust the
// stack of the code that writes it out again).
std::optional<nlohmann::json> parseJsonText(const std::string& text, int maxDepth = 64);

// A JSON text of a value whose strings may hold bytes that are not UTF-8
// (error messages that echo input): such bytes are replaced.
std::string dumpJson(const nlohmann::json& value);

} // namespace zarid
