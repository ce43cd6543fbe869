#pragma once
// Makes the module Zarid.Recipes (and the kit it builds on) usable by an engine.
class QQmlEngine;

namespace zarid::recipes {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Recipes is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::recipes
