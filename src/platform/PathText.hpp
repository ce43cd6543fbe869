#pragma once
// Conversions between std::filesystem paths and the QStrings that QML and
// Qt's file classes take, as UTF-8 text on both sides.
#include <QString>

#include <filesystem>

namespace zarid {

inline QString pathToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
inline std::filesystem::path qStringToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

} // namespace zarid
