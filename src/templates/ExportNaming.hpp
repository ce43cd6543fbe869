#pragma once
// The names and folder the save dialog of an export starts with.
#include <filesystem>
#include <optional>
#include <string>

#include "templates/TemplateID.hpp"
#include "templates/TemplateSize.hpp"

namespace zarid::ExportNaming {

// The open photo's name without its extension, or "Untitled" without a file.
std::string baseName(const std::optional<std::filesystem::path>& documentFile);
// "DSCF0001_story_layout3.jpg", "DSCF0001_post_layout12_black.jpg".
std::string templateFileName(const std::optional<std::filesystem::path>& documentFile, TemplateSize size,
                             TemplateID id, const std::optional<std::string>& cameraColor);
// "DSCF0001_border.jpg".
std::string borderFileName(const std::optional<std::filesystem::path>& documentFile);
// The chosen path with ".jpg" added unless it ends in ".jpg" or ".jpeg" (any case).
std::filesystem::path withJpegExtension(const std::filesystem::path& chosen);
// The open photo's folder, else the pictures folder when given, else nothing.
std::optional<std::filesystem::path> startFolder(const std::optional<std::filesystem::path>& documentFile,
                                                 const std::optional<std::filesystem::path>& picturesFolder);

} // namespace zarid::ExportNaming
