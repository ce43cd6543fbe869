#pragma once
// The fixed catalogue of the 35 camera bodies Zarid knows. Profiles name their
// bodies by these ids; photos are matched to a body by their EXIF make and
// model; a body's illustration lives in public storage under its slug.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bodies/CameraBrand.hpp"

namespace zarid {

struct CameraModel {
    std::string id;        // "fujifilm-x-t5"; unique, lower case
    CameraBrand brand = CameraBrand::fujifilm;
    std::string name;      // display name, also what EXIF models are matched against
    std::string sensorGen; // "xtrans_i" … "xtrans_v", "gr_iii", "gr_iv"
    std::int64_t compatLevel = 0;
    std::optional<std::string> bodySlug; // illustration folder; bodies of one shape share it

    bool canTake(std::int64_t minCompatLevel) const { return compatLevel >= minCompatLevel; }
    bool operator==(const CameraModel&) const = default;

    // Colour ids the body is offered in: empty without a slug, "black" for a
    // slug the colour table does not list.
    std::vector<std::string> colorOptions() const;

    // The 35 bodies in catalogue order.
    static std::span<const CameraModel> all();
    // Exact, case-sensitive id lookup.
    static const CameraModel* find(std::string_view id);
    static std::vector<CameraModel> models(CameraBrand brand);
    // Only the make's first word counts: FUJIFILM, RICOH or PENTAX in any case.
    static std::optional<CameraBrand> brandFromMake(const std::optional<std::string>& make);
    // The first body of the make's brand whose upper-cased name equals the
    // trimmed, upper-cased model, alone or behind the brand word and a space.
    static const CameraModel* match(const std::optional<std::string>& make, const std::optional<std::string>& model);
    // The swatch's two gradient stops (six upper-case hex digits) of a known colour.
    static std::optional<std::pair<std::string, std::string>> swatchHex(std::string_view colorID);
    static std::string colorDisplayName(std::string_view colorID);
};

} // namespace zarid

template <>
struct std::hash<zarid::CameraModel> {
    std::size_t operator()(const zarid::CameraModel& m) const noexcept;
};
