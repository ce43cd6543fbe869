#pragma once
// Makes the module Zarid.Editor (and the kit it builds on) usable by an engine.
class QQmlEngine;

namespace zarid::editor {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Editor is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::editor
