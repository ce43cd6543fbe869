#pragma once
// The keys that act while held, over the editor canvas: Space for the pan
// tool, backslash or M for the photo without its edits. An application-wide
// event filter sees the keys before any item of the main window does; it
// matches the physical key (XKB keycodes 65 Space, 51 backslash, 58 M) and,
// where the platform gives none (offscreen), the key itself. A key it acts
// on is swallowed, auto-repeats too. It leaves the keys to a focused text
// field or text view, to the window's dialogs and sheets (the gate), and to
// any other window. Detaching writes false into both flags.
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QQuickWindow;

namespace zarid::mainwindow {

class HeldKeyFilter : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kSpaceScanCode = 65;
    static constexpr quint32 kBackslashScanCode = 51;
    static constexpr quint32 kMScanCode = 58;

    HeldKeyFilter();
    ~HeldKeyFilter() override;

    // True while the window's gate holds (a dialog, sheet or the overlay is up).
    void setGate(std::function<bool()> gate) { gate_ = std::move(gate); }
    void setOnSpaceHeld(std::function<void(bool)> f) { onSpaceHeld_ = std::move(f); }
    void setOnShowOriginal(std::function<void(bool)> f) { onShowOriginal_ = std::move(f); }

    // Installs the filter for `window` (once); a second attach to another
    // window moves it there.
    void attach(QQuickWindow* window);
    void detach();
    bool isAttached() const { return attached_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class HeldKey { none, space, backslash, m };
    static HeldKey keyOf(const QKeyEvent& event);
    bool textEditing() const;
    void setOriginal();

    QPointer<QQuickWindow> window_;
    bool attached_ = false;
    bool backslashHeld_ = false;
    bool mHeld_ = false;
    bool spaceTaken_ = false; // the window took the Space press (the hand tool holds)
    std::function<bool()> gate_;
    std::function<void(bool)> onSpaceHeld_;
    std::function<void(bool)> onShowOriginal_;
};

} // namespace zarid::mainwindow
