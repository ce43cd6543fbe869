#pragma once
// Turns PostgREST-style requests (select trees with embeds, filters, orders,
// limits, inserts, upserts, updates, deletes, procedure calls) into
// parameterised SQL. Identifiers are looked up in the schema catalogue and
// quoted; every value from the request is bound as a parameter.
#include "ColumnLimits.hpp"
#include "PgConnection.hpp"
#include "SchemaCatalog.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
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
    // `responseLimit`, when given, holds the bytes an answer may hold: a
    // select taken to write more values than that is refused before it runs.
    explicit PostgrestTranslator(const SchemaCatalog& catalog, const std::atomic<long long>* responseLimit = nullptr)
        : catalog_(catalog), responseLimit_(responseLimit) {}

    Translation select(const std::string& table, const QueryPairs& query) const;
    Translation insert(const std::string& table, const QueryPairs& query, const nlohmann::json& body,
                       const WriteOptions& options) const;
    Translation update(const std::string& table, const QueryPairs& query, const nlohmann::json& body) const;
    Translation remove(const std::string& table, const QueryPairs& query) const;
    Translation call(const std::string& function, const nlohmann::json& arguments, RpcResultKind* kind) const;

    // What a read is taken to cost before it runs: the JSON values of its
    // answer, each column's values counting one more for every
    // kBytesPerValue bytes of JSON text they may write, for the rows asked
    // for (its limit; one when it names one primary key; else a thousand).
    // A value's bytes are as many as its column's limit lets it write
    // (ColumnLimits), each alias again; an embed of one row counts one row,
    // an embed of many a thousand. Nothing measured enters it: it is never stale,
    // and it tells nothing of rows the caller cannot read. 0 when the read is
    // refused anyway. Selects beyond kMaxReadCost, or whose values would
    // write more than the answer may hold (for the rows asked when known,
    // else one row), are refused (400); reads beyond kExpensiveReadCost
    // share a few workers. Writes answer within the same bounds.
    long long readCost(const std::string& table, const QueryPairs& query) const;
    static constexpr long long kExpensiveReadCost = 200'000;
    static constexpr long long kMaxReadCost = 2'000'000;
    static constexpr long long kBytesPerValue = 32;

    // The figures of what the tables hold (from any thread, at any time),
    // as measured from `since` on: figures whose measuring began before
    // that of those in use are dropped (a slow measuring never replaces a
    // newer one).
    void setDataFigures(DataFigures figures, std::chrono::steady_clock::time_point since);
    std::shared_ptr<const DataFigures> dataFigures() const;

    // The widths of values stored beyond their columns' limits (before the
    // limits were kept), as found at start-up: those columns are costed by
    // them. No value beyond a limit is written since, so they never grow.
    void setWidthsBeyondLimits(WidthsBeyondLimits widths);

private:
    long long responseLimit() const { return responseLimit_ ? responseLimit_->load() : 0; }
    std::shared_ptr<const WidthsBeyondLimits> widthsBeyond() const;

    const SchemaCatalog& catalog_;
    const std::atomic<long long>* responseLimit_;
    mutable std::mutex figuresMutex_;
    std::shared_ptr<const DataFigures> figures_;
    std::shared_ptr<const WidthsBeyondLimits> beyond_;
    std::chrono::steady_clock::time_point figuresSince_{};
};

std::string quoteLiteral(const std::string& text);

} // namespace zarid
