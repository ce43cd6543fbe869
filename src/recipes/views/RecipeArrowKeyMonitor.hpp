#pragma once
// Steps the recipe detail's photos with the left and right arrow keys
// without taking keyboard focus: while the item is in a window it filters
// that window's key presses, and a plain Left or Right (auto-repeats
// included) emits leftPressed() / rightPressed() and is consumed. Events pass on unchanged
// while a text input has focus, while Shift, Ctrl, Alt or Meta is held (Caps
// Lock and keypad flags do not count), while `blocked` is set (a dialog,
// sheet or alert covers the page) or while the item is disabled. Only the
// window showing the page is watched.
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace zarid {

class RecipeArrowKeyMonitor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Set while something covers the page.
    Q_PROPERTY(bool blocked READ blocked WRITE setBlocked NOTIFY blockedChanged)
    // Whether a window's keys are watched now (tests).
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)

public:
    explicit RecipeArrowKeyMonitor(QQuickItem* parent = nullptr);
    ~RecipeArrowKeyMonitor() override;

    bool blocked() const { return blocked_; }
    void setBlocked(bool blocked);
    bool installed() const { return !watched_.isNull(); }

    // The decision for one key press in `window`: true when it steps (and
    // is consumed). Emits leftPressed() or rightPressed() then.
    bool handleKeyPress(QQuickWindow* window, const QKeyEvent& event);

signals:
    void leftPressed();
    void rightPressed();
    void blockedChanged();
    void installedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickWindow> watched_;
    bool blocked_ = false;
};

} // namespace zarid
