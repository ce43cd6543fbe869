#pragma once
// The editor's held keys, over the held-key filter it attaches to the window
// while the editor canvas shows: Space held (or the hand toggled) makes the
// hand tool active; the original shows while its keys are held. The filter
// stays out while the window's gate is closed. GUI thread only.
#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zarid {

class EditorSession;

namespace mainwindow {
class HeldKeyFilter;
}

class EditorHeldKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool isSpaceHeld READ isSpaceHeld NOTIFY changed)
    Q_PROPERTY(bool isHandToggled READ isHandToggled WRITE setHandToggled NOTIFY changed)

public:
    // gate: true while a modal layer holds the keys.
    EditorHeldKeys(EditorSession& session, std::function<bool()> gate, QObject* parent = nullptr);
    ~EditorHeldKeys() override;

    Q_INVOKABLE void attach(QQuickWindow* window);
    Q_INVOKABLE void detach();
    mainwindow::HeldKeyFilter* filter() const { return filter_.get(); }
    bool isSpaceHeld() const { return isSpaceHeld_; }
    void setSpaceHeld(bool held);
    bool isHandToggled() const { return isHandToggled_; }
    void setHandToggled(bool on);

signals:
    void changed();

private:
    EditorSession& session_;
    std::unique_ptr<mainwindow::HeldKeyFilter> filter_;
    bool isSpaceHeld_ = false;
    bool isHandToggled_ = false;
};

} // namespace zarid
