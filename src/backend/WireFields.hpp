#pragma once
// Field tables of the backend's wire records: one entry per column (its name
// and the member it fills), in the column order of the JSON, read by both
// the writer of a body and the reader of a row, so that a column is named
// once. The coding follows the member's type:
//   std::string, std::int64_t       required; written always
//   std::optional<std::string/int>  may be missing or null; written when present
//   std::optional<double>           the same; written when present and finite
//   Uuid                            required; written upper-case
// Reading fails with json::DecodeError as the json:: helpers do.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/Json.hpp"
#include "core/Uuid.hpp"

namespace zarid::wire {

template <typename Record, typename Member>
struct Field {
    const char* column;
    Member Record::*member;
};

template <typename Record, typename Member>
constexpr Field<Record, Member> field(const char* column, Member Record::*member) {
    return {column, member};
}

// A required UUID member: missing or null fails with the usual message.
inline Uuid requireUuid(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null())
        throw json::DecodeError("No value associated with key \"" + std::string(key) + "\".");
    return json::decodeUuid(*it);
}

namespace detail {

using OrderedJson = nlohmann::ordered_json;

inline void put(OrderedJson& o, const std::string& key, const std::string& value) { o[key] = value; }
inline void put(OrderedJson& o, const std::string& key, std::int64_t value) { o[key] = value; }
inline void put(OrderedJson& o, const std::string& key, const Uuid& value) { o[key] = value.toString(); }
inline void put(OrderedJson& o, const std::string& key, const std::optional<std::string>& value) {
    if (value) o[key] = *value;
}
inline void put(OrderedJson& o, const std::string& key, const std::optional<std::int64_t>& value) {
    if (value) o[key] = *value;
}
inline void put(OrderedJson& o, const std::string& key, const std::optional<double>& value) {
    if (value && std::isfinite(*value)) o[key] = *value;
}

inline void take(const nlohmann::json& o, std::string_view key, std::string& out) { out = json::requireString(o, key); }
inline void take(const nlohmann::json& o, std::string_view key, std::int64_t& out) { out = json::requireInt(o, key); }
inline void take(const nlohmann::json& o, std::string_view key, Uuid& out) { out = requireUuid(o, key); }
inline void take(const nlohmann::json& o, std::string_view key, std::optional<std::string>& out) {
    out = json::optionalString(o, key);
}
inline void take(const nlohmann::json& o, std::string_view key, std::optional<std::int64_t>& out) {
    out = json::optionalInt(o, key);
}
inline void take(const nlohmann::json& o, std::string_view key, std::optional<double>& out) {
    out = json::optionalDouble(o, key);
}

} // namespace detail

// Writes the table's columns of `record` into `object`, each name after
// `prefix` (the procedures' parameters are the columns with "p_").
template <typename Record, typename... Members>
void write(nlohmann::ordered_json& object, const std::type_identity_t<Record>& record,
           const std::tuple<Field<Record, Members>...>& table, std::string_view prefix = {}) {
    std::apply(
        [&](const auto&... f) { (detail::put(object, std::string(prefix) + f.column, record.*(f.member)), ...); },
        table);
}

// Reads the table's columns of `object` into `record`, in table order.
template <typename Record, typename... Members>
void read(const nlohmann::json& object, std::type_identity_t<Record>& record,
          const std::tuple<Field<Record, Members>...>& table) {
    std::apply([&](const auto&... f) { (detail::take(object, f.column, record.*(f.member)), ...); }, table);
}

} // namespace zarid::wire
