/*
 * Holds the fixed catalogue of camera bodies and answers questions about it: lookup by id, listing
 * by brand, and matching of free make and model texts. The tables are built on first use and never
 * change afterwards, so pointers and spans into them stay valid while the program runs. Colours
 * hang on a body's slug and not on its id, which lets several bodies share one set. The text
 * helpers handle ASCII only and ignore the locale, so results do not vary between systems.
 */
#include "bodies/CameraModel.hpp"

#include <algorithm>
#include <unordered_map>

namespace zarid {
namespace {

using B = CameraBrand;

// The order here is the order that all() and models() give. Ids must be unique, as byID() keeps
// only the first of two equal ones. The last value is the body slug, which may be another body's
// id: the X100VI uses "fujifilm-x100v". Bodies without one, such as the X-E1, have no colour
// options.
const std::vector<CameraModel>& catalogue() {
    static const std::vector<CameraModel> bodies = {
        {"fujifilm-x100f", B::fujifilm, "X100F", "xtrans_iii", 2, "fujifilm-x100f"},
        {"fujifilm-x100v", B::fujifilm, "X100V", "xtrans_iv", 4, "fujifilm-x100v"},
        {"fujifilm-x100vi", B::fujifilm, "X100VI", "xtrans_v", 5, "fujifilm-x100v"},
        {"fujifilm-x-e1", B::fujifilm, "X-E1", "xtrans_i", 1, std::nullopt},
        {"fujifilm-x-e2", B::fujifilm, "X-E2", "xtrans_ii", 1, std::nullopt},
        {"fujifilm-x-e2s", B::fujifilm, "X-E2S", "xtrans_ii", 1, std::nullopt},
        {"fujifilm-x-e3", B::fujifilm, "X-E3", "xtrans_iii", 2, "fujifilm-x-e3"},
        {"fujifilm-x-e4", B::fujifilm, "X-E4", "xtrans_iv", 4, "fujifilm-x-e4"},
        {"fujifilm-x-e5", B::fujifilm, "X-E5", "xtrans_v", 5, "fujifilm-x-e5"},
        {"fujifilm-x-h1", B::fujifilm, "X-H1", "xtrans_iii", 3, std::nullopt},
        {"fujifilm-x-h2", B::fujifilm, "X-H2", "xtrans_v", 5, "fujifilm-x-h2"},
        {"fujifilm-x-h2s", B::fujifilm, "X-H2S", "xtrans_v", 5, "fujifilm-x-h2"},
        {"fujifilm-x-m5", B::fujifilm, "X-M5", "xtrans_v", 5, "fujifilm-x-m5"},
        {"fujifilm-x-pro1", B::fujifilm, "X-Pro1", "xtrans_i", 1, std::nullopt},
        {"fujifilm-x-pro2", B::fujifilm, "X-Pro2", "xtrans_iii", 2, std::nullopt},
        {"fujifilm-x-pro3", B::fujifilm, "X-Pro3", "xtrans_iv", 4, std::nullopt},
        {"fujifilm-x-s10", B::fujifilm, "X-S10", "xtrans_iv", 4, "fujifilm-x-s20"},
        {"fujifilm-x-s20", B::fujifilm, "X-S20", "xtrans_v", 5, "fujifilm-x-s20"},
        {"fujifilm-x-t1", B::fujifilm, "X-T1", "xtrans_ii", 1, std::nullopt},
        {"fujifilm-x-t2", B::fujifilm, "X-T2", "xtrans_iii", 2, std::nullopt},
        {"fujifilm-x-t3", B::fujifilm, "X-T3", "xtrans_iv", 4, "fujifilm-x-t3"},
        {"fujifilm-x-t4", B::fujifilm, "X-T4", "xtrans_iv", 4, "fujifilm-x-t4"},
        {"fujifilm-x-t5", B::fujifilm, "X-T5", "xtrans_v", 5, "fujifilm-x-t5"},
        {"fujifilm-x-t20", B::fujifilm, "X-T20", "xtrans_iii", 2, std::nullopt},
        {"fujifilm-x-t30", B::fujifilm, "X-T30", "xtrans_iv", 4, "fujifilm-x-t30"},
        {"fujifilm-x-t30ii", B::fujifilm, "X-T30 II", "xtrans_iv", 4, "fujifilm-x-t30"},
        {"fujifilm-x-t30iii", B::fujifilm, "X-T30 III", "xtrans_v", 5, "fujifilm-x-t30"},
        {"fujifilm-x-t50", B::fujifilm, "X-T50", "xtrans_v", 5, "fujifilm-x-t50"},
        {"ricoh-gr-iii", B::ricoh, "GR III", "gr_iii", 1, "ricoh-gr-iii"},
        {"ricoh-gr-iiix", B::ricoh, "GR IIIx", "gr_iii", 1, "ricoh-gr-iiix"},
        {"ricoh-gr-iii-hdf", B::ricoh, "GR III HDF", "gr_iii", 1, "ricoh-gr-iii"},
        {"ricoh-gr-iiix-hdf", B::ricoh, "GR IIIx HDF", "gr_iii", 1, "ricoh-gr-iiix"},
        {"ricoh-gr-iv", B::ricoh, "GR IV", "gr_iv", 2, "ricoh-gr-iv"},
        {"ricoh-gr-iv-hdf", B::ricoh, "GR IV HDF", "gr_iv", 2, "ricoh-gr-iv"},
        {"ricoh-gr-iv-monochrome", B::ricoh, "GR IV Monochrome", "gr_iv", 2, "ricoh-gr-iv"},
    };
    return bodies;
}

// The keys are views into the catalogue's own id strings and the values point at its elements.
// This holds only because the catalogue is a constant static that never reallocates.
const std::unordered_map<std::string_view, const CameraModel*>& byID() {
    static const auto map = [] {
        std::unordered_map<std::string_view, const CameraModel*> m;
        for (const auto& body : catalogue()) m.emplace(body.id, &body);
        return m;
    }();
    return map;
}

// Keyed by slug, so the X-T30 II and X-T30 III both find the three colours of "fujifilm-x-t30". A
// colour id added here also needs an entry in swatchHex, and one in colorDisplayName if its words
// are joined by a hyphen.
const std::unordered_map<std::string_view, std::vector<std::string>>& colorOptionsBySlug() {
    static const std::unordered_map<std::string_view, std::vector<std::string>> map = {
        {"fujifilm-x100f", {"black", "silver"}}, {"fujifilm-x100v", {"black", "silver"}},
        {"fujifilm-x-e3", {"black", "silver"}},  {"fujifilm-x-e4", {"black", "silver"}},
        {"fujifilm-x-e5", {"black", "silver"}},  {"fujifilm-x-h2", {"black"}},
        {"fujifilm-x-m5", {"black", "silver"}},  {"fujifilm-x-s20", {"black"}},
        {"fujifilm-x-t3", {"black", "silver"}},  {"fujifilm-x-t4", {"black", "silver"}},
        {"fujifilm-x-t5", {"black", "silver"}},  {"fujifilm-x-t30", {"black", "silver", "charcoal-silver"}},
        {"fujifilm-x-t50", {"black", "silver"}}, {"ricoh-gr-iii", {"black"}},
        {"ricoh-gr-iiix", {"black"}},            {"ricoh-gr-iv", {"black"}},
    };
    return map;
}

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the argument, which must outlive it. Text made of white space alone gives an
// empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isTrimmedSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmedSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Bytes outside a to z, including those of UTF-8 sequences, pass through unchanged.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

std::vector<std::string> CameraModel::colorOptions() const {
    // No slug means no colours at all, while a slug missing from the table still gets black. A new
    // slug in the catalogue thus works before its colours are listed.
    if (!bodySlug) return {};
    const auto& table = colorOptionsBySlug();
    if (const auto it = table.find(*bodySlug); it != table.end()) return it->second;
    return {"black"};
}

std::span<const CameraModel> CameraModel::all() { return catalogue(); }

// The id must match exactly, case included; otherwise the result is null. The pointer leads into
// the catalogue and must not be deleted.
const CameraModel* CameraModel::find(std::string_view id) {
    const auto& map = byID();
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Gives copies in catalogue order, unlike all(), which is a view of the catalogue itself.
std::vector<CameraModel> CameraModel::models(CameraBrand brand) {
    std::vector<CameraModel> out;
    for (const auto& body : catalogue())
        if (body.brand == brand) out.push_back(body);
    return out;
}

std::optional<CameraBrand> CameraModel::brandFromMake(const std::optional<std::string>& make) {
    if (!make) return std::nullopt;
    const std::string_view rest = trimmed(*make);
    // Only the first word decides, so "RICOH IMAGING COMPANY, LTD." is read as "RICOH". Without a
    // space find() gives npos and substr() takes the whole text.
    const std::string_view first = rest.substr(0, rest.find(' '));
    if (first.empty()) return std::nullopt;
    const std::string word = upper(first);
    if (word == "FUJIFILM") return CameraBrand::fujifilm;
    // Both makes lead to the ricoh brand.
    if (word == "RICOH" || word == "PENTAX") return CameraBrand::ricoh;
    return std::nullopt;
}

// Needs a make that gives a known brand and a model that is not blank; otherwise, or when no body
// fits, the result is null.
const CameraModel* CameraModel::match(const std::optional<std::string>& make, const std::optional<std::string>& model) {
    const auto brand = brandFromMake(make);
    if (!brand || !model) return nullptr;
    const std::string m = upper(trimmed(*model));
    if (m.empty()) return nullptr;
    // Allows for models that repeat the brand: "RICOH GR III" equals the prefix "RICOH " plus "GR
    // III".
    const std::string prefix = upper(rawValue(*brand)) + " ";
    for (const auto& body : catalogue()) {
        if (body.brand != *brand) continue;
        const std::string n = upper(body.name);
        // Whole names are compared, not beginnings, so "GR IIIx" cannot be taken for "GR III".
        // Both sides are in upper case, which makes the case of the model text irrelevant.
        if (m == n || m == prefix + n) return &body;
    }
    return nullptr;
}

// Gives two tones as RRGGBB without a leading #, the lighter one first. An unknown colour gives
// nothing, so the caller has to choose its own fallback.
std::optional<std::pair<std::string, std::string>> CameraModel::swatchHex(std::string_view colorID) {
    if (colorID == "black") return std::pair<std::string, std::string>{"454545", "0D0D0D"};
    if (colorID == "silver") return std::pair<std::string, std::string>{"F5F5F5", "A8A8A8"};
    if (colorID == "charcoal-silver") return std::pair<std::string, std::string>{"7C7C7C", "3F3F3F"};
    return std::nullopt;
}

std::string CameraModel::colorDisplayName(std::string_view colorID) {
    if (colorID == "black") return "Black";
    if (colorID == "silver") return "Silver";
    // Needs its own line because a hyphen does not separate words below: the general rule would
    // give "Charcoal-silver".
    if (colorID == "charcoal-silver") return "Charcoal Silver";
    // Each word (separated by white space only) gets its first letter in upper
    // case and the rest in lower case; ASCII only, without the locale.
    std::string out(colorID);
    // Marks that the next character begins a word. For "dark GREEN" it is set at the d and again
    // after the space, which gives "Dark Green".
    bool wordStart = true;
    for (auto& c : out) {
        if (isTrimmedSpace(c)) {
            wordStart = true;
            continue;
        }
        if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (!wordStart && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Any character that is not white space ends the word's start, so in "2tone" the t stays
        // in lower case.
        wordStart = false;
    }
    return out;
}

} // namespace zarid

// Folds six fields into one value. Each step mixes in the hash so far, so the order of the calls
// affects the result. Models that compare equal must hash equally, so a field that the comparison
// ignores must not be added here.
std::size_t std::hash<zarid::CameraModel>::operator()(const zarid::CameraModel& m) const noexcept {
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(m.id));
    mix(std::hash<std::string_view>{}(zarid::rawValue(m.brand)));
    mix(std::hash<std::string>{}(m.name));
    mix(std::hash<std::string>{}(m.sensorGen));
    mix(std::hash<std::int64_t>{}(m.compatLevel));
    // A missing slug contributes a fixed constant, so it does not take the same path as a slug
    // that is present.
    mix(m.bodySlug ? std::hash<std::string>{}(*m.bodySlug) : 0x51ed270b27aa5e3dULL);
    return h;
}
