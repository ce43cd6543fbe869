#pragma once
// Where a batch apply writes: over the originals, or into an export folder.
#include <filesystem>

#include "core/Json.hpp"

namespace zarid {

struct ApplyMode {
    enum class Kind { overwrite, exportTo };

    Kind kind = Kind::overwrite;
    std::filesystem::path targetFolder; // exportTo only

    static ApplyMode overwrite() { return {Kind::overwrite, {}}; }
    static ApplyMode exportTo(std::filesystem::path folder) { return {Kind::exportTo, std::move(folder)}; }

    bool isOverwrite() const { return kind == Kind::overwrite; }
    bool isExport() const { return kind == Kind::exportTo; }

    // {"overwrite":{}} or {"export":{"targetFolder":"file:///..."}}.
    json::Json toJson() const;
    // Exactly one key naming a case (other keys are not counted), else
    // "Invalid number of keys found, expected one.".
    static ApplyMode fromJson(const json::Json& value);

    bool operator==(const ApplyMode& o) const {
        return kind == o.kind && (kind == Kind::overwrite || targetFolder == o.targetFolder);
    }
};

} // namespace zarid
