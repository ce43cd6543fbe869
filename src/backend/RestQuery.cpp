/*
 * Collects a table read as name and value pairs and turns them into one path. Each builder call
 * appends a pair and returns the same object for chaining, and nothing replaces an earlier pair.
 * Values stay raw until pathAndQuery encodes them, so callers must pass unencoded text or its
 * percent signs would be encoded again.
 */
#include "backend/RestQuery.hpp"

#include "backend/UrlParts.hpp"

namespace zarid {

RestQuery& RestQuery::select(std::string_view columns) {
    items_.emplace_back("select", std::string(columns));
    return *this;
}

RestQuery& RestQuery::eq(std::string_view column, std::string_view value) {
    items_.emplace_back(std::string(column), "eq." + std::string(value));
    return *this;
}

RestQuery& RestQuery::in(std::string_view column, const std::vector<std::string>& values) {
    std::string list = "in.(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) list += ',';
        list += '"';
        for (char c : values[i]) {
            // A quote or backslash gets a backslash before it, so it can't close the item early:
            // a"b is stored as "a\"b", and a comma inside an item separates nothing.
            if (c == '"' || c == '\\') list += '\\';
            list += c;
        }
        list += '"';
    }
    list += ')';
    items_.emplace_back(std::string(column), std::move(list));
    return *this;
}

RestQuery& RestQuery::order(std::string_view column, bool ascending, bool nullsLast) {
    items_.emplace_back("order", std::string(column) + (ascending ? ".asc" : ".desc") + (nullsLast ? ".nullslast" : ".nullsfirst"));
    return *this;
}

RestQuery& RestQuery::limit(int rows) {
    items_.emplace_back("limit", std::to_string(rows));
    return *this;
}

std::string RestQuery::pathAndQuery() const {
    std::string out = "/rest/v1/" + percentEncodeComponent(table_);
    char separator = '?';
    for (const auto& [name, value] : items_) {
        out += separator;
        out += percentEncodeComponent(name) + "=" + percentEncodeComponent(value);
        separator = '&';
    }
    return out;
}

std::string RestQuery::rpcPath(std::string_view function) { return "/rest/v1/rpc/" + percentEncodeComponent(function); }

} // namespace zarid
