/*
 * Writes and reads the record of a batch apply, nesting the mode in ApplyMode's own JSON form and
 * keeping the source folder as a file URL. fromJson fills a local record, so a DecodeError leaves
 * the caller without a half-read one.
 */
#include "edit/BatchState.hpp"

#include "core/FileUrl.hpp"

namespace zarid {

json::Json BatchState::toJson() const {
    return json::Json{{"startedAt", json::encodeDate(startedAt)},
                      {"mode", mode.toJson()},
                      {"totalImages", totalImages},
                      {"sourceFolder", encodeFolderUrl(sourceFolder)}};
}

BatchState BatchState::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for BatchState");
    BatchState b;
    const json::Json* started = json::optionalMember(value, "startedAt");
    if (!started) throw json::DecodeError("Missing key \"startedAt\"");
    b.startedAt = json::decodeDate(*started);
    // An unknown mode name throws from ApplyMode::fromJson and fails the whole record.
    b.mode = ApplyMode::fromJson(json::requireObject(value, "mode"));
    b.totalImages = json::requireInt(value, "totalImages");
    const json::Json* folder = json::optionalMember(value, "sourceFolder");
    if (!folder) throw json::DecodeError("Missing key \"sourceFolder\"");
    b.sourceFolder = decodeFileUrl(*folder);
    return b;
}

} // namespace zarid
