#include "library/DirectoryMetadata.hpp"

#include <cmath>

namespace zarid {

namespace {

using json::Json;

bool containsNonFinite(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float: return !std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
        for (const auto& child : value)
            if (containsNonFinite(child)) return true;
        return false;
    default: return false;
    }
}

Json encodeRating(const ImageRating& r) {
    Json out = Json::object();
    if (r.flag) out["flag"] = imageFlagText(*r.flag);
    out["rating"] = r.rating;
    return out;
}

ImageRating decodeRating(const Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for an image rating");
    ImageRating r;
    r.rating = json::requireInt(value, "rating");
    if (auto flag = json::optionalString(value, "flag")) {
        r.flag = imageFlagFromText(*flag);
        if (!r.flag) throw json::DecodeError("Cannot initialize ImageFlag from invalid String value " + *flag);
    }
    return r;
}

// An optional object member: absent or null gives nullptr, anything but an
// object fails.
const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* member = json::optionalMember(object, key);
    if (member && !member->is_object())
        throw json::DecodeError("Expected an object for key \"" + std::string(key) + "\"");
    return member;
}

} // namespace

RatingMap pruneEmptyRatings(const RatingMap& ratings) {
    RatingMap kept;
    for (const auto& [name, rating] : ratings)
        if (!rating.isEmpty()) kept.emplace(name, rating);
    return kept;
}

bool isAcceptableFileNameKey(std::string_view key) {
    if (key.empty() || key == "." || key == "..") return false;
    return key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

bool isStorable(const PendingEdit& edit) {
    try {
        return !containsNonFinite(edit.toJson());
    } catch (const json::EncodeError&) {
        return false;
    }
}

bool isStorable(const BatchState& batch) {
    try {
        return !containsNonFinite(batch.toJson());
    } catch (const json::EncodeError&) {
        return false;
    }
}

std::string encodeDirectoryMetadata(const DirectoryMetadata& metadata) {
    Json root = Json::object();
    root["version"] = metadata.version;
    Json images = Json::object();
    for (const auto& [name, rating] : metadata.images) images[name] = encodeRating(rating);
    root["images"] = std::move(images);
    Json edits = Json::object();
    for (const auto& [name, edit] : metadata.pendingEdits) edits[name] = edit.toJson();
    root["pendingEdits"] = std::move(edits);
    if (metadata.batchInProgress) root["batchInProgress"] = metadata.batchInProgress->toJson();
    return json::write(root);
}

DirectoryMetadata decodeDirectoryMetadata(std::string_view bytes) {
    const Json root = json::parse(bytes);
    if (!root.is_object()) throw json::DecodeError("Expected a sidecar object");
    DirectoryMetadata metadata;
    metadata.version = json::optionalInt(root, "version").value_or(1);
    if (const Json* images = optionalObject(root, "images")) {
        for (auto it = images->begin(); it != images->end(); ++it) {
            ImageRating rating = decodeRating(it.value());
            if (isAcceptableFileNameKey(it.key())) metadata.images.emplace(it.key(), rating);
        }
    }
    if (const Json* edits = optionalObject(root, "pendingEdits")) {
        for (auto it = edits->begin(); it != edits->end(); ++it) {
            PendingEdit edit = PendingEdit::fromJson(it.value());
            if (isAcceptableFileNameKey(it.key())) metadata.pendingEdits.emplace(it.key(), std::move(edit));
        }
    }
    if (const Json* batch = json::optionalMember(root, "batchInProgress"))
        metadata.batchInProgress = BatchState::fromJson(*batch);
    return metadata;
}

} // namespace zarid
