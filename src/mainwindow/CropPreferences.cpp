/*
 * Carries two crop settings between QSettings and the session's edit state: the constructor
 * applies the stored values once, then each editStateChanged signal is compared with the last seen
 * values.
 */
#include "mainwindow/CropPreferences.hpp"

#include <QSettings>

#include "editor/services/EditorSession.hpp"
#include "ui/SettingsValues.hpp"

namespace zarid {

CropPreferences::CropPreferences(EditorSession& session, QSettings& settings, QObject* parent)
    : QObject(parent), session_(session), settings_(settings) {
    lastAspectLocked_ = session_.editState().crop.aspectLocked;
    lastGridType_ = session_.editState().gridType;
    // Connected before setEditState() below, so a change signalled there also updates the last
    // seen values. Otherwise, with an unlocked session and a stored lock, a later unlock would
    // equal the stale false and go unsaved.
    connect(&session_, &EditorSession::editStateChanged, this, &CropPreferences::editStateChanged);
    EditState state = session_.editState();
    state.crop.aspectLocked = readSettingBool(settings_, QStringLiteral("aspectLocked"), true);
    if (const auto grid = gridTypeFromDisplayName(settings_.value(QStringLiteral("cropGridType")).toString().toStdString()))
        state.gridType = *grid;
    session_.setEditState(state);
}

// Edits that touch neither field write nothing to the settings.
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
