/*
 * Converts a folder's ratings, pending edits and running batch to and from the JSON text of its
 * sidecar. Encoding writes the outer object by hand and leaves each value to the codec; decoding
 * parses the whole text, then checks it member by member. A value of the wrong shape fails the
 * whole decode with an exception, while an entry under an unacceptable file name is left out. The
 * isStorable checks let a caller find out beforehand whether an edit or batch can be written.
 */
#include "library/DirectoryMetadata.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarid {

namespace {

using json::Json;

// Searches arrays and objects to any depth, since JSON has no number for NaN or infinity.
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
    // An unset flag is left out rather than written as null; the rating is written even when it is
    // 0.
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
        // An unknown flag text is an error, not a missing flag, so it cannot be silently lost when
        // the sidecar is next written.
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

// A key must be one plain path component: "a/b.jpg" and ".." are refused, so a name joined to the
// folder's path does not lead out of it.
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

std::string encodePendingEdit(const PendingEdit& edit) { return json::write(edit.toJson()); }

std::string encodeDirectoryMetadata(const DirectoryMetadata& metadata) {
    std::string out;
    std::string text;
    encodeDirectoryMetadata(out, metadata.version, metadata.images, false, metadata.pendingEdits,
                            metadata.batchInProgress,
                            [&text](const std::string&, const PendingEdit& edit) -> const std::string& {
                                text = encodePendingEdit(edit);
                                return text;
                            });
    return out;
}

// Written by hand rather than through one JSON tree of the whole folder: the
// members in the order the codec sorts them ("batchInProgress", "images",
// "pendingEdits", "version"), the entries of each map by file name in byte
// order, every value through the codec itself, so the bytes are the ones a
// tree of the whole would give.
void encodeDirectoryMetadata(std::string& out, std::int64_t version, const RatingMap& images, bool skipEmptyRatings,
                             const PendingEditMap& pendingEdits, const std::optional<BatchState>& batch,
                             const PendingEditText& editText) {
    // The entries by file name in byte order, which is the codec's order.
    const auto sorted = [](const auto& map, auto keep) {
        using Entry = std::pair<const std::string*, const typename std::decay_t<decltype(map)>::mapped_type*>;
        // Holds pointers into the map, so no name or value is copied for the sort. The map must
        // stay unchanged until the encoding ends, also while editText runs.
        std::vector<Entry> entries;
        entries.reserve(map.size());
        for (const auto& [name, value] : map)
            if (keep(value)) entries.emplace_back(&name, &value);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return *a.first < *b.first; });
        return entries;
    };
    // Skipping empty ratings here has the effect of pruneEmptyRatings() without building a second
    // map.
    const auto ratings =
        sorted(images, [skipEmptyRatings](const ImageRating& r) { return !skipEmptyRatings || !r.isEmpty(); });
    const auto edits = sorted(pendingEdits, [](const PendingEdit&) { return true; });

    // Earlier content goes, though a caller that passes the same string again can reuse its
    // capacity.
    out.clear();
    out += '{';
    if (batch) {
        out += "\"batchInProgress\":";
        out += json::write(batch->toJson());
        // The comma needs no condition, because "images" is written even when empty. With no
        // batch, ratings or edits and version 1 the result is
        // {"images":{},"pendingEdits":{},"version":1}.
        out += ',';
    }
    out += "\"images\":{";
    for (std::size_t i = 0; i < ratings.size(); ++i) {
        if (i > 0) out += ',';
        // The name goes through the codec as a JSON string, which adds the quotes and escapes.
        out += json::write(Json(*ratings[i].first));
        out += ':';
        out += json::write(encodeRating(*ratings[i].second));
    }
    out += "},\"pendingEdits\":{";
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i > 0) out += ',';
        out += json::write(Json(*edits[i].first));
        out += ':';
        // Inserted as it comes, so the callback must return one complete JSON value. The text is
        // copied at once, so the reference need only last until the next call.
        out += editText(*edits[i].first, *edits[i].second);
    }
    out += "},\"version\":";
    out += json::write(Json(version));
    out += '}';
}

DirectoryMetadata decodeDirectoryMetadata(std::string_view bytes) {
    const Json root = json::parse(bytes);
    if (!root.is_object()) throw json::DecodeError("Expected a sidecar object");
    DirectoryMetadata metadata;
    // A sidecar without a version counts as version 1.
    metadata.version = json::optionalInt(root, "version").value_or(1);
    if (const Json* images = optionalObject(root, "images")) {
        for (auto it = images->begin(); it != images->end(); ++it) {
            // Decoded before the name is checked, so a malformed rating fails the decode even
            // under a name that would be dropped.
            ImageRating rating = decodeRating(it.value());
            if (isAcceptableFileNameKey(it.key())) metadata.images.emplace(it.key(), rating);
        }
    }
    if (const Json* edits = optionalObject(root, "pendingEdits")) {
        for (auto it = edits->begin(); it != edits->end(); ++it) {
            // The same order as for ratings: a bad edit throws whatever its name.
            PendingEdit edit = PendingEdit::fromJson(it.value());
            if (isAcceptableFileNameKey(it.key())) metadata.pendingEdits.emplace(it.key(), std::move(edit));
        }
    }
    // No object check here, unlike the two maps: BatchState::fromJson receives the member whatever
    // its type.
    if (const Json* batch = json::optionalMember(root, "batchInProgress"))
        metadata.batchInProgress = BatchState::fromJson(*batch);
    return metadata;
}

} // namespace zarid
