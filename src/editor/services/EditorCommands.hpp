#pragma once
// The editor's application-wide commands that more than one control posts:
// the Rotate 90° menu items (Ctrl+R, Ctrl+Shift+R) and the crop panel's
// rotate buttons emit them, and only the editor session performs the turn
// (recording its one undo snapshot). With nothing connected, emitting does
// nothing. GUI thread.
#include <QObject>

namespace zarid {

class EditorCommands : public QObject {
    Q_OBJECT

public:
    explicit EditorCommands(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void rotate90CW();
    void rotate90CCW();
};

} // namespace zarid
