#pragma once
// Helpers of the recipe store's tests against the real backend: a device
// (client, repository) signed in to an account, and a store in a folder of
// its own following one device.
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/services/AuthClient.hpp"
#include "backend/services/ServiceTestSupport.hpp"
#include "backend/services/SupabaseRecipeRepository.hpp"
#include "core/Log.hpp"
#include "recipes/RecipeStoreFiles.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/RecipeLogCapture.hpp"

namespace zarid::test {

struct Device {
    TestClient t;
    std::shared_ptr<SupabaseRecipeRepository> repo = std::make_shared<SupabaseRecipeRepository>(*t.client);

    void signIn(const Session& account) {
        await(t.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
    }
};

// A published Fujifilm recipe the backend accepts; each has settings of its
// own and a name of its own (the backend refuses a second recipe of the
// same configuration or published name).
inline Recipe publishedRecipe(const std::string& name) {
    static int made = 0;
    const int n = made++;
    const auto signedText = [](int v) { return (v > 0 ? "+" : "") + std::to_string(v); };
    const std::string shift = "R" + signedText(n % 19 - 9) + " B" + signedText((n / 19) % 19 - 9);
    Recipe r;
    r.id = Uuid::random();
    r.name = name + " " + std::to_string(n);
    r.cameraBrand = "fujifilm";
    r.visibility = "published";
    r.settings = {"Classic Chrome", "Weak/Small", "Strong", "Off", "Auto", shift, "DR200", "+1", "-1", "+2", "0", "-4", "0"};
    return r;
}

// A fault of the test backend (method, path prefix, status, delay_ms, times).
inline void fault(const nlohmann::json& body) { BackendTestServer::instance().postJson("/__test/faults", body); }
inline void clearFaults() { BackendTestServer::instance().request("DELETE", "/__test/faults"); }

inline bool holds(const std::vector<Recipe>& list, const Uuid& id) {
    return std::any_of(list.begin(), list.end(), [&](const Recipe& r) { return r.id == id; });
}

struct StoreOnDisk {
    QTemporaryDir dir;
    std::unique_ptr<RecipeStore> store;

    explicit StoreOnDisk(Device& device, RecipeStore::Clock clock = {}) {
        RecipeStore::Options options;
        options.folder = dir.path().toStdString();
        options.clock = std::move(clock);
        store = std::make_unique<RecipeStore>(device.repo, options);
    }
    std::string file(const char* name) {
        store->waitForWrites();
        std::ifstream in(std::filesystem::path(dir.path().toStdString()) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<Uuid> favouritesOnDisk() { return RecipeStoreFiles::decodeFavourites(file(RecipeStoreFiles::kFavourites)); }
    std::vector<Recipe> recipesOnDisk(const char* name) { return RecipeStoreFiles::decodeRecipes(file(name)); }
};

} // namespace zarid::test
