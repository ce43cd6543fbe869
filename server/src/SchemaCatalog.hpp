#pragma once
// What the REST layer may touch: the exposed tables with their columns,
// keys and foreign keys, and the exposed procedures with their arguments,
// read from the database catalogue at start-up. Every identifier of a
// request is looked up here; unknown names are refused.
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
    const CatalogFunction* function(const std::string& name) const;
    const std::vector<CatalogForeignKey>& foreignKeys() const { return foreignKeys_; }

private:
    std::vector<CatalogTable> tables_;
    std::vector<CatalogFunction> functions_;
    std::vector<CatalogForeignKey> foreignKeys_;
};

} // namespace zarid
