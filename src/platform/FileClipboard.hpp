#pragma once
// Files on the desktop clipboard, as file managers exchange them: written as
// "text/uri-list" and "x-special/gnome-copied-files" ("copy" and the URIs),
// read back as the local files of the clipboard's URLs (other URLs are
// skipped). Main thread.
#include <filesystem>
#include <vector>

namespace zarid::platform {

class FileClipboard {
public:
    virtual ~FileClipboard() = default;
    // Replaces the clipboard's content with these files, in order.
    virtual void writeFiles(const std::vector<std::filesystem::path>& files) = 0;
    // The local files named on the clipboard, in order; empty when it holds
    // no URLs, or anything that is not a URL list.
    virtual std::vector<std::filesystem::path> readFiles() const = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
class SystemFileClipboard final : public FileClipboard {
public:
    void writeFiles(const std::vector<std::filesystem::path>& files) override;
    std::vector<std::filesystem::path> readFiles() const override;
};

// In memory, for tests.
class MemoryFileClipboard final : public FileClipboard {
public:
    void writeFiles(const std::vector<std::filesystem::path>& files) override { files_ = files; }
    std::vector<std::filesystem::path> readFiles() const override { return files_; }

private:
    std::vector<std::filesystem::path> files_;
};

} // namespace zarid::platform
