#pragma once
// Turns PostgREST-style requests (select trees with embeds, filters, orders,
// limits, inserts, upserts, updates, deletes, procedure calls) into
// parameterised SQL. Identifiers are looked up in the schema catalogue and
// quoted; every value from the request is bound as a parameter.
#include "PgConnection.hpp"
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zarid {

struct RestError {
    int status = 400;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
    std::string toJson() const;
};

// One statement whose single result row holds the JSON array of the rows
// (column 0) and their count (column 1); procedures give their JSON result.
struct SqlStatement {
    std::string sql;
    PgParams params;
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
using Translation = std::variant<SqlStatement, RestError>;

struct WriteOptions {
    bool upsert = false;          // Prefer: resolution=merge-duplicates / ignore-duplicates
    bool ignoreDuplicates = false;
};

enum class RpcResultKind { Void, Rows, Scalar };

class PostgrestTranslator {
public:
    explicit PostgrestTranslator(const SchemaCatalog& catalog) : catalog_(catalog) {}

    Translation select(const std::string& table, const QueryPairs& query) const;
    Translation insert(const std::string& table, const QueryPairs& query, const nlohmann::json& body,
                       const WriteOptions& options) const;
    Translation update(const std::string& table, const QueryPairs& query, const nlohmann::json& body) const;
    Translation remove(const std::string& table, const QueryPairs& query) const;
    Translation call(const std::string& function, const nlohmann::json& arguments, RpcResultKind* kind) const;

    // What a read is taken to cost before it runs: the JSON values of its
    // answer, as the values one row gives (a to-many embed counted as ten
    // rows) times the rows asked for (its limit, else a thousand). 0 when
    // the read is refused anyway. Selects beyond kMaxReadCost are refused
    // (400 PGRST100); reads beyond kExpensiveReadCost share a few workers.
    long long readCost(const std::string& table, const QueryPairs& query) const;
    static constexpr long long kExpensiveReadCost = 200'000;
    static constexpr long long kMaxReadCost = 2'000'000;

private:
    const SchemaCatalog& catalog_;
};

std::string quoteLiteral(const std::string& text);

} // namespace zarid
