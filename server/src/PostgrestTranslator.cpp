/*
 * Turns PostgREST-style requests into one SQL statement each, or into a RestError. The catalogue
 * decides which tables, columns, relationships and functions a request may name. A read parses its
 * select into a tree of SelectItem, prices it, builds nested JSON expressions from it and adds
 * filters, order and limit. Writes run inside a CTE named _w, whose returned rows go through the
 * same rowsOf and aggregate as a read. A Builder serves one request and collects its parameters;
 * the figures and widths shared between requests are swapped as pointers under a mutex.
 */
#include "PostgrestTranslator.hpp"

#include "ColumnLimits.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace zarid {

namespace {

using json = nlohmann::json;

RestError badRequest(std::string code, std::string message, std::optional<std::string> details = std::nullopt) {
    return RestError{400, std::move(code), std::move(message), std::move(details), std::nullopt};
}

// At most 63 characters, the length PostgreSQL keeps of a name by default.
bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// These keys steer the request and are not taken as filters, so a column with one of these names
// cannot be filtered on.
bool isReserved(const std::string& key) {
    static const std::set<std::string> reserved{"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"};
    return reserved.count(key) > 0;
}

// How far a select may reach: embeds nest at most this deep, and all levels
// together name at most this many columns ("*" counts each of its columns).
constexpr int kMaxEmbedDepth = 4;
constexpr int kMaxSelectedColumns = 200;
// What a read is taken to cost before it runs (see readCost): a read
// without a limit, and a to-many embed for each of its parents (no limit
// bounds how many recipes an author has), as this many rows.
constexpr long long kAssumedRows = 1000;
// What a filter may compare with: an `in` list of at most this many values,
// each value no longer than the column's limit (or this many characters
// for a column of a fixed width), and no value beyond this many bytes.
constexpr long long kMaxFilterItems = 1000;
constexpr long long kFixedOperandChars = 64;
constexpr long long kMaxFilterValueBytes = 64 * 1024;
// Rows one insert may write; names one photo order may list.
constexpr long long kMaxWriteRows = 1000;
constexpr std::size_t kMaxPhotoNames = 1000;

// One entry of a parsed select. In writer:profiles!some_key(name) the alias is writer, the name
// profiles, the hint some_key, and the children hold the column name.
struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    std::string name;
    std::string alias;
    std::string hint;
    std::vector<SelectItem> children;
};

// select := item ("," item)* ; item := "*" | [alias ":"] name ["!" hint] ["(" select ")"]
class SelectParser {
public:
    // Whitespace is dropped before parsing, so a select may be spread over several lines, and pos_
    // counts in the squeezed text.
    explicit SelectParser(const std::string& text) {
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c))) text_ += c;
    }

    std::optional<std::vector<SelectItem>> parse() {
        auto items = list();
        // Text left over after the list, such as the last character of name), makes the whole
        // select unparsable.
        if (!items || pos_ != text_.size()) return std::nullopt;
        return items;
    }
    bool tooDeep() const { return tooDeep_; }

private:
    // Reads items for as long as commas follow and leaves the next character to the caller: parse
    // wants the end of the text there, item a closing parenthesis. A trailing comma fails, because
    // another item has to come after it.
    std::optional<std::vector<SelectItem>> list() {
        std::vector<SelectItem> items;
        while (true) {
            auto it = item();
            if (!it) return std::nullopt;
            items.push_back(std::move(*it));
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            return items;
        }
    }

    // May come back empty; isIdentifier refuses that in item.
    std::string word() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::optional<SelectItem> item() {
        // depth_ counts the items being read inside one another. In a(b(c(d(e)))) the column e is
        // at depth 5, which is still allowed, and an item at depth 6 is not. The failing returns
        // leave the counter raised, which does no harm, as each of them ends the whole parse.
        if (++depth_ > kMaxEmbedDepth + 1) {
            tooDeep_ = true;
            return std::nullopt;
        }
        SelectItem result;
        if (pos_ < text_.size() && text_[pos_] == '*') {
            ++pos_;
            result.kind = SelectItem::Kind::Star;
            --depth_;
            return result;
        }
        std::string first = word();
        if (!isIdentifier(first)) return std::nullopt;
        result.name = first;
        // A single colon makes the word before it an alias. A double colon, PostgREST's cast, is
        // not taken, so name::text leaves text over and the select fails to parse.
        if (pos_ < text_.size() && text_[pos_] == ':' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ':')) {
            ++pos_;
            result.alias = first;
            result.name = word();
            if (!isIdentifier(result.name)) return std::nullopt;
        }
        if (pos_ < text_.size() && text_[pos_] == '!') {
            ++pos_;
            result.hint = word();
            if (!isIdentifier(result.hint)) return std::nullopt;
        }
        if (pos_ < text_.size() && text_[pos_] == '(') {
            ++pos_;
            result.kind = SelectItem::Kind::Embed;
            // Empty parentheses leave children empty, which reading and embed both take as all
            // columns of the target.
            if (pos_ < text_.size() && text_[pos_] == ')') {
                ++pos_;
            } else {
                auto children = list();
                if (!children || pos_ >= text_.size() || text_[pos_] != ')') return std::nullopt;
                ++pos_;
                result.children = std::move(*children);
            }
        } else if (!result.hint.empty()) {
            // A hint picks a foreign key, so it is accepted only where an embed follows it.
            return std::nullopt;
        }
        --depth_;
        return result;
    }

    std::string text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool tooDeep_ = false;
};

// An embed of nothing but the count of its rows: `recipe_photos(count)`.
bool countsOnly(const SelectItem& item, const CatalogTable& target) {
    // Where the target has a column named count, that column is meant instead. An aliased count is
    // not taken as a row count either.
    return item.children.size() == 1 && item.children[0].kind == SelectItem::Kind::Column && item.children[0].name == "count" &&
           item.children[0].alias.empty() && !target.column("count");
}

// What a read writes: JSON values, and the bytes of the values of variable width.
struct Reading {
    long long values = 0;
    long long bytes = 0;
    // Each value counts one, and each full kBytesPerValue bytes count one more, so a few wide
    // values can cost as much as many narrow ones.
    long long cost() const { return values + bytes / PostgrestTranslator::kBytesPerValue; }
};

