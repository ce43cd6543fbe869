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

// What the tables hold, for the cost of a read (measureData), in the bytes
// of the JSON text a read writes for each value (uncompressed, escapes
// counted): per table, its rows and, per column of variable width, its
// widest value and all its values together; per foreign key, both ways:
// from the rows holding the key to the row they name (always one), the
// widest value of each column reached and all reached together (a row
// named by many counts once for each); from a named row to the rows naming
// it, the most rows one has and, per column, the most bytes one's rows hold.
struct DataFigures {
    struct Bytes {
        long long widest = 0; // one value (to-many: one parent's rows together)
        long long total = 0;  // all of them
    };
    struct Reach {
        long long rows = 0; // to-many: the most rows one parent has
        std::map<std::string, Bytes> bytes; // by column of the embedded table
    };
    std::map<std::string, long long> rows;                           // by table
    std::map<std::string, std::map<std::string, Bytes>> columns;     // by table, then column
    std::map<std::string, Reach> named;                              // by foreign key name: key holder -> named row
    std::map<std::string, Reach> children;                           // by foreign key name: named row -> key holders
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
// of each (and of each foreign key's join), every value of variable width
// written as JSON text to be measured. Nothing when a statement fails.
std::optional<DataFigures> measureData(PgConnection& db, const SchemaCatalog& catalog);
// A number that changes whenever rows of the public tables were written
// (from the database's activity counters); "" when it cannot be read.
std::string dataVersion(PgConnection& db);

} // namespace zarid
