/*
 * Turns repository operations into calls to a Supabase backend: PostgREST tables, stored
 * procedures, object storage and one function. An operation first asks for the session:
 * optionalSession lets signed-out use go on with an empty token or an empty answer, while
 * requireSession is handed the error for a missing sign-in. The next step builds path and body and
 * starts the call, and unwrap() flattens the resulting future of a future. Reads are then decoded,
 * while writes without a result discard the answer's bytes. The continuations capture this, so the
 * repository and its client must outlive calls in flight.
 */
#include "backend/services/SupabaseRecipeRepository.hpp"

#include "backend/BackendPayloads.hpp"
#include "backend/RestQuery.hpp"
#include "backend/services/BackendCalls.hpp"
#include "backend/services/FutureSupport.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

using namespace backendcalls;
using Json = nlohmann::json;

QString q(const RestQuery& query) { return QString::fromStdString(query.pathAndQuery()); }
QString rpc(const char* name) { return QString::fromStdString(RestQuery::rpcPath(name)); }
// Listing, uploading and removing all take the folder from here. The id is in lower case; a
// different spelling in one of them would name a different folder.
QString folderOf(const Uuid& recipeID) { return QString::fromStdString(recipeID.toLowerString()); }
QString objectPath(const Uuid& recipeID, const std::string& fileName) {
    return folderOf(recipeID) + "/" + QString::fromStdString(fileName);
}

RecipeRepositoryError notSignedIn() { return RecipeRepositoryError::notAuthenticated(); }

// Raised locally, before a storage request is made, by uploadPhoto and removePhotoFile.
BackendError badName() {
    return BackendError(BackendError::Kind::invalidInput, 0, std::nullopt, "The photo's file name is not usable.");
}

} // namespace

