#pragma once
// Which recipes the recipe browser shows: one camera body, the user's primary
// camera, a brand optionally narrowed to one model, or every brand. A scope is
// view state only: it is never encoded or stored.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bodies/CameraBrand.hpp"

namespace zarid {

struct CameraModel;
struct Recipe;

class RecipeBrowsingScope {
public:
    // The cases in declaration order; the order numbers them for hashing.
    enum class Kind { allBrands, primaryCamera, camera, brand };

    static RecipeBrowsingScope allBrands() { return RecipeBrowsingScope(AllBrands{}); }
    static RecipeBrowsingScope primaryCamera() { return RecipeBrowsingScope(PrimaryCamera{}); }
    static RecipeBrowsingScope camera(std::string id) { return RecipeBrowsingScope(Camera{std::move(id)}); }
    static RecipeBrowsingScope brand(CameraBrand b, std::optional<std::string> modelID = std::nullopt) {
        return RecipeBrowsingScope(Brand{b, std::move(modelID)});
    }

    RecipeBrowsingScope() = default; // allBrands

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // The camera's id for `camera`, else empty.
    std::string_view cameraID() const;
    // The brand of a `brand` scope, else nothing.
    std::optional<CameraBrand> brandValue() const;
    // The model of a `brand` scope, else nothing.
    const std::optional<std::string>& modelID() const;

    // `userCameras` are the signed-in user's camera ids, primary first; empty
    // when nobody is signed in or the profile is not loaded yet.

    // The catalogue body the scope stands for, or nullptr.
    const CameraModel* resolvedCamera(std::span<const std::string> userCameras) const;
    // Why the recipe is hidden in this scope; nothing when it is shown. The
    // texts are constants, so no call allocates.
    std::optional<std::string_view> unavailableReason(const Recipe& recipe, std::span<const std::string> userCameras) const;
    // The scope that shows recipes of `brand`, preferring the user's own
    // cameras; never allBrands.
    static RecipeBrowsingScope preferredScope(CameraBrand brand, std::span<const std::string> userCameras);

    bool operator==(const RecipeBrowsingScope&) const = default;
    std::size_t hash() const noexcept;

private:
    struct AllBrands {
        bool operator==(const AllBrands&) const = default;
    };
    struct PrimaryCamera {
        bool operator==(const PrimaryCamera&) const = default;
    };
    struct Camera {
        std::string id;
        bool operator==(const Camera&) const = default;
    };
    struct Brand {
        CameraBrand brand = CameraBrand::fujifilm;
        std::optional<std::string> modelID;
        bool operator==(const Brand&) const = default;
    };
    using Value = std::variant<AllBrands, PrimaryCamera, Camera, Brand>;

    explicit RecipeBrowsingScope(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace zarid

template <>
struct std::hash<zarid::RecipeBrowsingScope> {
    std::size_t operator()(const zarid::RecipeBrowsingScope& s) const noexcept { return s.hash(); }
};
