#pragma once
// Public storage addresses, composed as text from the backend's base address:
// camera-body illustrations and avatars.
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

namespace CameraBodyPath {

enum class Size { sm, lg };

std::string_view rawValue(Size size);
// Exact comparison: "sm" and "lg" only.
std::optional<Size> sizeFromRaw(std::string_view raw);

// A colour id is one folder name: not empty, no "/" or "\\", no "." or "..",
// no control characters. Colour ids come from other users' profiles.
bool isSafeColorID(std::string_view colorID);

// <base>/storage/v1/object/public/camera-bodies/<slug>/<colour>/<size>.png,
// the path percent-encoded; nothing without a slug or with an unsafe colour.
std::optional<std::string> url(std::string_view baseURL, const std::optional<std::string>& bodySlug,
                               std::string_view colorID, Size size);

} // namespace CameraBodyPath

// <base>/storage/v1/object/public/avatars/<percent-encoded object name>.
std::optional<std::string> avatarPublicURL(std::string_view baseURL, std::string_view objectName);

// Whether an avatar address read from a profile lies under the backend's
// public "avatars" path (the only avatar addresses Zarid fetches).
bool isAvatarPublicURL(std::string_view baseURL, std::string_view url);

// Whether an address lies under the backend's public storage paths (objects
// "/storage/v1/object/public/" or renditions "/storage/v1/render/image/public/")
// with an object path free of dot segments, backslashes and fragments: the
// only addresses the recipe photo cache downloads.
bool isPublicStorageURL(std::string_view baseURL, std::string_view url);

} // namespace zarid