// Shared by the recipe reads. The decoder gets a view into the answer's bytes, which is valid only
// while the lambda runs; the recipes it returns must not refer back to it.
QFuture<std::vector<Recipe>> SupabaseRecipeRepository::readRecipes(const QString& pathAndQuery, const QString& token) {
    return decodeAsync<std::vector<Recipe>>(client_->call("GET", pathAndQuery, {}, token), [](const QByteArray& bytes) {
        return recipesFromRowsText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
}

QFuture<std::vector<Recipe>> SupabaseRecipeRepository::fetchPublishedRecipes() {
    return optionalSession(*client_)
        .then([this](const std::optional<AuthSession>& s) {
            // A signed-in user's token is sent along when there is one; otherwise the token is
            // empty and the request is still made. The visibility filter keeps the list to
            // published recipes in either case.
            return readRecipes(q(RestQuery("recipes").select(kRecipeSelect).eq("visibility", "published").order("favorite_count", false)),
                               s ? s->accessToken : QString());
        })
        .unwrap();
}

QFuture<std::optional<Recipe>> SupabaseRecipeRepository::fetchRecipe(Uuid recipeID) {
    return optionalSession(*client_)
        .then([this, recipeID](const std::optional<AuthSession>& s) {
            // No visibility filter here: which recipes can be read by id is left to the backend
            // and the token sent.
            return readRecipes(q(RestQuery("recipes").select(kRecipeSelect).eq("id", recipeID.toString()).limit(1)),
                               s ? s->accessToken : QString());
        })
        .unwrap()
        .then([](const std::vector<Recipe>& recipes) {
            // The query asks for one row at most. No row becomes an empty optional, so an unknown
            // id is an answer and not an error.
            return recipes.empty() ? std::optional<Recipe>() : std::optional<Recipe>(recipes.front());
        });
}

QFuture<std::vector<Recipe>> SupabaseRecipeRepository::fetchPublishedRecipesByUser(Uuid userID) {
    return optionalSession(*client_)
        .then([this, userID](const std::optional<AuthSession>& s) {
            // The visibility filter applies even when userID is the signed-in user; fetchMyRecipes
            // is the call that also returns personal recipes.
            return readRecipes(q(RestQuery("recipes")
                                     .select(kRecipeSelect)
                                     .eq("user_id", userID.toString())
                                     .eq("visibility", "published")
                                     .order("favorite_count", false)),
                               s ? s->accessToken : QString());
        })
        .unwrap();
}

QFuture<std::set<Uuid>> SupabaseRecipeRepository::fetchFavoriteIDs() {
    return optionalSession(*client_)
        .then([this](const std::optional<AuthSession>& s) -> QFuture<std::set<Uuid>> {
            // Signed out means no favourites: the answer is an empty set and no request is sent.
            // The explicit return type on the lambda is needed because the two branches must agree
            // on one future type.
            if (!s) return readyFuture(std::set<Uuid>{});
            const QString path = q(RestQuery("favorites").select("recipe_id").eq("user_id", s->user.id.toString()));
            // Only the recipe ids are kept, and collecting them in a set drops any duplicates.
            return decodeAsync<std::set<Uuid>>(client_->call("GET", path, {}, s->accessToken), [](const QByteArray& bytes) {
                std::set<Uuid> ids;
                for (const auto& row : decodeRows<FavoriteRow>(json::parse(bytes.toStdString()))) ids.insert(row.recipeId);
                return ids;
            });
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::addFavorite(Uuid recipeID) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID](const AuthSession& s) {
            // The user id comes from the session and not from the caller. With merge-duplicates
            // PostgREST turns the insert into an upsert, so a row that conflicts on the primary
            // key is merged instead of refused.
            const FavoriteInsert insert{s.user.id, recipeID};
            return mapRefusals(client_
                                   ->call("POST", "/rest/v1/favorites", body(insert.toJson()), s.accessToken,
                                          {{"Prefer", "resolution=merge-duplicates,return=representation"}})
                                   .then([](const QByteArray&) {}),
                               {RefusalMapping::rateLimit});
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::removeFavorite(Uuid recipeID) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID](const AuthSession& s) {
            // Both filters matter: without the recipe the request would address all of the user's
            // favourites, and without the user it would address other people's. The returned rows
            // are discarded, so removing a favourite that does not exist also succeeds.
            const QString path =
                q(RestQuery("favorites").eq("user_id", s.user.id.toString()).eq("recipe_id", recipeID.toString()));
            return client_->call("DELETE", path, {}, s.accessToken, {{"Prefer", "return=representation"}})
                .then([](const QByteArray&) {});
        })
        .unwrap();
}

QFuture<std::vector<Recipe>> SupabaseRecipeRepository::fetchMyRecipes() {
    return optionalSession(*client_)
        .then([this](const std::optional<AuthSession>& s) -> QFuture<std::vector<Recipe>> {
            // As with favourites, signed out gives an empty list without a request.
            if (!s) return readyFuture(std::vector<Recipe>{});
            // Only personal and published recipes are asked for; a recipe with any other
            // visibility is left out. The wider select also brings each recipe's photo count.
            return readRecipes(q(RestQuery("recipes")
                                     .select(kOwnRecipeSelect)
                                     .eq("user_id", s->user.id.toString())
                                     .in("visibility", {"personal", "published"})
                                     .order("updated_at", false)),
                               s->accessToken);
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::upsertCustomRecipe(Recipe recipe) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipe](const AuthSession& s) -> QFuture<void> {
            QByteArray params;
            const char* procedure = nullptr;
            // Each brand has its own parameters and stored procedure, chosen by the exact raw
            // text. "fujifilm" goes to upsert_custom_recipe, while "Fujifilm" matches neither
            // branch and ends as unknownBrand. A new brand needs a branch here.
            if (recipe.cameraBrand == "fujifilm") {
                params = body(UpsertCustomRecipeParams(recipe, s.user.id).toJson());
                procedure = "upsert_custom_recipe";
            } else if (recipe.cameraBrand == "ricoh") {
                const auto ricoh = UpsertCustomRecipeRicohParams::make(recipe, s.user.id);
                // Ricoh parameters cannot be made from every recipe. When they cannot, the
                // operation fails here and nothing is sent.
                if (!ricoh) return failedFuture<void>(RecipeRepositoryError::missingBrandSettings(CameraBrand::ricoh));
                params = body(ricoh->toJson());
                procedure = "upsert_custom_recipe_ricoh";
            } else {
                return failedFuture<void>(RecipeRepositoryError::unknownBrand(recipe.cameraBrand));
            }
            // Saving can also be refused for a name already taken or for duplicate settings, so
            // this call maps two more refusals than the other writes that use mapRefusals.
            return mapRefusals(client_->call("POST", rpc(procedure), params, s.accessToken).then([](const QByteArray&) {}),
                               {RefusalMapping::nameTaken, RefusalMapping::duplicateSettings, RefusalMapping::rateLimit});
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::deleteRecipe(Uuid recipeID, std::optional<std::string> requiredVisibility) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, requiredVisibility](const AuthSession&) {
            // Deletion goes through a server function and not a REST DELETE on the table. The
            // session is only required to exist here: its token is not passed on, as the call is
            // made through the client's auth object. requiredVisibility is forwarded as given,
            // empty or not.
            return client_->auth()
                .invokeFunction("recipe-cleanup", body(CleanupRequest{recipeID, requiredVisibility}.toJson()))
                .then([](const QByteArray&) {});
        })
        .unwrap();
}

QFuture<Uuid> SupabaseRecipeRepository::createDraft(CameraBrand brand) {
    return requireSession(*client_, notSignedIn())
        .then([this, brand](const AuthSession& s) {
            const DraftRecipeInsert draft = DraftRecipeInsert::make(brand, s.user.id);
            // The id is already set in the draft before the request, so it can be returned without
            // reading the answer. It is copied out because the continuation outlives the local
            // draft.
            const Uuid id = draft.id;
            return mapRefusals(client_->call("POST", "/rest/v1/recipes", body(draft.toJson()), s.accessToken)
                                   .then([id](const QByteArray&) { return id; }),
                               {RefusalMapping::rateLimit});
        })
        .unwrap();
}

QFuture<RecipeNameAvailability> SupabaseRecipeRepository::checkRecipeNameAvailable(std::string name,
                                                                                     std::optional<Uuid> excludeID) {
    // Built before the session is asked for, so that name can be moved and the continuation needs
    // to hold only the finished bytes.
    const QByteArray params = body(CheckRecipeNameAvailableParams{std::move(name), excludeID}.toJson());
    return optionalSession(*client_)
        .then([this, params](const std::optional<AuthSession>& s) {
            // The check also works signed out, with an empty token.
            return client_->call("POST", rpc("check_recipe_name_available"), params, s ? s->accessToken : QString());
        })
        .unwrap()
        .onFailed([](const BackendError& error) -> QByteArray {
            // Logs a failed request and throws it on unchanged. This handler stands before the
            // decoding step, so errors raised while decoding are not logged here. It must be
            // declared to return QByteArray, the type of the future it continues, although it
            // always throws.
            log::error("RecipeRepository", std::string("checkRecipeNameAvailable: RPC threw ") + error.what());
            throw error;
        })
        .then([](const QByteArray& bytes) {
            try {
                const auto rows = decodeRows<RecipeNameAvailability>(json::parse(bytes.toStdString()));
                // An answer without rows gives a default-constructed result; otherwise the first
                // row counts.
                return rows.empty() ? RecipeNameAvailability{} : rows.front();
            } catch (const json::DecodeError& e) {
                // Turned into a BackendError so that callers meet the error types the interface
                // promises.
                throw BackendError::decoding(e.what());
            }
        });
}

QFuture<std::vector<std::string>> SupabaseRecipeRepository::listPhotoFiles(Uuid recipeID) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID](const AuthSession& s) {
            // Lists stored files, not photo rows; a file uploaded without a row shows up here but
            // not in fetchPhotoRows.
            return decodeAsync<std::vector<std::string>>(
                storageList(*client_, s.accessToken, "recipe-photos", folderOf(recipeID), {}, 100, 0), &listedNames);
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::uploadPhoto(Uuid recipeID, std::string fileName, QByteArray jpeg) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, fileName, jpeg](const AuthSession& s) -> QFuture<void> {
            // The name becomes part of the object path, so it is checked first. Both checks run
            // after the session step: a signed-out caller gets the sign-in error even when the
            // name is bad too.
            if (!isPlainObjectName(fileName)) return failedFuture<void>(badName());
            if (!isUploadableJpeg(jpeg))
                return failedFuture<void>(BackendError(BackendError::Kind::invalidInput, 0, std::nullopt,
                                                       "Only JPEG photos of at most 10 MB can be uploaded."));
            // 31536000 seconds is 365 days (365 × 86400), and immutable tells caches not to ask
            // again within that time. A changed photo therefore needs a new file name to be seen.
            return storageUpload(*client_, s.accessToken, "recipe-photos", objectPath(recipeID, fileName), jpeg,
                                 "31536000, immutable");
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::removePhotoFile(Uuid recipeID, std::string fileName) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, fileName](const AuthSession& s) -> QFuture<void> {
            // The same check as for uploading, so a name that could not be stored is refused here
            // too. The photo's row is not touched; deletePhotoRow removes it.
            if (!isPlainObjectName(fileName)) return failedFuture<void>(badName());
            return storageRemove(*client_, s.accessToken, "recipe-photos", {objectPath(recipeID, fileName).toStdString()});
        })
        .unwrap();
}

