#pragma once
// What the REST layer may touch: the exposed tables with their columns,
// keys and foreign keys, and the exposed procedures with their arguments,
// read from the database catalogue at start-up. Every identifier of a
// request is looked up here; unknown names are refused.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarid {

class PgConnection;

struct CatalogColumn {
    std::string name;
    std::string type; // format_type(), e.g. "uuid", "text[]", "double precision"
};

struct CatalogForeignKey {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    std::string refTable;
    std::vector<std::string> refColumns;
};

struct CatalogTable {
    std::string name;
    std::vector<CatalogColumn> columns;
    std::vector<std::string> primaryKey;
    const CatalogColumn* column(const std::string& name) const;
};

struct CatalogArgument {
    std::string name;
    std::string type;
    bool hasDefault = false;
};

struct CatalogFunction {
    std::string name;
    std::vector<CatalogArgument> arguments;
    bool returnsSet = false;       // setof / table
    bool returnsComposite = false;
    bool returnsVoid = false;
};

// What the tables hold, for the cost of a read (measureData): per table, its
// rows and the average bytes of each column's values (columns of variable
// width only); per foreign key whose rows one parent may have many of, the
// most rows one parent has and, per column, the most bytes one parent's rows
// hold there.
struct DataFigures {
    struct Children {
        long long rows = 0;
        std::map<std::string, long long> bytes; // by column
    };
    std::map<std::string, long long> rows;                             // by table
    std::map<std::string, std::map<std::string, double>> averageBytes; // by table, then column
    std::map<std::string, Children> children;                         // by foreign key name
};

class SchemaCatalog {
public:
    // Loads the given tables and functions of schema "public".
    bool load(PgConnection& db, const std::vector<std::string>& tables, const std::vector<std::string>& functions,
              std::string* error);

    // For callers that know the schema without a database (the fuzz target).
    void addTable(CatalogTable table) { tables_.push_back(std::move(table)); }
    void addForeignKey(CatalogForeignKey key) { foreignKeys_.push_back(std::move(key)); }
    void addFunction(CatalogFunction function) { functions_.push_back(std::move(function)); }

    const CatalogTable* table(const std::string& name) const;
    const std::vector<CatalogTable>& tables() const { return tables_; }
    const CatalogFunction* function(const std::string& name) const;
    const std::vector<CatalogForeignKey>& foreignKeys() const { return foreignKeys_; }
    // Whether one row of the referenced table may have many rows of the key's
    // table (its columns are not that table's primary key).
    bool toMany(const CatalogForeignKey& key) const;

private:
    std::vector<CatalogTable> tables_;
    std::vector<CatalogFunction> functions_;
    std::vector<CatalogForeignKey> foreignKeys_;
};

// Counts the figures of the catalogue's tables from their rows: a full read
// of each, which octet_length keeps cheap for long values (it reads their
// length, not the values). Nothing when a statement fails.
std::optional<DataFigures> measureData(PgConnection& db, const SchemaCatalog& catalog);
// A number that changes whenever rows of the public tables were written
// (from the database's activity counters); "" when it cannot be read.
std::string dataVersion(PgConnection& db);

} // namespace zarid
