/*
 * Reads the exposed part of the schema from PostgreSQL's catalogue and measures how much data lies
 * behind it. load() works in a fixed order: tables with columns, then keys, which are attached to
 * tables already read, then procedures. The lookups search those lists and return pointers into
 * them, so a pointer is good only until load() or an add function changes the list. measureData()
 * walks the finished catalogue with one aggregate query per table and two per foreign key, and
 * dataVersion() gives a cheap value to compare for changes.
 */
#include "SchemaCatalog.hpp"

#include "PgConnection.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zarid {

// A linear search by exact name; null means the table has no such column.
const CatalogColumn* CatalogTable::column(const std::string& wanted) const {
    for (const auto& c : columns)
        if (c.name == wanted) return &c;
    return nullptr;
}

const CatalogTable* SchemaCatalog::table(const std::string& name) const {
    for (const auto& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

const CatalogFunction* SchemaCatalog::function(const std::string& name) const {
    for (const auto& f : functions_)
        if (f.name == name) return &f;
    return nullptr;
}

// Both column lists are sorted copies, so order does not matter: a key on (b, a) equals a primary
// key (a, b) and is to-one. A child table missing from the catalogue has an empty primary key
// here, so its keys count as to-many.
bool SchemaCatalog::toMany(const CatalogForeignKey& key) const {
    const CatalogTable* child = table(key.table);
    std::vector<std::string> a = key.columns, b = child ? child->primaryKey : std::vector<std::string>{};
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a != b;
}

// Returns false at the first failed query or missing name, with the reason in `error` if that is
// given. The lists are cleared first, so a second load does not add to the first, but after a
// failure they hold whatever was read until then.
bool SchemaCatalog::load(PgConnection& db, const std::vector<std::string>& tables,
                         const std::vector<std::string>& functions, std::string* error) {
    tables_.clear();
    functions_.clear();
    foreignKeys_.clear();
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // The names travel as one JSON array in a single parameter, so the SQL text is the same for
    // any number of them and no name is spliced into it.
    nlohmann::json tableNames = tables;
    nlohmann::json functionNames = functions;

    // Positive attribute numbers leave out system columns, and dropped columns remain in
    // pg_attribute until filtered. Relation kind 'r' means ordinary tables, so a view named in
    // `tables` is not found.
    PgResult cols = db.exec(
        "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "WHERE n.nspname = 'public' AND c.relkind = 'r' "
        "AND c.relname IN (SELECT json_array_elements_text($1::json)) ORDER BY c.relname, a.attnum",
        {tableNames.dump()});
    if (!cols.ok) return fail(cols.error.message);
    for (std::size_t r = 0; r < cols.rows.size(); ++r) {
        std::string tableName = cols.text(r, 0);
        // The query orders by table name, so a table's columns arrive together and comparing with
        // the last table is enough. Without that order one table would be split into several
        // entries.
        if (tables_.empty() || tables_.back().name != tableName) tables_.push_back(CatalogTable{tableName, {}, {}});
        tables_.back().columns.push_back({cols.text(r, 1), cols.text(r, 2)});
    }
    for (const auto& wanted : tables)
        if (!table(wanted)) return fail("table public." + wanted + " is missing");

    // Keys are stored as attribute numbers; WITH ORDINALITY keeps their order while they become
    // names, so columns[i] pairs with refColumns[i]. The left join keeps primary keys, which refer
    // to no other table.
    PgResult keys = db.exec(
        "SELECT con.conname, con.contype, src.relname, "
        "  (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.conkey) WITH ORDINALITY k(num, ord) "
        "     JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num), "
        "  ref.relname, "
        "  (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.confkey) WITH ORDINALITY k(num, ord) "
        "     JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.num) "
        "FROM pg_constraint con JOIN pg_class src ON src.oid = con.conrelid "
        "JOIN pg_namespace n ON n.oid = src.relnamespace LEFT JOIN pg_class ref ON ref.oid = con.confrelid "
        "WHERE n.nspname = 'public' AND con.contype IN ('p', 'f') "
        "AND src.relname IN (SELECT json_array_elements_text($1::json)) ORDER BY con.conname",
        {tableNames.dump()});
    if (!keys.ok) return fail(keys.error.message);
    for (std::size_t r = 0; r < keys.rows.size(); ++r) {
        auto columns = nlohmann::json::parse(keys.text(r, 3)).get<std::vector<std::string>>();
        std::string tableName = keys.text(r, 2);
        if (keys.text(r, 1) == "p") {
            for (auto& t : tables_)
                if (t.name == tableName) t.primaryKey = columns;
        } else {
            std::string refTable = keys.text(r, 4);
            // A foreign key to a table that is not exposed is dropped, so every key that load()
            // keeps has both ends in the catalogue.
            if (!table(refTable)) continue;
            foreignKeys_.push_back({keys.text(r, 0), tableName, columns, refTable,
                                    nlohmann::json::parse(keys.text(r, 5)).get<std::vector<std::string>>()});
        }
    }

    // proargnames covers input and output arguments, while proargtypes lists inputs alone; the
    // modes are needed to match the two. proargmodes is null when all arguments are plain inputs.
    PgResult procs = db.exec(
        "SELECT p.proname, p.proretset, t.typtype = 'c' OR p.proretset, t.typname = 'void', p.pronargdefaults, "
        "  coalesce(to_json(p.proargnames), '[]'), coalesce(to_json(p.proargmodes::text[]), 'null'), "
        "  (SELECT json_agg(format_type(x, NULL) ORDER BY o) FROM unnest(p.proargtypes) WITH ORDINALITY u(x, o)) "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type t ON t.oid = p.prorettype "
        "WHERE n.nspname = 'public' AND p.prokind = 'f' "
        "AND p.proname IN (SELECT json_array_elements_text($1::json))",
        {functionNames.dump()});
    if (!procs.ok) return fail(procs.error.message);
    for (std::size_t r = 0; r < procs.rows.size(); ++r) {
        CatalogFunction fn;
        fn.name = procs.text(r, 0);
        fn.returnsSet = procs.text(r, 1) == "t";
        fn.returnsComposite = procs.text(r, 2) == "t";
        fn.returnsVoid = procs.text(r, 3) == "t";
        int defaults = std::stoi(procs.text(r, 4));
        auto names = nlohmann::json::parse(procs.text(r, 5));
        auto modes = nlohmann::json::parse(procs.text(r, 6));
        // json_agg over no rows is null, which is how a procedure without arguments appears.
        auto types = procs.isNull(r, 7) ? nlohmann::json::array() : nlohmann::json::parse(procs.text(r, 7));
        std::vector<std::string> inputNames;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Modes i, b and v are in, inout and variadic; the rest are outputs and are skipped.
            // Names ["a", "x", "y"] with modes ["i", "t", "t"] leave ["a"], which matches the
            // single input type.
            std::string mode = modes.is_array() && i < modes.size() ? modes[i].get<std::string>() : "i";
            if (mode == "i" || mode == "b" || mode == "v") inputNames.push_back(names[i].get<std::string>());
        }
        // Guards the indexing below, which takes inputNames[i] for each type. A procedure without
        // arguments passes, as both lists are empty.
        if (inputNames.size() != types.size()) return fail("procedure " + fn.name + " has unnamed arguments");
        for (std::size_t i = 0; i < types.size(); ++i) {
            // PostgreSQL allows defaults only on the trailing inputs, so their number is enough:
            // with three arguments and one default, index 2 >= 3 - 1 marks just the last.
            bool hasDefault = static_cast<int>(i) >= static_cast<int>(types.size()) - defaults;
            fn.arguments.push_back({inputNames[i], types[i].get<std::string>(), hasDefault});
        }
        functions_.push_back(std::move(fn));
    }
    for (const auto& wanted : functions)
        if (!function(wanted)) return fail("procedure public." + wanted + " is missing");
    return true;
}

namespace {

// The bytes of the JSON text a read writes for a value of a column of
// variable width (escapes and all, however the value is stored); nothing
// for columns of fixed width, which count as one value.
std::optional<std::string> bytesOf(const CatalogColumn& column, const std::string& alias) {
    const std::string& type = column.type;
    // The prefix test also matches a type with a length, such as "character varying(80)", and the
    // "[]" ending matches arrays of any element type. The size test keeps the compare position
    // from underflowing.
    bool variable = type == "text" || type == "bytea" || type.rfind("character varying", 0) == 0 || type == "json" ||
                    type == "jsonb" || (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0);
    if (!variable) return std::nullopt;
    return "octet_length(to_json(" + alias + "." + quoteIdentifier(column.name) + ")::text)";
}

// The columns of `table` measured, and "coalesce(max(bN), 0), coalesce(sum(bN), 0)" for each
// over a subquery that names their bytes bN (selected by `inner`).
struct Measured {
    // names[i] belongs to the alias "b" + i and to the pair of result columns at 2i and 2i + 1 of
    // `outer`.
    std::vector<std::string> names;
    std::string inner, outer;
};

// For columns id uuid, title text and tags text[] this yields the names title and tags, measured
// as b0 and b1. Both SQL fragments begin with a comma, so they must follow a first select item.
// Null values measure as null, which max and sum pass over.
Measured measuredColumns(const CatalogTable& table, const std::string& alias) {
    Measured m;
    for (const auto& column : table.columns)
        if (auto bytes = bytesOf(column, alias)) {
            std::string b = "b" + std::to_string(m.names.size());
            m.names.push_back(column.name);
            m.inner += ", " + *bytes + " AS " + b;
            m.outer += ", coalesce(max(" + b + "), 0)::bigint, coalesce(sum(" + b + "), 0)::bigint";
        }
    return m;
}

// The join condition of a foreign key from the key holder `k` to the named row `t`.
std::string joinOn(const CatalogForeignKey& key) {
    // Column pairs are joined in key order, giving for example k."recipe_id" = t."id", with AND
    // between the pairs of a composite key.
    std::string on;
    for (std::size_t i = 0; i < key.columns.size() && i < key.refColumns.size(); ++i)
        on += (on.empty() ? "" : " AND ") + ("k." + quoteIdentifier(key.columns[i]) + " = t." + quoteIdentifier(key.refColumns[i]));
    return on;
}

// Reads row 0 in the order measuredColumns() wrote it. With `first` at 1, names[0] takes result
// columns 1 and 2, names[1] takes 3 and 4.
void readBytes(const PgResult& r, std::size_t first, const std::vector<std::string>& names,
               std::map<std::string, DataFigures::Bytes>& into) {
    for (std::size_t i = 0; i < names.size(); ++i)
        into[names[i]] = {std::atoll(r.text(0, first + 2 * i).c_str()), std::atoll(r.text(0, first + 2 * i + 1).c_str())};
}

} // namespace

// One failed statement discards everything, so a caller gets either complete figures or none.
// Tables come before foreign keys because the second loop reads the column totals of the first.
std::optional<DataFigures> measureData(PgConnection& db, const SchemaCatalog& catalog) {
    DataFigures figures;
    for (const CatalogTable& table : catalog.tables()) {
        // "1 AS one" gives the subquery a first column, which keeps the SQL valid even when no
        // column of the table is measured.
        Measured m = measuredColumns(table, "t");
        PgResult r = db.exec("SELECT count(*)" + m.outer + " FROM (SELECT 1 AS one" + m.inner + " FROM public." +
                             quoteIdentifier(table.name) + " AS t) AS m");
        if (!r.ok || r.empty()) return std::nullopt;
        figures.rows[table.name] = std::atoll(r.text(0, 0).c_str());
        readBytes(r, 1, m.names, figures.columns[table.name]);
    }
    for (const auto& key : catalog.foreignKeys()) {
        const CatalogTable* holder = catalog.table(key.table);
        const CatalogTable* named = catalog.table(key.refTable);
        if (!holder || !named) continue;
        // From the key holders to the rows they name: each reached row's values, once per holder.
        Measured reached = measuredColumns(*named, "t");
        // If two holders name the same row with a 100-byte text, the join yields that row twice:
        // widest 100, total 200.
        PgResult r = db.exec("SELECT count(*)" + reached.outer + " FROM (SELECT 1 AS one" + reached.inner + " FROM public." +
                             quoteIdentifier(holder->name) + " AS k JOIN public." + quoteIdentifier(named->name) + " AS t ON " +
                             joinOn(key) + ") AS m");
        if (!r.ok || r.empty()) return std::nullopt;
        DataFigures::Reach& toNamed = figures.named[key.name];
        toNamed.rows = 1;
        readBytes(r, 1, reached.names, toNamed.bytes);
        // From a named row to its key holders: the most of them one has, and the most bytes they hold.
        std::vector<std::string> names;
        // This direction needs two levels, a sum per parent and then the maximum over parents, so
        // measuredColumns() does not fit. Result column 0 is the row count and names[i] sits at i
        // + 1.
        std::string perParent = "count(*) AS n", most = "coalesce(max(g.n), 0)", group, present;
        for (const auto& column : holder->columns)
            if (auto bytes = bytesOf(column, "t")) {
                std::string alias = "b" + std::to_string(names.size());
                names.push_back(column.name);
                perParent += ", coalesce(sum(" + *bytes + "), 0) AS " + alias;
                most += ", coalesce(max(g." + alias + "), 0)";
            }
        // Grouping by the key columns makes one group per parent. Rows with a null in the key name
        // no parent; unfiltered they would form a group of their own that could pass for the
        // largest parent.
        for (const auto& column : key.columns) {
            group += (group.empty() ? "" : ", ") + ("t." + quoteIdentifier(column));
            present += (present.empty() ? "" : " AND ") + ("t." + quoteIdentifier(column) + " IS NOT NULL");
        }
        PgResult c = db.exec("SELECT " + most + " FROM (SELECT " + perParent + " FROM public." + quoteIdentifier(holder->name) +
                             " AS t WHERE " + present + " GROUP BY " + group + ") AS g");
        if (!c.ok || c.empty()) return std::nullopt;
        DataFigures::Reach& children = figures.children[key.name];
        // Parents with two and five rows give 5. Each maximum is taken separately, so the most
        // rows and the most bytes may come from different parents.
        children.rows = std::atoll(c.text(0, 0).c_str());
        // A row names at most one parent through a key, so all parents' rows together hold no more
        // than the table's own total, which is taken from there instead of being counted again.
        const auto& totals = figures.columns[holder->name];
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto total = totals.find(names[i]);
            children.bytes[names[i]] = {std::atoll(c.text(0, i + 1).c_str()), total == totals.end() ? 0 : total->second.total};
        }
    }
    return figures;
}

// Adds up the counters of inserted, updated and deleted rows. The sum is meant for comparison with
// an earlier one, not as a row count; without any writes it is "0", which stays distinct from the
// "" of a failed read.
std::string dataVersion(PgConnection& db) {
    PgResult r = db.exec("SELECT coalesce(sum(n_tup_ins + n_tup_upd + n_tup_del), 0)::text FROM pg_stat_user_tables "
                         "WHERE schemaname = 'public'");
    return r.ok ? r.text() : std::string();
}

} // namespace zarid
