#pragma once
// Registers the module Zarid.Account's own C++ types (once per process). The
// application's app::setUpEngine sets up every module, in layer order.
class QQmlEngine;

namespace zarid::account {

// Called by app::setUpEngine (and by tests, after the modules it builds on)
// before any QML that imports Zarid.Account is loaded.
void setUpEngine(QQmlEngine& engine);

} // namespace zarid::account
