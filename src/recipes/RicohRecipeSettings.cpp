/*
 * Moves a recipe's Ricoh settings to and from JSON and hashes them, all through one visitor that
 * hands over each field with its key. Encoder and Decoder are the callbacks for the two JSON
 * directions, and the type of the field picks the overload, so required and optional fields need
 * no separate lists. A field left out of the visitor would be missing from the JSON and the hash
 * alike.
 */
#include "recipes/RicohRecipeSettings.hpp"

#include "core/Json.hpp"
#include "recipes/Hasher.hpp"

namespace zarid {

namespace {

// Every field with its key, in declaration order.
template <typename S, typename F>
void forEachRicohField(S& s, F&& f) {
    f("imageControl", s.imageControl);
    f("saturation", s.saturation);
    f("hue", s.hue);
    f("contrast", s.contrast);
    f("contrastHighlight", s.contrastHighlight);
    f("contrastShadow", s.contrastShadow);
    f("sharpness", s.sharpness);
    f("shading", s.shading);
    f("clarity", s.clarity);
    f("key", s.key);
    f("whiteBalance", s.whiteBalance);
    f("whiteBalanceKelvin", s.whiteBalanceKelvin);
    f("wbCompensationAB", s.wbCompensationAB);
    f("wbCompensationGM", s.wbCompensationGM);
    f("filterEffect", s.filterEffect);
    f("toning", s.toning);
    f("grainEffect", s.grainEffect);
    f("grainSize", s.grainSize);
    f("highlightCorrection", s.highlightCorrection);
    f("shadowCorrection", s.shadowCorrection);
    f("peripheralIllumination", s.peripheralIllumination);
    f("noiseReduction", s.noiseReduction);
}

struct Encoder {
    nlohmann::json& object;
    void operator()(const char* key, const std::string& v) const { object[key] = v; }
    void operator()(const char* key, std::int64_t v) const { object[key] = v; }
    // T is deduced from the optional, so this one overload serves texts and integers; a plain
    // string or integer cannot match it.
    template <typename T>
    void operator()(const char* key, const std::optional<T>& v) const { json::setOptional(object, key, v); }
};

// The overloads take non-const references, so a field's type must match one of them exactly. A
// field of another type fails to compile instead of being converted silently.
struct Decoder {
    const nlohmann::json& object;
    void operator()(const char* key, std::string& v) const { v = json::requireString(object, key); }
    void operator()(const char* key, std::int64_t& v) const { v = json::requireInt(object, key); }
    void operator()(const char* key, std::optional<std::string>& v) const { v = json::optionalString(object, key); }
    void operator()(const char* key, std::optional<std::int64_t>& v) const { v = json::optionalInt(object, key); }
};

} // namespace

nlohmann::json RicohRecipeSettings::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    forEachRicohField(*this, Encoder{object});
    return object;
}

RicohRecipeSettings RicohRecipeSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) throw json::DecodeError("ricoh: expected an object");
    RicohRecipeSettings s;
    forEachRicohField(s, Decoder{object});
    return s;
}

} // namespace zarid

std::size_t std::hash<zarid::RicohRecipeSettings>::operator()(const zarid::RicohRecipeSettings& s) const noexcept {
    zarid::Hasher h;
    // The generic parameter keeps an optional as an optional, so Hasher::add has to accept both
    // plain and optional fields. The key is ignored because the field order is fixed.
    zarid::forEachRicohField(s, [&](const char*, const auto& value) { h.add(value); });
    return h.finish();
}
