/*
 * Derives everything the apply bar shows from two inputs: the runner's phase and progress, and the
 * pending count. state() combines them, with a running batch winning over the count, and the texts
 * and button properties follow from it on each read. Nothing derived is stored, so a change of
 * either input only has to emit displayChanged.
 */
#include "ApplyBarViewModel.hpp"

#include <cmath>
#include <numbers>

#include "apply/BatchApplyRunner.hpp"
#include "platform/ReduceMotion.hpp"

namespace zarid {

ApplyBarViewModel::ApplyBarViewModel(BatchApplyRunner* runner, QObject* parent)
    : QObject(parent), runner_(runner), reduceMotion_(ReduceMotion::requested()) {
    if (runner) {
        connect(runner, &BatchApplyRunner::phaseChanged, this, &ApplyBarViewModel::displayChanged);
        connect(runner, &BatchApplyRunner::completedChanged, this, &ApplyBarViewModel::displayChanged);
        connect(runner, &BatchApplyRunner::totalChanged, this, &ApplyBarViewModel::displayChanged);
    }
}

void ApplyBarViewModel::setPendingCount(int count) {
    if (count < 0) count = 0;
    if (count == pendingCount_) return;
    pendingCount_ = count;
    emit pendingCountChanged();
    emit displayChanged();
}

void ApplyBarViewModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

ApplyBarViewModel::State ApplyBarViewModel::state() const {
    // The runner is held by a QPointer, which turns null when the runner is destroyed; the count
    // alone then decides. A batch being cancelled still counts as applying until its phase moves
    // on.
    if (runner_) {
        const auto phase = runner_->phase();
        if (phase == BatchApplyRunner::Phase::running || phase == BatchApplyRunner::Phase::cancelling)
            return State::applying;
    }
    return pendingCount_ != 0 ? State::pending : State::nothingPending;
}

QString ApplyBarViewModel::buttonTitle() const {
    return isApplying() ? QStringLiteral("Stop") : QStringLiteral("Apply");
}

QString ApplyBarViewModel::buttonIcon() const {
    return isApplying() ? QStringLiteral("zicon-stop") : QStringLiteral("zicon-save");
}

bool ApplyBarViewModel::buttonEnabled() const { return isApplying() || pendingCount_ >= 1; }

double ApplyBarViewModel::buttonOpacity() const { return buttonEnabled() ? 1.0 : 0.3; }

QString ApplyBarViewModel::buttonAccessibilityLabel() const {
    if (isApplying()) return QStringLiteral("Stop applying edits");
    return pendingCount_ < 1 ? QStringLiteral("No pending edits to apply") : QStringLiteral("Apply pending edits");
}

QString ApplyBarViewModel::statusTitle() const {
    switch (state()) {
    case State::applying: return {};
    case State::pending: return QStringLiteral("PENDING");
    case State::nothingPending: return QStringLiteral("NO PENDING");
    }
    return {};
}

QString ApplyBarViewModel::statusDetail() const {
    switch (state()) {
    // The runner is used without a null check because state() returns applying only when there is
    // one.
    case State::applying: return QString::number(runner_->completed()) + QLatin1Char('/') + QString::number(runner_->total());
    case State::pending: return QStringLiteral("CHANGES:");
    case State::nothingPending: return QStringLiteral("CHANGES");
    }
    return {};
}

QString ApplyBarViewModel::countText() const {
    return state() == State::pending ? QString::number(pendingCount_) : QString();
}

void ApplyBarViewModel::press() {
    if (isApplying()) {
        emit stopTapped();
    } else if (buttonEnabled()) {
        emit applyTapped();
    }
}

// At 0.7 s, dot 0 has a = 0.5, the cosine is -1 and the opacity is 0.8 + 0.2 = 1; dot 1 at 0.2 s
// has a = 0 and shows 0.2. Subtracting the floor keeps f in [0, 1) for negative a too: dot 1 at 0
// s has a of about -0.14 and f of about 0.86.
double ApplyBarViewModel::dotOpacity(double seconds, int index) {
    const double a = (seconds - 0.2 * index) / 1.4;
    const double f = a - std::floor(a);
    return (1.0 - std::cos(2.0 * std::numbers::pi * f)) * 0.5 * 0.8 + 0.2;
}

} // namespace zarid
