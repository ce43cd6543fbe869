// The backend's translation of PostgREST-style requests into SQL, over
// arbitrary query strings and bodies: it must refuse or translate, never
// crash, and never place a request value in the SQL text.
#include "PostgrestTranslator.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The foreign keys form a chain the translator can look up: fujifilm_settings and recipe_photos
// each point to recipes, which points to profiles.
zarid::SchemaCatalog makeCatalog() {
    using namespace zarid;
    SchemaCatalog catalog;
    catalog.addTable({"profiles", {{"id", "uuid"}, {"display_name", "text"}, {"cameras", "text[]"}}, {"id"}});
    catalog.addTable({"recipes",
                      {{"id", "uuid"}, {"name", "text"}, {"user_id", "uuid"}, {"favorite_count", "bigint"}, {"tags", "text[]"}},
                      {"id"}});
    catalog.addTable({"fujifilm_settings", {{"recipe_id", "uuid"}, {"highlight", "double precision"}}, {"recipe_id"}});
    catalog.addTable({"recipe_photos", {{"recipe_id", "uuid"}, {"file_name", "text"}, {"display_order", "integer"}},
                      {"recipe_id", "file_name"}});
    catalog.addForeignKey({"recipes_user_id_profiles_fkey", "recipes", {"user_id"}, "profiles", {"id"}});
    catalog.addForeignKey({"fujifilm_settings_recipe_id_fkey", "fujifilm_settings", {"recipe_id"}, "recipes", {"id"}});
    catalog.addForeignKey({"recipe_photos_recipe_id_fkey", "recipe_photos", {"recipe_id"}, "recipes", {"id"}});
    catalog.addFunction({"check_recipe_name_available", {{"p_name", "text", false}, {"p_exclude_id", "uuid", true}}, true, true, false});
    catalog.addFunction({"set_recipe_photo_order", {{"p_recipe_id", "uuid", false}, {"p_ordered_filenames", "text[]", false}},
                         false, false, true});
    return catalog;
}

// Splits at each '&', then at the first '=' of a piece, with no percent-decoding: "a=b=c&d" gives
// ("a", "b=c") and ("d", "").
zarid::QueryPairs parseQuery(const std::string& text) {
    zarid::QueryPairs pairs;
    std::size_t pos = 0;
    // The bound includes text.size(), where substr is still valid and returns an empty string.
    // Empty text therefore gives one pair of empty strings, and "a=1&" ends with such a pair.
    while (pos <= text.size()) {
        auto amp = text.find('&', pos);
        std::string pair = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        auto eq = pair.find('=');
        pairs.emplace_back(pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both statics are built on the first call and reused for later inputs. The catalogue must
    // come first, since the translator is constructed from it.
    static const zarid::SchemaCatalog catalog = makeCatalog();
    static const zarid::PostgrestTranslator translator(catalog);
    // The first two bytes steer the run: data[0] picks the operation, data[1] the table, the
    // insert flags or the function. Shorter input has no such bytes to read.
    if (size < 2) return 0;
    std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The first newline separates the query from the JSON body. Without one, the whole remainder
    // is the query and the body is "{}".
    auto split = input.find('\n');
    std::string query = input.substr(0, split);
    std::string bodyText = split == std::string::npos ? std::string("{}") : input.substr(split + 1);
    static const char* tables[] = {"recipes", "profiles", "recipe_photos", "fujifilm_settings", "nope"};
    // A remainder of 4 picks "nope", which the catalogue lacks, so unknown tables are exercised
    // too.
    std::string table = tables[data[1] % 5];
    // Passing false makes the parser return a discarded value instead of throwing; an empty object
    // then replaces it, so a malformed body still reaches the chosen operation.
    nlohmann::json body = nlohmann::json::parse(bodyText, nullptr, false);
    if (body.is_discarded()) body = nlohmann::json::object();
    zarid::Translation result;
    zarid::RpcResultKind kind;
    switch (data[0] % 5) {
    case 0: result = translator.select(table, parseQuery(query)); break;
    // One byte sets the table and both flags: 6 gives "profiles" with both true, 9 gives "nope"
    // with only the second true.
    case 1: result = translator.insert(table, parseQuery(query), body, {data[1] % 2 == 0, data[1] % 3 == 0}); break;
    case 2: result = translator.update(table, parseQuery(query), body); break;
    case 3: result = translator.remove(table, parseQuery(query)); break;
    default: result = translator.call(data[1] % 2 ? "check_recipe_name_available" : "set_recipe_photo_order", body, &kind); break;
    }
    // A result holding no statement skips the check. The marker is looked for in the query alone,
    // in keys as well as values, so one found only in the body does not count.
    if (auto* statement = std::get_if<zarid::SqlStatement>(&result)) {
        // Every filter value is a parameter: a marker in a value never shows in the SQL.
        if (query.find("ZQX") != std::string::npos && statement->sql.find("ZQX") != std::string::npos) std::abort();
    }
    return 0;
}
