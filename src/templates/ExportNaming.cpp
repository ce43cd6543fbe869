/*
 * Derives export file names and the dialog's starting folder from the open document's path. It
 * works on the path text alone and never looks at the disk.
 */
#include "templates/ExportNaming.hpp"

#include <algorithm>
#include <cctype>

namespace zarid::ExportNaming {

std::string baseName(const std::optional<std::filesystem::path>& documentFile) {
    if (!documentFile || documentFile->filename().empty()) return "Untitled";
    // Only the last extension is dropped, so "a.b.raf" gives "a.b".
    return documentFile->stem().string();
}

std::string templateFileName(const std::optional<std::filesystem::path>& documentFile, TemplateSize size,
                             TemplateID id, const std::optional<std::string>& cameraColor) {
    std::string name = baseName(documentFile) + "_" + std::string(rawValue(size)) + "_" + std::string(rawValue(id));
    if (cameraColor) name += "_" + *cameraColor;
    return name + ".jpg";
}

std::string borderFileName(const std::optional<std::filesystem::path>& documentFile) {
    return baseName(documentFile) + "_border.jpg";
}

std::filesystem::path withJpegExtension(const std::filesystem::path& chosen) {
    std::string ext = chosen.extension().string();
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg") return chosen;
    std::filesystem::path out = chosen;
    // Appends instead of replacing the extension, so "photo.v2" becomes "photo.v2.jpg" and keeps
    // its full name.
    out += ".jpg";
    return out;
}

std::optional<std::filesystem::path> startFolder(const std::optional<std::filesystem::path>& documentFile,
                                                 const std::optional<std::filesystem::path>& picturesFolder) {
    // A bare file name has no parent path and falls back to the pictures folder.
    if (documentFile && documentFile->has_parent_path()) return documentFile->parent_path();
    return picturesFolder;
}

} // namespace zarid::ExportNaming
