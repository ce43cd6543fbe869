#pragma once
// A photo's flag, stored in the folder sidecar as "pick" or "reject".
#include <optional>
#include <string_view>

namespace zarid {

enum class ImageFlag { pick, reject };

inline const char* imageFlagText(ImageFlag flag) { return flag == ImageFlag::pick ? "pick" : "reject"; }

inline std::optional<ImageFlag> imageFlagFromText(std::string_view text) {
    if (text == "pick") return ImageFlag::pick;
    if (text == "reject") return ImageFlag::reject;
    return std::nullopt;
}

} // namespace zarid
