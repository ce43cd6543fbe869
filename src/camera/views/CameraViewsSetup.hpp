#pragma once
// Makes the module Zarid.Camera (and the kit it builds on) usable by an
// engine, with `store` as its singleton CameraConnectionStore.
class QQmlEngine;

namespace zarid {
class CameraConnectionStore;
}

namespace zarid::camera {

// Call once per engine, before any QML that imports Zarid.Camera is loaded.
// The store must outlive the engine.
void setUpEngine(QQmlEngine& engine, CameraConnectionStore* store);

// At launch: creates the application's one store over the USB device
// browser (owned by the application object) and sets up the engine with it.
CameraConnectionStore* startCameraLink(QQmlEngine& engine);

} // namespace zarid::camera