// What one request gathers while its SQL is put together. It is initialised by position, so the
// order of the fields matters. The translator starts aliasCounter at 1, because t0 is the table
// the statement itself reads.
struct Builder {
    const SchemaCatalog& catalog;
    PgParams params;
    int aliasCounter = 0;
    int selectedColumns = 0;
    long long responseLimit = 0;                    // the bytes an answer may hold; 0: not checked
    std::shared_ptr<const WidthsBeyondLimits> beyond{}; // values stored beyond the limits

    // The most bytes of JSON text one value of the column writes.
    long long width(const std::string& table, const CatalogColumn& column) const {
        // Starts from the width the column's limit allows. A wider figure recorded for stored
        // values replaces it; a narrower one does not lower it.
        long long w = jsonWidth(table, column);
        if (beyond) {
            auto t = beyond->find(table);
            if (t != beyond->end()) {
                auto c = t->second.find(column.name);
                if (c != t->second.end()) w = std::max(w, c->second);
            }
        }
        return w;
    }

    std::optional<RestError> count(std::size_t columns) {
        // The sum runs over the whole request, embeds included: 150 columns at the top and 60 in
        // an embed are refused together, though neither is too many alone.
        selectedColumns += static_cast<int>(columns);
        if (selectedColumns <= kMaxSelectedColumns) return std::nullopt;
        return badRequest("PGRST100", "the select names more than " + std::to_string(kMaxSelectedColumns) + " columns");
    }

    std::string param(std::string value) {
        // PostgreSQL numbers parameters from 1, so the size after the append is the number of the
        // new one: the first value gives $1.
        params.emplace_back(std::move(value));
        return "$" + std::to_string(params.size());
    }

    std::string newAlias() { return "t" + std::to_string(aliasCounter++); }

    static long long capped(long long a, long long b) {
        // The product stops at 2^50, tested by division so that the multiplication itself cannot
        // overflow. With b at 1000, an a above 1125899906842 gives the ceiling. Row counts
        // multiply by 1000 for each to-many level, so wide values in deep embeds do get there.
        constexpr long long kCeiling = 1LL << 50;
        if (a <= 0 || b <= 0) return 0;
        return a > kCeiling / b ? kCeiling : a * b;
    }

    // The columns of `table` these items name themselves (not their embeds'),
    // each as often as it is named.
    static std::vector<std::string> ownColumns(const CatalogTable& table, const std::vector<SelectItem>& items) {
        std::vector<std::string> names;
        for (const auto& item : items) {
            if (item.kind == SelectItem::Kind::Star)
                for (const auto& c : table.columns) names.push_back(c.name);
            else if (item.kind == SelectItem::Kind::Column)
                names.push_back(item.name);
        }
        return names;
    }

