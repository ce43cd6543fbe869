#include "mainwindow/CropPreferences.hpp"

#include <QSettings>

#include "editor/services/EditorSession.hpp"

namespace zarid {

namespace {

bool readBool(const QSettings& s, const QString& key, bool fallback) {
    const QVariant v = s.value(key);
    if (!v.isValid()) return fallback;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

} // namespace

CropPreferences::CropPreferences(EditorSession& session, QSettings& settings, QObject* parent)
    : QObject(parent), session_(session), settings_(settings) {
    lastAspectLocked_ = session_.editState().crop.aspectLocked;
    lastGridType_ = session_.editState().gridType;
    connect(&session_, &EditorSession::editStateChanged, this, &CropPreferences::editStateChanged);
    EditState state = session_.editState();
    state.crop.aspectLocked = readBool(settings_, QStringLiteral("aspectLocked"), true);
    if (const auto grid = gridTypeFromDisplayName(settings_.value(QStringLiteral("cropGridType")).toString().toStdString()))
        state.gridType = *grid;
    session_.setEditState(state);
}

void CropPreferences::editStateChanged() {
    const EditState& state = session_.editState();
    if (state.crop.aspectLocked != lastAspectLocked_) {
        lastAspectLocked_ = state.crop.aspectLocked;
        settings_.setValue(QStringLiteral("aspectLocked"), lastAspectLocked_);
    }
    if (state.gridType != lastGridType_) {
        lastGridType_ = state.gridType;
        settings_.setValue(QStringLiteral("cropGridType"), QString::fromStdString(gridTypeDisplayName(lastGridType_)));
    }
}

} // namespace zarid
