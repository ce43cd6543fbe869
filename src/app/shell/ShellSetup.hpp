#pragma once
// Registers the module Zarid.Shell's own C++ types (menu bar, help window,
// shortcut overlay, software update). The application's app::setUpEngine
// sets up every module, in layer order.
class QQmlEngine;

namespace zarid::app {

void setUpShellEngine(QQmlEngine& engine);

} // namespace zarid::app