    // What `rows` rows of `table` with these items write (see readCost): a
    // value per column named and row, and the bytes of the values, each
    // column's values as wide as its limit lets them be; an embed of one row
    // as one row for each of these, an embed of many as kAssumedRows
    // rows. Items the build refuses count one value a row.
    Reading reading(const CatalogTable& table, const std::vector<SelectItem>& items, long long rows) const {
        Reading total;
        for (const std::string& name : ownColumns(table, items)) {
            total.values += rows;
            if (const CatalogColumn* column = table.column(name)) total.bytes += capped(rows, width(table.name, *column));
        }
        for (const auto& item : items) {
            if (item.kind != SelectItem::Kind::Embed) continue;
            const CatalogTable* target = catalog.table(item.name);
            // An unknown target gets an empty RestError, so that it falls into the same branch as
            // a missing relationship.
            auto rel = target ? relation(table, item.name, item.hint) : std::variant<Relation, RestError>(RestError{});
            if (!target || std::holds_alternative<RestError>(rel) || countsOnly(item, *target)) {
                total.values += rows;
                continue;
            }
            const Relation& r = std::get<Relation>(rel);
            std::vector<SelectItem> children = item.children;
            if (children.empty()) children.push_back(SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}});
            // The row count is passed down the tree. For 10 rows a to-many embed is priced as
            // 10000 rows, and a to-one embed inside it as 10000 again.
            Reading part = reading(*target, children, r.toOne ? rows : capped(rows, kAssumedRows));
            total.values += part.values;
            total.bytes += part.bytes;
        }
        total.values = std::max(1LL, total.values);
        return total;
    }

    // The reading of `rows` rows of the table read itself.
    Reading tableReading(const CatalogTable& table, const std::vector<SelectItem>& items, long long rows) const {
        // A limit of 0 is priced as one row.
        return reading(table, items, std::max(1LL, rows));
    }

    // fk points into the catalogue, which has to stay in place while the statement is built. toOne
    // decides whether an embed becomes an object or an array.
    struct Relation {
        const CatalogForeignKey* fk = nullptr;
        bool parentHoldsKey = false; // the embedding table holds the foreign key
        bool toOne = false;
    };

    std::variant<Relation, RestError> relation(const CatalogTable& parent, const std::string& target,
                                               const std::string& hint) const {
        // Foreign keys are searched in both directions. A hint may be the name of the constraint
        // or the column of a single-column key. Several matches are refused rather than one being
        // picked, since each would give different rows.
        std::vector<Relation> found;
        for (const auto& fk : catalog.foreignKeys()) {
            bool matchesHint = hint.empty() || fk.name == hint ||
                               (fk.columns.size() == 1 && fk.columns[0] == hint);
            if (!matchesHint) continue;
            // A key from a table to itself matches this branch first, so embedding a table in
            // itself follows the key to the row it points at, not to the rows that point here.
            if (fk.table == parent.name && fk.refTable == target) {
                found.push_back({&fk, true, true});
            } else if (fk.table == target && fk.refTable == parent.name) {
                const CatalogTable* child = catalog.table(target);
                // When the child's foreign key is exactly its primary key, a parent has at most
                // one such child, so the embed is an object and not an array. Both lists are
                // sorted because their columns may come in different orders.
                std::vector<std::string> a = fk.columns, b = child ? child->primaryKey : std::vector<std::string>{};
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                found.push_back({&fk, false, a == b});
            }
        }
        if (found.empty())
            return RestError{400, "PGRST200",
                             "Could not find a relationship between '" + parent.name + "' and '" + target +
                                 "' in the schema cache",
                             std::nullopt, std::nullopt};
        if (found.size() > 1)
            return RestError{300, "PGRST201",
                             "Could not embed because more than one relationship was found for '" + parent.name +
                                 "' and '" + target + "'",
                             std::nullopt, "Try changing '" + target + "' to one of the foreign key names"};
        return found.front();
    }

    // A json_build_object(...) of the selected items of one row of `table`
    // under the SQL alias `alias`. Keys are catalogue names as literals, or
    // the request's aliases as parameters.
    std::variant<std::string, RestError> object(const CatalogTable& table, const std::string& alias,
                                                const std::vector<SelectItem>& items) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& item : items) {
            switch (item.kind) {
            case SelectItem::Kind::Star:
                if (auto error = count(table.columns.size())) return *error;
                for (const auto& c : table.columns) pairs.emplace_back(quoteLiteral(c.name), alias + "." + quoteIdentifier(c.name));
                break;
            case SelectItem::Kind::Column: {
                if (auto error = count(1)) return *error;
                if (!table.column(item.name))
                    return RestError{400, "42703", "column " + table.name + "." + item.name + " does not exist",
                                     std::nullopt, std::nullopt};
                // The cast is needed: json_build_object takes arguments of any type, so PostgreSQL
                // could not determine the type of a bare parameter.
                pairs.emplace_back(item.alias.empty() ? quoteLiteral(item.name) : param(item.alias) + "::text",
                                   alias + "." + quoteIdentifier(item.name));
                break;
            }
            case SelectItem::Kind::Embed: {
                // The embed itself counts as one column, besides those its own object() call adds.
                if (auto error = count(1)) return *error;
                auto embedded = embed(table, alias, item);
                if (auto* error = std::get_if<RestError>(&embedded)) return *error;
                pairs.emplace_back(item.alias.empty() ? quoteLiteral(item.name) : param(item.alias) + "::text",
                                   std::get<std::string>(embedded));
                break;
            }
            }
        }
        // Only a * over a table without columns leads here.
        if (pairs.empty()) return std::string("'{}'::json");
        // json_build_object takes at most 100 arguments: merge chunks.
        std::string out;
        // Fifty pairs make a hundred arguments. 120 columns give chunks of 50, 50 and 20, merged
        // with ||, which exists for jsonb and not for json. On the way through jsonb the keys lose
        // their order, and of a repeated key the later value stays.
        for (std::size_t start = 0; start < pairs.size(); start += 50) {
            std::string chunk = "json_build_object(";
            for (std::size_t i = start; i < std::min(pairs.size(), start + 50); ++i) {
                if (i > start) chunk += ", ";
                chunk += pairs[i].first + ", " + pairs[i].second;
            }
            chunk += ")";
            out = out.empty() ? chunk : "(" + out + "::jsonb || " + chunk + "::jsonb)::json";
        }
        return out;
    }

    std::variant<std::string, RestError> embed(const CatalogTable& parent, const std::string& parentAlias,
                                               const SelectItem& item) {
        const CatalogTable* target = catalog.table(item.name);
        if (!target)
            return RestError{400, "PGRST200",
                             "Could not find a relationship between '" + parent.name + "' and '" + item.name +
                                 "' in the schema cache",
                             std::nullopt, std::nullopt};
        auto rel = relation(parent, item.name, item.hint);
        if (auto* error = std::get_if<RestError>(&rel)) return *error;
        const auto& r = std::get<Relation>(rel);
        // Each embed gets an alias of its own, so the same table can appear at several levels
        // without its columns being confused.
        std::string alias = newAlias();
        std::string join;
        // columns[i] belongs with refColumns[i], so a key of several columns joins on all of them.
        // Which table holds the key decides which of the two lists goes with the new alias.
        for (std::size_t i = 0; i < r.fk->columns.size(); ++i) {
            if (i) join += " AND ";
            if (r.parentHoldsKey)
                join += alias + "." + quoteIdentifier(r.fk->refColumns[i]) + " = " + parentAlias + "." +
                        quoteIdentifier(r.fk->columns[i]);
            else
                join += alias + "." + quoteIdentifier(r.fk->columns[i]) + " = " + parentAlias + "." +
                        quoteIdentifier(r.fk->refColumns[i]);
        }
        std::string from = " FROM public." + quoteIdentifier(target->name) + " AS " + alias + " WHERE " + join;
        if (countsOnly(item, *target)) {
            if (r.toOne)
                return RestError{400, "PGRST100", "count is only available on to-many embeds", std::nullopt, std::nullopt};
            // Three rows give an array with one object in it, whose count is 3.
            return "(SELECT json_build_array(json_build_object('count', count(*)))" + from + ")";
        }
        std::vector<SelectItem> children = item.children;
        if (children.empty()) children.push_back(SelectItem{SelectItem::Kind::Star, {}, {}, {}, {}});
        auto obj = object(*target, alias, children);
        if (auto* error = std::get_if<RestError>(&obj)) return *error;
        const std::string& o = std::get<std::string>(obj);
        // A subquery used as a value must not give more than one row, which LIMIT 1 ensures.
        // Without a match the value is null.
        if (r.toOne) return "(SELECT " + o + from + " LIMIT 1)";
        // json_agg over no rows gives NULL, which coalesce turns into an empty array.
        return "(SELECT coalesce(json_agg(" + o + "), '[]'::json)" + from + ")";
    }

    // Splits an in.(...) list: commas separate, double quotes protect, a
    // backslash escapes the next character inside quotes.
    static std::optional<std::vector<std::string>> parseList(const std::string& text) {
        if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
        std::string inner = text.substr(1, text.size() - 2);
        std::vector<std::string> values;
        // () is an empty list, while (,) holds two empty strings.
        if (inner.empty()) return values;
        std::string current;
        // wasQuoted stays set after the closing quote until the next comma, so that anything else
        // in between is refused, as in ("a"b). The list ("a,b",c) gives the two values a,b and c.
        bool quoted = false, wasQuoted = false;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            char c = inner[i];
            if (quoted) {
                if (c == '\\' && i + 1 < inner.size()) {
                    current += inner[++i];
                } else if (c == '"') {
                    quoted = false;
                } else {
                    current += c;
                }
            } else if (c == '"' && current.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == ',') {
                values.push_back(current);
                current.clear();
                wasQuoted = false;
            } else {
                if (wasQuoted) return std::nullopt;
                current += c;
            }
        }
        // A quote that was never closed makes the list unparsable. The last value has no comma
        // after it, so it is added here.
        if (quoted) return std::nullopt;
        values.push_back(current);
        return values;
    }

    // A filter's operand no longer than a value of its column may be (so
    // that no filter costs more than the values it compares with), an `in`
    // list of at most kMaxFilterItems values.
    static std::optional<RestError> operandBeyond(const CatalogTable& table, const CatalogColumn& column, const std::string& op,
                                                  const std::string& operand) {
        auto refuse = [&](const std::string& why) {
            return badRequest("PGRST100", "the filter on " + table.name + "." + column.name + " is too long: " + why);
        };
        if (op == "in") {
            auto list = parseList(operand);
            if (!list) return std::nullopt; // refused as unparsable below
            if (static_cast<long long>(list->size()) > kMaxFilterItems)
                return refuse("at most " + std::to_string(kMaxFilterItems) + " values");
            for (const auto& item : *list)
                if (static_cast<long long>(item.size()) > kMaxFilterValueBytes || operandTooLong(table, column, item))
                    return refuse(describeLimit(table, column));
            return std::nullopt;
        }
        if (static_cast<long long>(operand.size()) > kMaxFilterValueBytes || operandTooLong(table, column, operand))
            return refuse(describeLimit(table, column));
        return std::nullopt;
    }

    static bool operandTooLong(const CatalogTable& table, const CatalogColumn& column, const std::string& operand) {
        auto limit = columnLimit(table.name, column);
        if (!limit) return characters(operand) > kFixedOperandChars;
        switch (limit->kind) {
        // A limit of 100 characters lets an operand have 202.
        case ColumnLimit::Kind::Text: return characters(operand) > 2 * limit->chars + 2; // room for a pattern's escapes
        case ColumnLimit::Kind::TextList: return beyondLimit(table.name, column, json(operand)).has_value(); // an array literal
        case ColumnLimit::Kind::Json: return static_cast<long long>(operand.size()) > limit->bytes;
        }
        return false;
    }

    static std::string describeLimit(const CatalogTable& table, const CatalogColumn& column) {
        auto limit = columnLimit(table.name, column);
        return limit ? limit->describe() : "at most " + std::to_string(kFixedOperandChars) + " characters";
    }

    std::variant<std::string, RestError> filters(const CatalogTable& table, const std::string& alias,
                                                 const QueryPairs& query) {
        // Each key that is not reserved becomes one condition, joined with AND. A column may come
        // twice: age=gte.1&age=lt.5 gives a range. Without filters the text stays empty.
        std::string where;
        for (const auto& [key, raw] : query) {
            if (isReserved(key)) continue;
            const CatalogColumn* column = table.column(key);
            if (!column)
                return RestError{400, "42703", "column " + table.name + "." + key + " does not exist", std::nullopt,
                                 std::nullopt};
            std::string value = raw;
            bool negate = false;
            // The prefix is taken off first and the finished condition wrapped at the end:
            // not.eq.5 on an integer column age becomes NOT (t0."age" = $1::integer).
            if (value.rfind("not.", 0) == 0) {
                negate = true;
                value = value.substr(4);
            }
            // Only the first dot separates, so the operand may hold more: eq.1.5 is the operator
            // eq with the operand 1.5.
            auto dot = value.find('.');
            if (dot == std::string::npos)
                return badRequest("PGRST100", "failed to parse filter (" + raw + ")");
            std::string op = value.substr(0, dot);
            std::string operand = value.substr(dot + 1);
            // Runs before the operand is bound, so a filter that is too long is never sent to the
            // database.
            if (auto refusal = operandBeyond(table, *column, op, operand)) return *refusal;
            std::string lhs = alias + "." + quoteIdentifier(column->name);
            std::string cond;
            // The request's operator is only looked up here, and the SQL sign comes from the
            // table. The cast gives the parameter the column's own type; a text that does not
            // convert, such as eq.abc on an integer, fails in the database and not here.
            static const std::vector<std::pair<std::string, std::string>> comparisons{
                {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}, {"cs", "@>"}, {"cd", "<@"}};
            auto cmp = std::find_if(comparisons.begin(), comparisons.end(), [&](const auto& p) { return p.first == op; });
            if (cmp != comparisons.end()) {
                cond = lhs + " " + cmp->second + " " + param(operand) + "::" + column->type;
            } else if (op == "like" || op == "ilike") {
                // PostgREST writes the wildcard as *, because % has a meaning of its own in URLs:
                // *soup* becomes %soup%.
                std::replace(operand.begin(), operand.end(), '*', '%');
                cond = lhs + "::text " + (op == "like" ? "LIKE " : "ILIKE ") + param(operand);
            } else if (op == "is") {
                // IS takes keywords and no parameters, so the operand has to be one of these four
                // words.
                if (operand == "null") cond = lhs + " IS NULL";
                else if (operand == "true") cond = lhs + " IS TRUE";
                else if (operand == "false") cond = lhs + " IS FALSE";
                else if (operand == "unknown") cond = lhs + " IS UNKNOWN";
                else return badRequest("PGRST100", "failed to parse filter (" + raw + ")");
            } else if (op == "in") {
                // The list is sent as one JSON parameter and unpacked in the database, so a
                // thousand values still use one placeholder. An empty list matches no row.
                auto list = parseList(operand);
                if (!list) return badRequest("PGRST100", "failed to parse filter (" + raw + ")");
                std::string elementType = column->type;
                cond = lhs + " IN (SELECT _v::" + elementType + " FROM json_array_elements_text(" +
                       param(json(*list).dump()) + "::json) AS _in(_v))";
            } else {
                return badRequest("PGRST100", "failed to parse filter (" + raw + ")");
            }
            // NOT of a NULL comparison is still NULL, so a row whose column is NULL is found
            // neither by eq nor by not.eq.
            if (negate) cond = "NOT (" + cond + ")";
            where += where.empty() ? " WHERE " : " AND ";
            where += cond;
        }
        return where;
    }

    std::variant<std::string, RestError> orderAndLimit(const CatalogTable& table, const std::string& alias,
                                                       const QueryPairs& query) {
        std::string out;
        std::string order, limit, offset;
        for (const auto& [key, value] : query) {
            if (key == "order") order = value;
            if (key == "limit") limit = value;
            if (key == "offset") offset = value;
        }
        if (!order.empty()) {
            std::string clause;
            std::size_t pos = 0;
            // The <= lets a trailing comma yield an empty term, which names no column and is
            // refused.
            while (pos <= order.size()) {
                auto comma = order.find(',', pos);
                std::string term = order.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                std::vector<std::string> parts;
                std::size_t p = 0;
                // Splits the term at its dots: name.desc.nullslast becomes t0."name" DESC NULLS
                // LAST. The name must be a column, and the words after it are matched against a
                // fixed set, so no request text other than a catalogue name gets into the clause.
                while (true) {
                    auto d = term.find('.', p);
                    parts.push_back(term.substr(p, d == std::string::npos ? std::string::npos : d - p));
                    if (d == std::string::npos) break;
                    p = d + 1;
                }
                if (!table.column(parts[0])) return badRequest("PGRST100", "failed to parse order (" + order + ")");
                std::string piece = alias + "." + quoteIdentifier(parts[0]);
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    if (parts[i] == "asc") piece += " ASC";
                    else if (parts[i] == "desc") piece += " DESC";
                    else if (parts[i] == "nullsfirst") piece += " NULLS FIRST";
                    else if (parts[i] == "nullslast") piece += " NULLS LAST";
                    else return badRequest("PGRST100", "failed to parse order (" + order + ")");
                }
                clause += clause.empty() ? piece : ", " + piece;
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            out += " ORDER BY " + clause;
        }
        auto number = [](const std::string& text) {
            // At most nine digits, so the text is a plain number in integer range and can be put
            // into the SQL as it stands.
            return !text.empty() && text.size() < 10 &&
                   std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (!limit.empty()) {
            if (!number(limit)) return badRequest("PGRST100", "limit must be a non-negative integer");
            out += " LIMIT " + limit;
        }
        if (!offset.empty()) {
            if (!number(offset)) return badRequest("PGRST100", "offset must be a non-negative integer");
            out += " OFFSET " + offset;
        }
        return out;
    }

    std::variant<std::vector<SelectItem>, RestError> selectItems(const QueryPairs& query) {
        // A missing or empty select means all columns.
        std::string text = "*";
        for (const auto& [key, value] : query)
            if (key == "select" && !value.empty()) text = value;
        SelectParser parser(text);
        auto items = parser.parse();
        // Asked before the general failure, since a select nested too deep also leaves items empty
        // and would otherwise be reported as a mere parse error.
        if (parser.tooDeep())
            return badRequest("PGRST100", "the select nests embeds deeper than " + std::to_string(kMaxEmbedDepth) + " levels");
        if (!items) return badRequest("PGRST100", "failed to parse select parameter (" + text + ")");
        return *items;
    }
};

