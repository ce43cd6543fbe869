#pragma once
// Texts the camera views build from a brand or a catalogue body.
#include <QString>

#include "bodies/CameraModel.hpp"

namespace zarid {

// "fujifilm" / "ricoh".
inline QString brandRawText(CameraBrand brand) {
    const auto raw = rawValue(brand);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

// "Fujifilm" / "Ricoh".
inline QString brandDisplayName(CameraBrand brand) {
    QString text = brandRawText(brand);
    text[0] = text[0].toUpper();
    return text;
}

// "FUJIFILM X100V": the popover's row, the pill's spoken name, the multi-picker's row label.
inline QString cameraRowName(const CameraModel& model) {
    return brandRawText(model.brand).toUpper() + QLatin1Char(' ') + QString::fromStdString(model.name);
}

} // namespace zarid
