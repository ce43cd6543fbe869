#pragma once
// Turns PostgREST-style requests (select trees with embeds, filters, orders,
// limits, inserts, upserts, updates, deletes, procedure calls) into
// parameterised SQL. Identifiers are looked up in the schema catalogue and
// quoted; every value from the request is bound as a parameter.
#include "PgConnection.hpp"
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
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
    // answer, each column's value counting one more for every
    // kBytesPerValue bytes its values hold on average, as the cost of one
    // row times the rows asked for (its limit, else a thousand). A to-many
    // embed counts as many rows as one parent has at most, and the bytes
    // those rows hold at most (ten rows of average bytes while the tables'
    // figures are not known). 0 when the read is refused anyway. Selects
    // beyond kMaxReadCost are refused (400 PGRST100); reads beyond
    // kExpensiveReadCost share a few workers.
    long long readCost(const std::string& table, const QueryPairs& query) const;
    static constexpr long long kExpensiveReadCost = 200'000;
    static constexpr long long kMaxReadCost = 2'000'000;
    static constexpr long long kBytesPerValue = 32;

    // The figures of what the tables hold (from any thread, at any time).
    void setDataFigures(DataFigures figures);
    std::shared_ptr<const DataFigures> dataFigures() const;

private:
    const SchemaCatalog& catalog_;
    mutable std::mutex figuresMutex_;
    std::shared_ptr<const DataFigures> figures_;
};

std::string quoteLiteral(const std::string& text);

} // namespace zarid
