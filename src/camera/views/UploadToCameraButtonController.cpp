/*
 * Combines a recipe with the state of the camera link to decide whether an upload button is shown,
 * whether it is enabled and how it explains itself. The availability is not stored: it is worked
 * out anew on each read, and the texts are derived from the result. Changes of the recipe, the
 * store or the store's state all end in the one signal changed, which makes QML read again.
 * openDialog() hands the store and the recipe to an upload dialog, whose dismissed signal leads
 * back to closeDialog().
 */
#include "UploadToCameraButtonController.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

#include "CameraConnectionStoreSingleton.hpp"
#include "core/Log.hpp"

namespace zarid {

namespace {

std::string romanNumeral(XTransVersion v) {
    switch (v) {
    case XTransVersion::i: return "I";
    case XTransVersion::ii: return "II";
    case XTransVersion::iii: return "III";
    case XTransVersion::iv: return "IV";
    case XTransVersion::v: return "V";
    }
    return {};
}

} // namespace

UploadToCameraButtonController::UploadToCameraButtonController(QObject* parent) : QObject(parent) {}

// Deletes an open dialog while the members here still exist; QObject would delete its children
// only after they are gone. With no dialog the pointer is null and delete does nothing.
UploadToCameraButtonController::~UploadToCameraButtonController() { delete dialog_.data(); }

void UploadToCameraButtonController::componentComplete() {
    // QML has assigned its properties by now, so a connection given there wins over the engine's
    // store.
    if (!connection_) setConnection(camera::storeOf(qmlEngine(this)));
}

void UploadToCameraButtonController::setRecipe(const Recipe& recipe) {
    recipe_ = recipe;
    emit changed();
}

QVariantMap UploadToCameraButtonController::recipeMap() const {
    if (!recipe_) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(recipe_->toJson().dump())).object().toVariantMap();
}

void UploadToCameraButtonController::setRecipeMap(const QVariantMap& map) {
    if (map.isEmpty()) {
        recipe_.reset();
        emit changed();
        return;
    }
    try {
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
        setRecipe(Recipe::fromJson(nlohmann::json::parse(json.toStdString())));
    } catch (const std::exception& e) {
        log::error("UploadToCameraButton", std::string("Not a recipe: ") + e.what());
        // A map that cannot be read as a recipe leaves none, not the previous one, so the button
        // does not offer a stale upload.
        recipe_.reset();
        emit changed();
    }
}

void UploadToCameraButtonController::setConnection(CameraConnectionStore* store) {
    if (connection_ == store) return;
    if (stateConnection_) disconnect(stateConnection_);
    connection_ = store;
    if (store) {
        stateConnection_ = connect(store, &CameraConnectionStore::stateChanged, this, &UploadToCameraButtonController::changed);
    }
    emit changed();
}

bool UploadToCameraButtonController::shown() const { return recipe_ && !recipe_->ricoh; }

UploadToCameraButtonController::Availability UploadToCameraButtonController::availability() const {
    const auto state = connection_ ? connection_->state() : CameraConnectionStore::State::disconnected();
    return availability(state, recipe_ ? recipe_->minCompatLevel : 1);
}

UploadToCameraButtonController::Availability
UploadToCameraButtonController::availability(const CameraConnectionStore::State& state, std::int64_t minCompatLevel) {
    using K = Availability::Kind;
    using S = CameraConnectionStore::StateKind;
    switch (state.kind) {
    case S::connecting: return {K::connecting, {}};
    case S::disconnected: return {K::noCamera, {}};
    case S::wrongMode: return {K::wrongMode, state.text};
    case S::error: return {K::error, state.text};
    case S::ready: break;
    }
    if (!state.camera) return {K::noCamera, {}};
    const auto& camera = *state.camera;
    if (camera.brand != CameraBrand::fujifilm) return {K::notFujifilm, {}};
    // A camera with an unknown level passes. Level 4 against a minimum of 5 stops here, while 5
    // against 5 goes on. A minimum that maps to XTransVersion::v gives the text "X-Trans V", which
    // reasonText() shows as "Camera needs X-Trans V".
    if (camera.compatLevel && *camera.compatLevel < minCompatLevel) {
        const auto version = xTransVersionFromRaw(minCompatLevel);
        return {K::needsNewerBody, version ? "X-Trans " + romanNumeral(*version) : "newer body"};
    }
    return {K::available, camera.displayName};
}

std::string UploadToCameraButtonController::reasonText(const Availability& a) {
    using K = Availability::Kind;
    switch (a.kind) {
    case K::available: return {};
    case K::needsNewerBody: return "Camera needs " + a.text;
    case K::wrongMode: return "Camera needs setup";
    case K::error: return "Camera connection error";
    case K::noCamera: return "No camera connected";
    case K::connecting: return "Camera connecting\u2026";
    case K::notFujifilm: return "Not a Fujifilm camera";
    }
    return {};
}

std::string UploadToCameraButtonController::accessibilityText(const std::string& recipeName, const Availability& a) {
    if (a.kind == Availability::Kind::available) return "Upload " + recipeName + " to " + a.text;
    return "Upload " + recipeName + " to camera (unavailable)";
}

QString UploadToCameraButtonController::reasonText() const { return QString::fromStdString(reasonText(availability())); }

QString UploadToCameraButtonController::accessibilityText() const {
    return QString::fromStdString(accessibilityText(recipe_ ? recipe_->name : std::string(), availability()));
}

void UploadToCameraButtonController::openDialog() {
    // One dialog at a time. It works on its own copy of the recipe, so a later setRecipe() does
    // not reach it.
    if (dialog_ || !recipe_ || !connection_ || !available()) return;
    dialog_ = new UploadToCameraDialogViewModel(*connection_, *recipe_, dialogOptions_, this);
    connect(dialog_, &UploadToCameraDialogViewModel::dismissed, this, &UploadToCameraButtonController::closeDialog);
    emit dialogChanged();
}

void UploadToCameraButtonController::closeDialog() {
    // The call can come from within the dialog's own dismissed signal, so the dialog is deleted
    // later rather than on the spot.
    if (!dialog_) return;
    // A running upload keeps going on the camera's worker; its results have nowhere to go.
    dialog_->deleteLater();
    // Cleared now, since the dialog lives on until the event loop deletes it and openDialog()
    // refuses while this is set.
    dialog_ = nullptr;
    emit dialogChanged();
}

} // namespace zarid