RestError unknownTable(const std::string& table) {
    return RestError{404, "42P01", "relation \"public." + table + "\" does not exist", std::nullopt, std::nullopt};
}

// The rows a statement reaches: its limit; one when its filters name one
// value of a single-column primary key; else kAssumedRows, and then not a
// bound (`known` false): how many rows the caller may see is not known
// before the statement runs, and the database's own check of the answer's
// size decides.
struct RowsAsked {
    long long rows = kAssumedRows;
    bool known = false;
};

RowsAsked rowsAsked(const QueryPairs& query, const CatalogTable& table) {
    // A limit counts over the primary key in whichever order the two come: id=eq.5 with limit=3 is
    // priced as 3 rows, id=eq.5 alone as 1. Limits of ten digits or more are passed over, which
    // keeps stoll within range.
    RowsAsked asked;
    for (const auto& [key, value] : query) {
        if (key == "limit" && !value.empty() && value.size() < 10 &&
            std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            asked = {std::stoll(value), true};
        if (table.primaryKey.size() == 1 && key == table.primaryKey[0] && value.rfind("eq.", 0) == 0 && !asked.known)
            asked = {1, true};
    }
    return asked;
}

// The rows of `source` (aliased t0) as a select of one JSON column _j;
// the caller appends filters, order and limit. Refused before it runs: a
// select whose cost for the rows asked is beyond kMaxReadCost, and one
// whose values would write more than an answer may hold, for the rows
// asked when they are known, else for one row. Reads and writes alike: both
// answer with the rows, and what the rows hold is bounded by the columns'
// limits, never by what other rows hold.
std::variant<std::string, RestError> rowsOf(Builder& b, const CatalogTable& table, const std::string& source,
                                            const QueryPairs& query, RowsAsked rows) {
    // Parsing and pricing come first; the SQL of the select is built only when the price is
    // accepted.
    auto items = b.selectItems(query);
    if (auto* error = std::get_if<RestError>(&items)) return *error;
    const auto& selected = std::get<std::vector<SelectItem>>(items);
    Reading reading = b.tableReading(table, selected, rows.rows);
    long long cost = reading.cost();
    if (cost > PostgrestTranslator::kMaxReadCost)
        return RestError{400, "PGRST100",
                         "the select would give about " + std::to_string(cost) + " values, more than " +
                             std::to_string(PostgrestTranslator::kMaxReadCost),
                         std::nullopt, std::string("Select fewer columns or embeds, or fewer rows with limit")};
    // With 2000 bytes a row, limit=10 compares 20000 bytes with the response limit, while a read
    // without a limit compares 2000. The assumed 1000 rows would otherwise refuse reads that
    // return only a few.
    long long bytes = rows.known ? reading.bytes : b.tableReading(table, selected, 1).bytes;
    if (b.responseLimit > 0 && bytes > b.responseLimit)
        return RestError{400, "PGRST100",
                         "the select would write up to " + std::to_string(bytes) + " bytes of values" +
                             (rows.known ? "" : " a row") + ", more than an answer may hold (" + std::to_string(b.responseLimit) + ")",
                         std::nullopt, std::string("Select fewer columns or embeds, or fewer rows with limit")};
    // Adds the aliases of the request to the parameters, so in a select these come before the
    // values of the filters.
    auto obj = b.object(table, "t0", std::get<std::vector<SelectItem>>(items));
    if (auto* error = std::get_if<RestError>(&obj)) return *error;
    return "SELECT " + std::get<std::string>(obj) + " AS _j FROM " + source;
}

// The shared tail of every statement: the rows of `inner` as one JSON array
// and their count. An array longer than the session's setting
// zarid.max_response_bytes comes back as NULL: it never leaves the database.
std::string aggregate(const std::string& inner) {
    // Where the setting is missing or empty the bound is the largest bigint, and no array is held
    // back. The count comes along in either case, and an empty result is [], so NULL can only mean
    // that the array was too long.
    return "SELECT CASE WHEN octet_length(_a.j) > coalesce(nullif(current_setting('zarid.max_response_bytes', true), '')::bigint, "
           "9223372036854775807) THEN NULL ELSE _a.j END, _a.n FROM (SELECT coalesce(json_agg(_r._j), '[]'::json)::text AS j, "
           "count(*) AS n FROM (" +
           inner + ") AS _r) AS _a";
}

// The first value of `row` beyond its column's limit, as a refusal that names the field.
std::optional<RestError> valuesBeyondLimits(const CatalogTable& table, const json& row) {
    // Keys that name no column have no limit to hold them to and are passed over.
    if (!row.is_object()) return std::nullopt;
    for (const auto& [key, value] : row.items())
        if (const CatalogColumn* column = table.column(key))
            if (auto beyond = beyondLimit(table.name, *column, value)) return badRequest("22001", *beyond);
    return std::nullopt;
}

// A procedure's argument is held to the limit of the column it is written
// to; the others to the limit of their type.
std::optional<std::string> argumentBeyondLimit(const CatalogArgument& argument, const json& value) {
    // Arguments are matched by name alone, whichever function is called. The empty table name
    // marks the list of photo names, which is checked item by item below.
    static const std::map<std::string, std::pair<std::string, std::string>> columns{
        {"p_name", {"recipes", "name"}},           {"p_description", {"recipes", "description"}},
        {"p_tags", {"recipes", "tags"}},           {"p_username", {"profiles", "username"}},
        {"p_ordered_filenames", {"", "file_names"}},
    };
    auto it = columns.find(argument.name);
    if (it != columns.end() && it->second.first.empty()) {
        // The photos of one recipe, by name.
        if (!value.is_array()) return std::nullopt;
        if (value.size() > kMaxPhotoNames) return argument.name + ": at most " + std::to_string(kMaxPhotoNames) + " items";
        // Each item is checked as a file_name of recipe_photos. The 255 in the message is written
        // out here and does not follow that column's limit by itself.
        CatalogColumn fileName{"file_name", "text"};
        for (const auto& item : value)
            if (beyondLimit("recipe_photos", fileName, item)) return argument.name + ": items of at most 255 characters";
        return std::nullopt;
    }
    // An argument outside the map is looked up under the table name "procedure", with its own name
    // and type.
    CatalogColumn column{it != columns.end() ? it->second.second : argument.name, argument.type};
    auto beyond = beyondLimit(it != columns.end() ? it->second.first : std::string("procedure"), column, value);
    if (!beyond) return std::nullopt;
    // What stands before the first colon of the message is replaced by the argument's name. The
    // message has to contain a colon, as substr would throw without one.
    return argument.name + beyond->substr(beyond->find(':'));
}

} // namespace

