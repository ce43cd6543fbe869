#pragma once
// The application's one CameraConnectionStore as the QML singleton
// `CameraConnectionStore` of Zarid.Camera: the engine hands out the store it
// was set up with and never owns it.
#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include "camera/services/CameraConnectionStore.hpp"

namespace zarid::camera {

// The engine property that carries the store (set by setUpEngine).
inline constexpr const char* kStorePropertyName = "zaridCameraConnectionStore";

inline CameraConnectionStore* storeOf(const QQmlEngine* engine) {
    return engine ? qobject_cast<CameraConnectionStore*>(engine->property(kStorePropertyName).value<QObject*>()) : nullptr;
}

struct CameraConnectionStoreSingleton {
    Q_GADGET
    QML_FOREIGN(zarid::CameraConnectionStore)
    QML_NAMED_ELEMENT(CameraConnectionStore)
    QML_SINGLETON
public:
    static CameraConnectionStore* create(QQmlEngine* engine, QJSEngine*) {
        CameraConnectionStore* store = storeOf(engine);
        if (store) QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
        return store;
    }
};

} // namespace zarid::camera
