#pragma once
// Makes the module Zarid.Templates (and the kit it builds on) usable by an engine.
class QQmlEngine;

namespace zarid::templates {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Templates is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::templates
