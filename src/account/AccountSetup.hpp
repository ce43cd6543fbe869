#pragma once
// Makes the module Zarid.Account (and the kit it builds on) usable by an engine.
class QQmlEngine;

namespace zarid::account {

// Call once per engine, after the QGuiApplication exists and before any QML
// that imports Zarid.Account is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::account
