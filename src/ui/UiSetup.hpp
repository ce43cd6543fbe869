#pragma once
// Makes the module Zarid.Ui usable by an engine: registers the shipped fonts
// with QFontDatabase (once per process), the module's types and the
// slider's accessible interface (once too), its import path and the
// tinted-icon image provider.
#include <QStringList>

class QQmlEngine;

namespace zarid::ui {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Ui is loaded.
void setUpEngine(QQmlEngine& engine);

// Registers "Inter-Regular", "Inter-SemiBold" and "JetBrainsMono-Regular"
// from the application's resources; returns the families added (empty when
// they were registered before or are missing from the build).
QStringList registerFonts();

} // namespace zarid::ui
