#pragma once
// Makes the module Zarid.MainWindow (and the modules it builds on) known to
// a QML engine.
class QQmlEngine;

namespace zarid::mainwindow {

void setUpEngine(QQmlEngine& engine);

} // namespace zarid::mainwindow
