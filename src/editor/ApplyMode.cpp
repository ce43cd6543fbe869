/*
 * Stores the choice between overwriting and exporting as an object whose key names the case and
 * whose value holds that case's data. Reading first settles which key is present, then checks its
 * payload.
 */
#include "editor/ApplyMode.hpp"

#include "editor/FileUrl.hpp"

namespace zarid {

json::Json ApplyMode::toJson() const {
    if (kind == Kind::overwrite) return json::enumObject("overwrite");
    return json::enumObject("export", json::Json{{"targetFolder", encodeFolderUrl(targetFolder)}});
}

ApplyMode ApplyMode::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError(json::kEnumKeyCountMessage);
    const bool hasOverwrite = value.contains("overwrite");
    const bool hasExport = value.contains("export");
    // Equal flags mean that both keys or neither are present, so the case is undecided. Further
    // keys are ignored.
    if (hasOverwrite == hasExport) throw json::DecodeError(json::kEnumKeyCountMessage);
    if (hasOverwrite) {
        if (!value["overwrite"].is_object()) throw json::DecodeError("Expected an object for \"overwrite\"");
        return overwrite();
    }
    const json::Json& payload = value["export"];
    if (!payload.is_object()) throw json::DecodeError("Expected an object for \"export\"");
    const json::Json* folder = json::optionalMember(payload, "targetFolder");
    if (!folder) throw json::DecodeError("Missing key \"targetFolder\"");
    return exportTo(decodeFileUrl(*folder));
}

} // namespace zarid
