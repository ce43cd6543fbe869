#pragma once
// Registers the module Zarid.MainWindow's own C++ types (once per process).
// The application's app::setUpEngine sets up every module, in layer order.
class QQmlEngine;

namespace zarid::mainwindow {

void setUpEngine(QQmlEngine& engine);

} // namespace zarid::mainwindow
