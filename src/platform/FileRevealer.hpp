#pragma once
// Shows files or folders selected in the desktop's file manager: through the
// freedesktop file-manager interface on the session bus (the URIs travel as
// a D-Bus argument, no shell is involved), else by opening the first item's
// folder.
#include <filesystem>
#include <vector>

namespace zarid::platform {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::vector<std::filesystem::path>& items) = 0;
};

class DesktopFileRevealer final : public FileRevealer {
public:
    void reveal(const std::vector<std::filesystem::path>& items) override;
};

} // namespace zarid::platform
