// The editor session's inspector panels: the persisted active panel, the
// footer's Reset, and the Light, Effects and Heal panels' reads and writes.
// Sliders write without snapshots (their gesture's start records one; the
// panels' name resets record one and then glide the value); Reset, the
// curve's reset and the Heal buttons record exactly one snapshot per press.
#include "EditorSession.hpp"

#include "editor/EffectAndHealRows.hpp"
#include "editor/InspectorLogic.hpp"
#include "editor/LightSliderRows.hpp"

#include <QPointF>
#include <algorithm>
#include <cmath>

namespace zarid {

namespace {
const QString kActivePanelKey = QStringLiteral("activeInspectorPanel");
}

// A null pointer turns persistence off and leaves the active panel as it is. With settings, a
// missing key reads as an empty string, and fromStoredValue picks the panel for it.
void EditorSession::setSettings(QSettings* settings) {
    settings_ = settings;
    if (!settings_) return;
    setActivePanel(InspectorPanels::fromStoredValue(settings_->value(kActivePanelKey).toString().toStdString()));
}

void EditorSession::persistActivePanel() {
    if (!settings_) return;
    const std::string_view raw = InspectorPanels::rawValue(activePanel_);
    // The size is passed along because a string_view need not end in a null character.
    settings_->setValue(kActivePanelKey, QString::fromUtf8(raw.data(), qsizetype(raw.size())));
}

void EditorSession::updatePanelHasChanges() {
    // The last answer is cached so the signal goes out only when it flips, not on each call.
    const bool has = activePanelHasChanges();
    if (has == lastPanelHasChanges_) return;
    lastPanelHasChanges_ = has;
    emit activePanelHasChangesChanged();
}

bool EditorSession::activePanelHasChanges() const { return InspectorLogic::hasChanges(activePanel_, editState_); }

bool EditorSession::editWith(bool undoable, const std::function<bool(EditState&)>& change) {
    // A running glide is finished first, so the change builds on the reset's final values and no
    // later frame overwrites it.
    landReset();
    EditState next = editState_;
    // The change works on a copy: when it returns false, nothing is written and no snapshot is
    // recorded.
    if (!change(next)) return false;
    // Recorded while editState_ still holds the values from before the change.
    if (undoable) recordUndoSnapshot();
    setEditState(next);
    return true;
}

void EditorSession::setResetSpring(int durationMs, const QEasingCurve& easing) {
    // A negative duration becomes 0, which glideTo takes as a jump without animation.
    resetAnimation_.setDuration(std::max(durationMs, 0));
    resetAnimation_.setEasingCurve(easing);
}

void EditorSession::glideTo(const EditState& target) {
    // Both animations stop before the state is written, so neither can write over the target
    // afterwards.
    straightenAnimation_.stop();
    resetAnimation_.stop();
    if (reduceMotion_ || resetAnimation_.duration() == 0 || target == editState_) {
        setEditState(target);
        return;
    }
    // Both ends are stored before the start, since a Qt animation can deliver its first value from
    // inside start().
    resetFrom_ = editState_;
    resetTarget_ = target;
    resetAnimation_.start();
}

void EditorSession::stopAnimations() {
    straightenAnimation_.stop();
    resetAnimation_.stop();
    emit animationsStopped();
}

void EditorSession::landReset() {
    if (!isResetGliding()) return;
    resetAnimation_.stop();
    // The flag is up for this one write, marking it as the glide's own rather than a new edit.
    animationWriting_ = true;
    setEditState(resetTarget_);
    animationWriting_ = false;
}

bool EditorSession::resetActivePanel() {
    // A second press during the glide is judged against the finished reset, not a half-way value,
    // so it finds nothing left to reset and records no second snapshot.
    landReset();
    if (!activePanelHasChanges()) return false;
    EditState next = editState_;
    if (!InspectorLogic::reset(activePanel_, next)) return false;
    // Taken before the glide starts, so one undo returns to the values before the press and not to
    // a frame in between.
    recordUndoSnapshot();
    glideTo(next);
    return true;
}

QVariantMap EditorSession::lightValues() const {
    QVariantMap values;
    for (const LightSliderRow& row : kLightSliderRows)
        values.insert(QString::fromUtf8(row.name.data(), qsizetype(row.name.size())), editState_.levels.*row.member);
    return values;
}

void EditorSession::setLightValue(const QString& name, double value) {
    const auto row = lightSliderRow(name.toStdString());
    // An unknown name, NaN or infinity is ignored; no range is enforced here.
    if (!row || !std::isfinite(value)) return;
    editWith(false, [&](EditState& e) {
        e.levels.*row->member = value;
        return true;
    });
}

QVariantList EditorSession::manualCurve() const {
    QVariantList points;
    for (const Point& p : editState_.levels.manualCurve) points.append(QPointF(p.x, p.y));
    return points;
}

void EditorSession::setManualCurve(const QVariantList& points) {
    std::vector<Point> curve;
    curve.reserve(size_t(points.size()));
    for (const QVariant& v : points) {
        const QPointF p = v.toPointF();
        // One non-finite coordinate rejects the whole list, so the curve is replaced completely or
        // not at all.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
        curve.push_back({p.x(), p.y()});
    }
    editWith(false, [&](EditState& e) {
        // Moving out of the captured list is fine because editWith calls the change at most once.
        e.levels.manualCurve = std::move(curve);
        return true;
    });
}

bool EditorSession::resetToneCurve() {
    landReset();
    if (!editState_.levels.isCurveModified()) return false;
    EditState next = editState_;
    // Only the curve goes back; the other levels keep their values.
    next.levels.manualCurve = LevelsState::identityCurve();
    recordUndoSnapshot();
    glideTo(next);
    return true;
}

QVariantMap EditorSession::effectValues() const {
    QVariantMap values;
    auto add = [&](const EffectSetting& s) {
        values.insert(QString::fromUtf8(s.key.data(), qsizetype(s.key.size())), editState_.effectsState.*s.member);
    };
    // Main and sub settings share one flat map, so their keys must differ from each other.
    for (const EffectRow& row : kEffectRows) {
        add(row.main);
        for (const EffectSetting& sub : row.subSettings) add(sub);
    }
    return values;
}

void EditorSession::setEffectValue(const QString& key, double value) {
    const auto setting = effectSetting(key.toStdString());
    if (!setting || !std::isfinite(value)) return;
    editWith(false, [&](EditState& e) {
        e.effectsState.*setting->member = value;
        return true;
    });
}

void EditorSession::setHealBrushRadius(double radius) {
    if (!std::isfinite(radius)) return;
    editWith(false, [&](EditState& e) {
        e.healBrushRadius = radius;
        return true;
    });
}

void EditorSession::setHealOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    editWith(false, [&](EditState& e) {
        e.healOpacity = opacity;
        return true;
    });
}

// The zarid:: prefix is needed: inside the member, the bare name would find the member itself.
// With nothing to undo, a false from the helper means no snapshot.
bool EditorSession::undoLastHealStroke() { return editWith(true, [](EditState& e) { return zarid::undoLastHealStroke(e); }); }

bool EditorSession::clearHealSpots() { return editWith(true, [](EditState& e) { return zarid::clearHealSpots(e); }); }

} // namespace zarid
