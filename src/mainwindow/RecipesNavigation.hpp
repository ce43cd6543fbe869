#pragma once
// The recipes mode's navigation as the toolbar and the mode column see it:
// how deep the browser's path is while the mode shows (the toolbar's back
// button), the comparison view, and the identity of the recipes view, which
// is rebuilt from its root whenever it is renewed. GUI thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "recipes/views/RecipesModeState.hpp"

namespace zarid {

class RecipesNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(int navDepth READ navDepth NOTIFY changed)
    Q_PROPERTY(bool showCompare READ showCompare WRITE setShowCompare NOTIFY changed)
    Q_PROPERTY(QString viewID READ viewID NOTIFY changed)

public:
    explicit RecipesNavigation(RecipesModeState& mode, QObject* parent = nullptr);

    // The depth counts only while the recipes mode shows.
    void setModeShown(bool shown);
    int navDepth() const { return modeShown_ ? mode_.backCount() : 0; }
    bool showCompare() const { return mode_.showCompareView(); }
    void setShowCompare(bool on) { mode_.setShowCompareView(on); }
    QString viewID() const { return viewID_; }
    // A new identity: the recipes view starts over.
    void renew();
    Q_INVOKABLE void pop() { mode_.back(); }

signals:
    void changed();

private:
    RecipesModeState& mode_;
    QString viewID_;
    bool modeShown_ = false;
};

} // namespace zarid
