#pragma once
// Makes the module Zarid.Shell (menu bar, help window, shortcut overlay,
// software update) and the kit it builds on usable by an engine.
class QQmlEngine;

namespace zarid::app {

void setUpShellEngine(QQmlEngine& engine);

} // namespace zarid::app
