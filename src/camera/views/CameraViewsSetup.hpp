#pragma once
// Registers the module Zarid.Camera's own C++ types and gives an engine
// `store` as its singleton CameraConnectionStore. The application's
// app::setUpEngine sets up every module, in layer order.
class QQmlEngine;

namespace zarid {
class CameraConnectionStore;
}

namespace zarid::camera {

// Call once per engine, before any QML that imports Zarid.Camera is loaded.
// The store must outlive the engine.
void setUpEngine(QQmlEngine& engine, CameraConnectionStore* store);

// At launch: creates the application's one store over the USB device
// browser (owned by the application object).
CameraConnectionStore* startCameraLink();

} // namespace zarid::camera
