#pragma once
// Makes the module Zarid.Library (and the kit it builds on) usable by an engine.
class QQmlEngine;

namespace zarid::library {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Library is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::library
