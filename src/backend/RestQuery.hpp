#pragma once
// The path and query of a table read in the PostgREST dialect. Column names
// are the program's own; every value is percent-encoded, and the items of an
// "in" list are double-quoted, so no value can change what the query means.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarid {

class RestQuery {
public:
    explicit RestQuery(std::string table) : table_(std::move(table)) {}

    RestQuery& select(std::string_view columns);
    RestQuery& eq(std::string_view column, std::string_view value);
    RestQuery& in(std::string_view column, const std::vector<std::string>& values);
    RestQuery& order(std::string_view column, bool ascending, bool nullsLast = true);
    RestQuery& limit(int rows);

    const std::string& table() const { return table_; }
    // "/rest/v1/<table>?select=…&col=eq.…"
    std::string pathAndQuery() const;
    // "/rest/v1/rpc/<name>"
    static std::string rpcPath(std::string_view function);

private:
    std::string table_;
    std::vector<std::pair<std::string, std::string>> items_; // name, raw value (encoded when written)
};

} // namespace zarid
