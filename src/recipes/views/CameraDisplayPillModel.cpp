/*
 * Derives each text from the catalogue entry of modelID_ on every read. Only the id is stored, so
 * the single modelIDChanged signal is enough to refresh all properties.
 */
#include "recipes/views/CameraDisplayPillModel.hpp"

#include "bodies/CameraModel.hpp"
#include "recipes/views/CameraTexts.hpp"

namespace zarid {

namespace {

// Null for an id the catalogue does not know; each caller checks this before using the entry.
const CameraModel* find(const QString& id) { return CameraModel::find(id.toStdString()); }

} // namespace

CameraDisplayPillModel::CameraDisplayPillModel(QObject* parent) : QObject(parent) {}

void CameraDisplayPillModel::setModelID(const QString& id) {
    if (id == modelID_) return;
    modelID_ = id;
    emit modelIDChanged();
}

bool CameraDisplayPillModel::known() const { return find(modelID_) != nullptr; }

QString CameraDisplayPillModel::pillText() const {
    const CameraModel* model = find(modelID_);
    if (!model) return {};
    // A brand text of "fujifilm" and the name "X100V" give "FUJIFILM", a line break and "X100V".
    return brandRawText(model->brand).toUpper() + QLatin1Char('\n') + QString::fromStdString(model->name);
}

QString CameraDisplayPillModel::spokenName() const {
    const CameraModel* model = find(modelID_);
    return model ? cameraRowName(*model) : QString();
}

QString CameraDisplayPillModel::removeLabel() const {
    const CameraModel* model = find(modelID_);
    return model ? QStringLiteral("Remove ") + cameraRowName(*model) + QStringLiteral(" workspace") : QString();
}

QString CameraDisplayPillModel::bodySlug() const {
    const CameraModel* model = find(modelID_);
    // A known body may still have no slug. The empty string then gives CameraBodyPictureModel no
    // address, so it shows its fallback.
    return model && model->bodySlug ? QString::fromStdString(*model->bodySlug) : QString();
}

} // namespace zarid