std::string RestError::toJson() const {
    // details and hint are always written, as null when unset, so clients find the same four keys
    // in each error. Bytes that are not UTF-8 are replaced, because messages repeat parts of the
    // request and dump would otherwise throw.
    json body{{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}};
    if (details) body["details"] = *details;
    if (hint) body["hint"] = *hint;
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string quoteLiteral(const std::string& text) {
    // Single quotes are doubled, so it's becomes 'it''s'. Backslashes stay as they are, which is
    // right while standard_conforming_strings is on, PostgreSQL's default.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

long long PostgrestTranslator::readCost(const std::string& tableName, const QueryPairs& query) const {
    const CatalogTable* table = catalog_.table(tableName);
    // An unknown table, or a select that does not parse, costs 0 here; select() refuses both with
    // the proper error.
    if (!table) return 0;
    // The response limit is passed as 0, because only rowsOf compares against it.
    Builder b{catalog_, {}, 1, 0, 0, widthsBeyond()};
    auto items = b.selectItems(query);
    if (std::holds_alternative<RestError>(items)) return 0;
    return b.tableReading(*table, std::get<std::vector<SelectItem>>(items), rowsAsked(query, *table).rows).cost();
}

void PostgrestTranslator::setDataFigures(DataFigures figures, std::chrono::steady_clock::time_point since) {
    // Wrapped before the lock is taken, so the lock is held only while pointers change.
    auto shared = std::make_shared<const DataFigures>(std::move(figures));
    std::lock_guard lock(figuresMutex_);
    // Figures older than those in place are dropped, so a slow collection that finishes late does
    // not overwrite a newer one. Equal times replace.
    if (figures_ && since < figuresSince_) return;
    figures_ = std::move(shared);
    figuresSince_ = since;
}

void PostgrestTranslator::setWidthsBeyondLimits(WidthsBeyondLimits widths) {
    auto shared = std::make_shared<const WidthsBeyondLimits>(std::move(widths));
    std::lock_guard lock(figuresMutex_);
    // A request under way keeps the map it took at its start; only later ones see the new widths.
    beyond_ = std::move(shared);
}

std::shared_ptr<const WidthsBeyondLimits> PostgrestTranslator::widthsBeyond() const {
    // The lock covers copying the pointer. The copy keeps the map alive for the caller even when
    // another is set in the meantime.
    std::lock_guard lock(figuresMutex_);
    return beyond_;
}

std::shared_ptr<const DataFigures> PostgrestTranslator::dataFigures() const {
    std::lock_guard lock(figuresMutex_);
    return figures_;
}

Translation PostgrestTranslator::select(const std::string& tableName, const QueryPairs& query) const {
    const CatalogTable* table = catalog_.table(tableName);
    if (!table) return unknownTable(tableName);
    Builder b{catalog_, {}, 1, 0, responseLimit(), widthsBeyond()};
    auto head = rowsOf(b, *table, "public." + quoteIdentifier(table->name) + " AS t0", query, rowsAsked(query, *table));
    if (auto* error = std::get_if<RestError>(&head)) return *error;
    auto where = b.filters(*table, "t0", query);
    if (auto* error = std::get_if<RestError>(&where)) return *error;
    auto tail = b.orderAndLimit(*table, "t0", query);
    if (auto* error = std::get_if<RestError>(&tail)) return *error;
    // Filters, order and limit go inside the subquery, so they act on the rows before these are
    // gathered into one array. The parameters are moved out last, when no piece can add to them
    // any more.
    return SqlStatement{aggregate(std::get<std::string>(head) + std::get<std::string>(where) + std::get<std::string>(tail)),
                        std::move(b.params)};
}

Translation PostgrestTranslator::insert(const std::string& tableName, const QueryPairs& query, const json& body,
                                        const WriteOptions& options) const {
    const CatalogTable* table = catalog_.table(tableName);
    if (!table) return unknownTable(tableName);
    // A single object is treated as an array of one.
    json rows = body.is_array() ? body : json::array({body});
    std::vector<std::string> columns;
    // The columns are the union of the keys of all rows. A row that lacks one of them gets NULL
    // from json_populate_recordset, not the column's default: with [{"a":1},{"a":2,"b":3}] the
    // first row writes NULL into b.
    for (const auto& row : rows) {
        if (!row.is_object()) return badRequest("PGRST102", "All object keys must match");
        for (const auto& [key, value] : row.items())
            if (std::find(columns.begin(), columns.end(), key) == columns.end()) columns.push_back(key);
    }
    for (const auto& [key, value] : query)
        if (key == "columns") {
            // The query's list replaces the one from the body, so keys it leaves out are not
            // written.
            columns.clear();
            std::size_t pos = 0;
            while (pos <= value.size()) {
                auto comma = value.find(',', pos);
                columns.push_back(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
    if (columns.empty()) return badRequest("PGRST102", "Empty or invalid json");
    std::string columnList;
    for (const auto& c : columns) {
        // The names go into the SQL as identifiers, which cannot be parameters, so each has to be
        // a column of the catalogue first.
        if (!table->column(c))
            return badRequest("PGRST204", "Could not find the '" + c + "' column of '" + table->name + "' in the schema cache");
        columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(c);
    }
    if (static_cast<long long>(rows.size()) > kMaxWriteRows)
        return badRequest("PGRST100", "at most " + std::to_string(kMaxWriteRows) + " rows may be written at once");
    // All values of the rows are checked, also those of columns the query's list leaves out.
    for (const auto& row : rows)
        if (auto refusal = valuesBeyondLimits(*table, row)) return *refusal;
    Builder b{catalog_, {}, 1, 0, responseLimit(), widthsBeyond()};
    // The rows travel as one JSON parameter, always $1, so their number does not change the number
    // of placeholders.
    std::string bodyParam = b.param(rows.dump());
    std::string sql = "INSERT INTO public." + quoteIdentifier(table->name) + " AS t0 (" + columnList + ") SELECT " +
                      columnList + " FROM json_populate_recordset(NULL::public." + quoteIdentifier(table->name) + ", " +
                      bodyParam + "::json)";
    if (options.upsert) {
        // Rows conflict on the primary key unless on_conflict names other columns. PostgreSQL
        // wants a unique constraint or index on exactly these columns and reports an error when
        // there is none.
        std::vector<std::string> target = table->primaryKey;
        for (const auto& [key, value] : query)
            if (key == "on_conflict") {
                target.clear();
                std::size_t pos = 0;
                while (pos <= value.size()) {
                    auto comma = value.find(',', pos);
                    target.push_back(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
                    if (comma == std::string::npos) break;
                    pos = comma + 1;
                }
            }
        std::string targetList;
        for (const auto& c : target) {
            if (!table->column(c)) return badRequest("PGRST100", "unknown on_conflict column " + c);
            targetList += (targetList.empty() ? "" : ", ") + quoteIdentifier(c);
        }
        if (targetList.empty()) return badRequest("PGRST100", "table has no primary key to upsert on");
        if (options.ignoreDuplicates) {
            sql += " ON CONFLICT (" + targetList + ") DO NOTHING";
        } else {
            // All written columns are set, those of the conflict target included, so the SET list
            // is not empty even when the rows hold nothing but the key.
            std::string set;
            for (const auto& c : columns)
                set += (set.empty() ? "" : ", ") + quoteIdentifier(c) + " = EXCLUDED." + quoteIdentifier(c);
            sql += " ON CONFLICT (" + targetList + ") DO UPDATE SET " + set;
        }
    }
    // With DO NOTHING a skipped row is not returned, so the answer may hold fewer rows than were
    // sent.
    sql += " RETURNING t0.*";
    // The count is known here: an insert returns at most one row for each row sent.
    auto head = rowsOf(b, *table, "_w AS t0", query, RowsAsked{static_cast<long long>(rows.size()), true});
    if (auto* error = std::get_if<RestError>(&head)) return *error;
    // The outer select reads _w and not the table, because the other parts of a statement still
    // see the table as it was before the insert.
    return SqlStatement{"WITH _w AS (" + sql + ") " + aggregate(std::get<std::string>(head)), std::move(b.params)};
}

Translation PostgrestTranslator::update(const std::string& tableName, const QueryPairs& query, const json& body) const {
    const CatalogTable* table = catalog_.table(tableName);
    if (!table) return unknownTable(tableName);
    // An empty object would leave the SET list without a column.
    if (!body.is_object() || body.empty()) return badRequest("PGRST102", "Empty or invalid json");
    Builder b{catalog_, {}, 1, 0, responseLimit(), widthsBeyond()};
    std::string set;
    for (const auto& [key, value] : body.items()) {
        if (!table->column(key))
            return badRequest("PGRST204", "Could not find the '" + key + "' column of '" + table->name + "' in the schema cache");
        // Only the keys of the body are set: a key with null writes NULL, and a column that is not
        // named keeps its value.
        set += (set.empty() ? "" : ", ") + quoteIdentifier(key) + " = _b." + quoteIdentifier(key);
    }
    if (auto refusal = valuesBeyondLimits(*table, body)) return *refusal;
    // Bound first and therefore $1; the values of the filters follow, then the aliases of the
    // select. The numbers come from the order of these calls, not from where the pieces stand in
    // the SQL.
    std::string bodyParam = b.param(body.dump());
    auto where = b.filters(*table, "t0", query);
    if (auto* error = std::get_if<RestError>(&where)) return *error;
    std::string sql = "UPDATE public." + quoteIdentifier(table->name) + " AS t0 SET " + set +
                      " FROM json_populate_record(NULL::public." + quoteIdentifier(table->name) + ", " + bodyParam +
                      "::json) AS _b" + std::get<std::string>(where) + " RETURNING t0.*";
    // The select is checked before the statement is handed out, so a refusal here means that
    // nothing was written.
    auto head = rowsOf(b, *table, "_w AS t0", query, rowsAsked(query, *table));
    if (auto* error = std::get_if<RestError>(&head)) return *error;
    return SqlStatement{"WITH _w AS (" + sql + ") " + aggregate(std::get<std::string>(head)), std::move(b.params)};
}

Translation PostgrestTranslator::remove(const std::string& tableName, const QueryPairs& query) const {
    const CatalogTable* table = catalog_.table(tableName);
    if (!table) return unknownTable(tableName);
    Builder b{catalog_, {}, 1, 0, responseLimit(), widthsBeyond()};
    auto where = b.filters(*table, "t0", query);
    if (auto* error = std::get_if<RestError>(&where)) return *error;
    // RETURNING gives the rows as they were before the delete, so the answer can still show them.
    std::string sql = "DELETE FROM public." + quoteIdentifier(table->name) + " AS t0" + std::get<std::string>(where) +
                      " RETURNING t0.*";
    // The returned rows take the alias t0 again, the name object() and the joins of embeds refer
    // to.
    auto head = rowsOf(b, *table, "_w AS t0", query, rowsAsked(query, *table));
    if (auto* error = std::get_if<RestError>(&head)) return *error;
    return SqlStatement{"WITH _w AS (" + sql + ") " + aggregate(std::get<std::string>(head)), std::move(b.params)};
}

// Arguments are passed by name, so the order of the JSON keys does not matter. kind must not be
// null: it is written on each successful path, and left alone when an error is returned.
Translation PostgrestTranslator::call(const std::string& name, const json& arguments, RpcResultKind* kind) const {
    const CatalogFunction* fn = catalog_.function(name);
    auto notFound = [&](const std::string& detail) {
        return RestError{404, "PGRST202", "Could not find the function public." + name + " in the schema cache", detail,
                         std::nullopt};
    };
    if (!fn) return notFound("no such function");
    if (!arguments.is_object()) return badRequest("PGRST102", "Empty or invalid json");
    // Only the parameters of the Builder are used here; a call is not priced or checked against
    // the response limit.
    Builder b{catalog_, {}, 1};
    std::string args;
    for (const auto& item : arguments.items()) {
        const std::string key = item.key();
        const json& value = item.value();
        auto arg = std::find_if(fn->arguments.begin(), fn->arguments.end(), [&](const auto& a) { return a.name == key; });
        // Past this point the key is the name of a declared argument, and no other text of the
        // request is written into the SQL as an identifier.
        if (arg == fn->arguments.end()) return notFound("unknown parameter " + key);
        if (auto beyond = argumentBeyondLimit(*arg, value)) return badRequest("22001", *beyond);
        std::string expr;
        if (value.is_null()) {
            // The cast tells PostgreSQL the type of the NULL, which it needs to find the function.
            expr = "NULL::" + arg->type;
        } else if (arg->type.size() > 2 && arg->type.compare(arg->type.size() - 2, 2, "[]") == 0) {
            if (!value.is_array()) return badRequest("22P02", "parameter " + key + " must be an array");
            // Cuts the [] off: for integer[] the elements are unpacked from one JSON parameter and
            // cast to integer one by one, and the result is cast to integer[]. An empty JSON array
            // gives an empty SQL array.
            std::string element = arg->type.substr(0, arg->type.size() - 2);
            expr = "ARRAY(SELECT _x::" + element + " FROM json_array_elements_text(" + b.param(value.dump()) +
                   "::json) AS _a(_x))::" + arg->type;
        } else if (arg->type == "json" || arg->type == "jsonb") {
            expr = b.param(value.dump()) + "::" + arg->type;
        } else {
            // A JSON string is sent as its plain text, without the quotes dump would add; a number
            // or boolean is sent as JSON writes it. The cast to the argument's type happens in the
            // database.
            expr = b.param(value.is_string() ? value.get<std::string>() : value.dump()) + "::" + arg->type;
        }
        args += (args.empty() ? "" : ", ") + quoteIdentifier(key) + " => " + expr;
    }
    // An argument with a default may be left out, and the function's own default then applies. One
    // given as null counts as given.
    for (const auto& a : fn->arguments)
        if (!a.hasDefault && !arguments.contains(a.name)) return notFound("missing parameter " + a.name);
    std::string callText = "public." + quoteIdentifier(fn->name) + "(" + args + ")";
    if (fn->returnsVoid) {
        *kind = RpcResultKind::Void;
        return SqlStatement{"SELECT " + callText, std::move(b.params)};
    }
    if (fn->returnsSet) {
        *kind = RpcResultKind::Rows;
        // A set without rows comes back as [] and not as NULL.
        return SqlStatement{"SELECT coalesce(json_agg(_f), '[]'::json)::text FROM (SELECT * FROM " + callText + ") AS _f",
                            std::move(b.params)};
    }
    *kind = RpcResultKind::Scalar;
    // Selecting from the call spreads the composite value into columns, which row_to_json then
    // uses as keys.
    if (fn->returnsComposite)
        return SqlStatement{"SELECT row_to_json(_f)::text FROM (SELECT * FROM " + callText + ") AS _f", std::move(b.params)};
    // to_json of an SQL NULL is again SQL NULL, so a function that returns NULL gives a null value
    // here and not the text null.
    return SqlStatement{"SELECT to_json(" + callText + ")::text", std::move(b.params)};
}

} // namespace zarid
