#pragma once
// The recipe repository's own failures with their user-facing texts, and the
// steps that turn the backend's refusals (code "P0001" with a known message
// prefix) into them.
#include <exception>
#include <string>

#include "backend/BackendError.hpp"
#include "bodies/CameraBrand.hpp"

namespace zarid {

class RecipeRepositoryError : public std::exception {
public:
    enum class Case { missingBrandSettings, unknownBrand, rateLimited, nameTaken, duplicateSettings, notAuthenticated };

    static RecipeRepositoryError missingBrandSettings(CameraBrand brand);
    static RecipeRepositoryError unknownBrand(std::string brand);
    static RecipeRepositoryError rateLimited(std::string action);
    static RecipeRepositoryError nameTaken(std::string conflictAuthor);
    static RecipeRepositoryError duplicateSettings(std::string conflictAuthor);
    static RecipeRepositoryError notAuthenticated();

    Case kind() const { return case_; }
    // The brand text, the action or the conflicting author, by case.
    const std::string& payload() const { return payload_; }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const RecipeRepositoryError& other) const {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    RecipeRepositoryError(Case c, std::string payload, std::string description)
        : case_(c), payload_(std::move(payload)), description_(std::move(description)) {}

    Case case_;
    std::string payload_;
    std::string description_;
};

enum class RefusalMapping { rateLimit, nameTaken, duplicateSettings };

// The repository error a backend error maps to under one step, or nothing
// (the error then passes unchanged).
std::optional<RecipeRepositoryError> mapBackendRefusal(const BackendError& error, RefusalMapping step);

} // namespace zarid
