#pragma once
// The crop's aspect lock and grid, remembered for the next launch in
// QSettings under "aspectLocked" and "cropGridType" (a stored value that
// cannot be read reads as the default: locked, the session's grid): put in
// the session's edit when the window appears, written back as they change.
// GUI thread only.
#include <QObject>

#include "edit/GridType.hpp"

class QSettings;

namespace zarid {

class EditorSession;

class CropPreferences : public QObject {
    Q_OBJECT

public:
    CropPreferences(EditorSession& session, QSettings& settings, QObject* parent = nullptr);

private:
    void editStateChanged();

    EditorSession& session_;
    QSettings& settings_;
    bool lastAspectLocked_ = true;
    GridType lastGridType_ = GridType::thirds;
};

} // namespace zarid
