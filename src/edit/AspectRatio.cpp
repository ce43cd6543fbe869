/*
 * Turns a crop aspect into its display text and into a one-key JSON object, and reads that object
 * back through decodeEnumCase.
 */
#include "edit/AspectRatio.hpp"

#include "edit/EnumCoding.hpp"

namespace zarid {

std::string AspectRatio::label() const {
    switch (kind) {
    case Kind::free: return "Free";
    case Kind::original: return "Original";
    case Kind::fixed: return std::to_string(width) + ":" + std::to_string(height);
    }
    return {};
}

json::Json AspectRatio::toJson() const {
    switch (kind) {
    case Kind::free: return json::enumObject("free");
    case Kind::original: return json::enumObject("original");
    case Kind::fixed: return json::enumObject("fixed", json::Json{{"_0", width}, {"_1", height}});
    }
    return json::enumObject("original");
}

AspectRatio AspectRatio::fromJson(const json::Json& value) {
    const auto [name, payload] = decodeEnumCase(value, {"free", "original", "fixed"});
    if (name == "free") return makeFree();
    if (name == "original") return makeOriginal();
    // The name can only be "fixed" here. The sides are not checked for sign: 0:5 decodes as fixed,
    // isUsableFixed then answers false, and CropState::fromJson turns it into free.
    return makeFixed(json::requireInt(*payload, "_0"), json::requireInt(*payload, "_1"));
}

} // namespace zarid