QFuture<std::vector<RecipePhotoRow>> SupabaseRecipeRepository::fetchPhotoRows(Uuid recipeID) {
    return optionalSession(*client_)
        .then([this, recipeID](const std::optional<AuthSession>& s) {
            // Readable signed out as well. The rows come sorted by display_order, the value that
            // insertPhotoRow sends.
            const QString path = q(RestQuery("recipe_photos")
                                       .select(kPhotoRowSelect)
                                       .eq("recipe_id", recipeID.toString())
                                       .order("display_order", true));
            return decodeAsync<std::vector<RecipePhotoRow>>(
                client_->call("GET", path, {}, s ? s->accessToken : QString()),
                [](const QByteArray& bytes) { return decodeRows<RecipePhotoRow>(json::parse(bytes.toStdString())); });
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::insertPhotoRow(Uuid recipeID, std::string fileName, std::int64_t displayOrder,
                                                       RecipePhotoGear gear) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, fileName, displayOrder, gear](const AuthSession& s) {
            // Only the row is written; the file of that name has to be uploaded separately with
            // uploadPhoto.
            const RecipePhotoRowInsert insert{recipeID, fileName, displayOrder, gear};
            return mapRefusals(client_->call("POST", "/rest/v1/recipe_photos", body(insert.toJson()), s.accessToken)
                                   .then([](const QByteArray&) {}),
                               {RefusalMapping::rateLimit});
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::deletePhotoRow(Uuid recipeID, std::string fileName) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, fileName](const AuthSession& s) {
            // A file name is used under one recipe's folder, so the row is picked by recipe and
            // name together. With the recipe alone, the request would cover all of its photos.
            const QString path =
                q(RestQuery("recipe_photos").eq("recipe_id", recipeID.toString()).eq("file_name", fileName));
            return client_->call("DELETE", path, {}, s.accessToken, {{"Prefer", "return=representation"}})
                .then([](const QByteArray&) {});
        })
        .unwrap();
}

QFuture<void> SupabaseRecipeRepository::setPhotoOrder(Uuid recipeID, std::vector<std::string> orderedFileNames) {
    return requireSession(*client_, notSignedIn())
        .then([this, recipeID, orderedFileNames](const AuthSession& s) {
            // The whole list goes to the stored procedure in one request, so the client does not
            // send a separate update for each photo.
            const SetRecipePhotoOrderParams params{recipeID, orderedFileNames};
            return client_->call("POST", rpc("set_recipe_photo_order"), body(params.toJson()), s.accessToken)
                .then([](const QByteArray&) {});
        })
        .unwrap();
}

} // namespace zarid
