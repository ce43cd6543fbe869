/*
 * Answers the POST calls that delete a whole account or a single recipe. handle checks the method,
 * then the caller, then the path, so an anonymous request to an unknown function gets 401 and not
 * 404. Both deletions remove database rows first and stored files only after that has succeeded,
 * so a refused or failed deletion leaves the files in place.
 */
#include "FunctionEndpoints.hpp"

namespace zarid {

using json = nlohmann::json;

namespace {

HttpResponse functionError(int status, const std::string& message) {
    return HttpResponse::json(status, dumpJson(json{{"error", clientMessage(status, message)}}));
}

} // namespace

HttpResponse FunctionEndpoints::handle(const std::string& path, const HttpRequest& request, const Caller& caller) {
    if (request.method != "POST") return functionError(405, "Method not allowed");
    if (!caller.authenticated()) return functionError(401, "Missing or invalid authorization");
    if (path == "/delete-account") return deleteAccount(caller);
    if (path == "/recipe-cleanup") return recipeCleanup(request, caller);
    return functionError(404, "Function not found");
}

HttpResponse FunctionEndpoints::deleteAccount(const Caller& caller) {
    const std::string& uid = caller.pg.userId;
    // The ids are read while the account still exists: they name the photo folders to clear once
    // it is gone.
    PgResult recipes = ctx_.db().exec("SELECT id FROM public.recipes WHERE user_id = $1::uuid", {uid});
    if (!recipes.ok) return functionError(500, recipes.error.message);
    PgResult gone = ctx_.db().exec("DELETE FROM auth.users WHERE id = $1::uuid RETURNING id", {uid});
    if (!gone.ok) return functionError(500, gone.error.message);
    // RETURNING gives a row only when a user was really deleted; without one the storage is left
    // alone.
    if (gone.empty()) return functionError(404, "User not found");
    for (std::size_t i = 0; i < recipes.rows.size(); ++i)
        storage_.removeByPrefix("recipe-photos", lowerAscii(recipes.text(i, 0)) + "/");
    std::string lowerId = lowerAscii(uid);
    // The character after the id ends the match, so the prefix takes names like "<id>-..." and
    // "<id>.png" but not a longer name that merely starts with the same id.
    storage_.removeByPrefix("avatars", lowerId + "-");
    storage_.removeByPrefix("avatars", lowerId + ".");
    return HttpResponse::json(200, json{{"success", true}}.dump());
}

HttpResponse FunctionEndpoints::recipeCleanup(const HttpRequest& request, const Caller& caller) {
    auto parsed = parseJsonBody(request.body);
    if (!parsed || !parsed->is_object()) return functionError(400, "Invalid JSON body");
    JsonFields body(*parsed);
    if (body.text("action") != "delete-recipe") return functionError(400, "Unknown action");
    std::string id = body.text("recipe_id");
    if (!isUuid(id)) return functionError(400, "recipe_id must be a UUID");
    std::optional<std::string> required = body.optionalText("required_visibility");
    // The ownership check, the visibility check and the deletion share one transaction, opened
    // with the caller's identity.
    PgTransaction tx(ctx_.db(), &caller.pg);
    PgResult row = tx.exec("SELECT user_id = auth.uid(), visibility FROM public.recipes WHERE id = $1::uuid", {id});
    if (!row.ok) return functionError(500, tx.error().message);
    if (row.empty()) return functionError(404, "Recipe not found");
    // Anything but "t" is refused, which includes a NULL comparison when the recipe has no owner.
    if (row.text(0, 0) != "t") return functionError(403, "Only the recipe's owner can delete it");
    // Lets a client make the deletion conditional: asking for "private" on a recipe that is now
    // "public" gives 409 and deletes nothing. Without the field any visibility will do.
    if (required && row.text(0, 1) != *required)
        return functionError(409, "The recipe's visibility is not " + *required);
    PgResult removed = tx.exec("DELETE FROM public.recipes WHERE id = $1::uuid RETURNING id", {id});
    // The order matters: the commit is tried only when a row was deleted, and the photos below go
    // only after the commit has succeeded.
    if (!removed.ok || removed.empty() || !tx.commit())
        return functionError(removed.ok ? 403 : 500, removed.ok ? "The recipe could not be deleted" : tx.error().message);
    storage_.removeByPrefix("recipe-photos", lowerAscii(id) + "/");
    return HttpResponse::json(200, json{{"success", true}, {"recipe_id", id}}.dump());
}

} // namespace zarid
