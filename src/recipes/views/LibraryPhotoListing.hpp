#pragma once
// The library photo picker's listing of one folder: its direct, regular,
// non-hidden files whose lower-cased extension is allowed, in the file
// browser's order, each with its display aspect ratio. Qt-free; runs on a
// worker. Looks at `cancelled` before the first file and every 50 files
// after; a cancelled listing is empty.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "library/PhotoItem.hpp"

namespace zarid::LibraryPhotoPicking {

std::vector<PhotoItem> listFolderPhotos(const std::filesystem::path& folder,
                                        const std::set<std::string, std::less<>>& allowedExtensions,
                                        const std::function<bool()>& cancelled = {});

} // namespace zarid::LibraryPhotoPicking
