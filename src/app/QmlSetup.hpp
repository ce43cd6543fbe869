#pragma once
// The application's one QML registration: every module's types, the import
// path, the fonts and the image providers, set up once per engine in layer
// order (Zarid.Ui first, Zarid.Shell last). No module sets up another.
class QQmlEngine;

namespace zarid {
class CameraConnectionStore;
}

namespace zarid::app {

// Call once per engine, after the QGuiApplication exists and before any QML
// is loaded. `cameras` is the engine's CameraConnectionStore and must
// outlive it.
void setUpEngine(QQmlEngine& engine, CameraConnectionStore* cameras);

} // namespace zarid::app
