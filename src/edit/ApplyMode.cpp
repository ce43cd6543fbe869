/*
 * Stores an apply mode as a one-key object and reads it back, with decodeEnumCase picking the case
 * and the folder travelling as a file URL.
 */
#include "edit/ApplyMode.hpp"

#include "core/FileUrl.hpp"
#include "edit/EnumCoding.hpp"

namespace zarid {

json::Json ApplyMode::toJson() const {
    if (kind == Kind::overwrite) return json::enumObject("overwrite");
    return json::enumObject("export", json::Json{{"targetFolder", encodeFolderUrl(targetFolder)}});
}

ApplyMode ApplyMode::fromJson(const json::Json& value) {
    const auto [name, payload] = decodeEnumCase(value, {"overwrite", "export"});
    if (name == "overwrite") return overwrite();
    // Overwrite has already returned, so only an export needs a folder.
    const json::Json* folder = json::optionalMember(*payload, "targetFolder");
    if (!folder) throw json::DecodeError("Missing key \"targetFolder\"");
    return exportTo(decodeFileUrl(*folder));
}

} // namespace zarid
