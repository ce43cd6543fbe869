/*
 * Turns the window's dialog state into texts and buttons the view can bind to, and a pressed
 * button back into its action. Handlers write the state through the context and then call its
 * callback, which emits one signal shared by all the properties. Alert texts, buttons and presses
 * each work out the due item afresh from the current state, so the button order of the alert
 * builders and the index tests here must stay in step.
 */
#include "mainwindow/handlers/DialogHostModel.hpp"

#include <QVariantMap>

namespace zarid::mainwindow {

namespace {

// Keeps the builder's order, because a button's position in this list is the index that comes back
// when it is pressed.
QVariantList buttonList(const AlertContent& content) {
    QVariantList list;
    for (const auto& b : content.buttons) {
        const char* style = b.style == AlertButton::Style::primary ? "primary"
                            : b.style == AlertButton::Style::danger ? "danger"
                                                                    : "secondary";
        const char* shortcut = b.shortcut == AlertButton::Shortcut::defaultAction ? "return"
                               : b.shortcut == AlertButton::Shortcut::cancelAction ? "escape"
                                                                                   : "";
        list.append(QVariantMap{{"label", QString::fromStdString(b.label)},
                                {"style", QString::fromLatin1(style)},
                                {"keyboardShortcut", QString::fromLatin1(shortcut)}});
    }
    return list;
}

} // namespace

DialogHostModel::DialogHostModel(QObject* parent) : QObject(parent) {}

// The context refers to state_ and its callback captures this, so neither may be used once the
// model is gone.
DialogContext DialogHostModel::context() {
    return DialogContext{state_, [this] { stateChanged(); }};
}

void DialogHostModel::stateChanged() {
    if (state_ == published_) return;
    // Copied before the signal: a slot that calls stateChanged again without a further change
    // finds both states equal and returns, so the signal can't loop.
    published_ = state_;
    emit changed();
}

QString DialogHostModel::alertPresenceKey() const { return QString::fromStdString(mainwindow::alertPresenceKey(state_)); }
QString DialogHostModel::dialogPresenceKey() const { return QString::fromStdString(mainwindow::dialogPresenceKey(state_)); }

QString DialogHostModel::alertKind() const {
    switch (dueConfirmationAlert(state_)) {
    case ConfirmationAlert::deleteImages: return QStringLiteral("deleteImages");
    case ConfirmationAlert::nonEditable: return QStringLiteral("nonEditable");
    case ConfirmationAlert::resetEdits: return QStringLiteral("resetEdits");
    case ConfirmationAlert::none: break;
    }
    return {};
}

// The delete count is read on each call and isn't part of DialogState, so a new count alone emits
// no signal. Without a counter the text names 0 images.
AlertContent DialogHostModel::currentAlert() const {
    switch (dueConfirmationAlert(state_)) {
    case ConfirmationAlert::deleteImages: return deleteImagesAlert(deleteCount_ ? deleteCount_() : 0);
    case ConfirmationAlert::nonEditable: return nonEditableAlert(state_.nonEditableKind);
    case ConfirmationAlert::resetEdits: return resetEditsAlert();
    case ConfirmationAlert::none: break;
    }
    return {};
}

// The summaries are dereferenced without a test because dueDialog gives those two rows only when
// their summary is set.
AlertContent DialogHostModel::currentDialogAlert() const {
    switch (dueDialog(state_)) {
    case DialogRow::applyError:
        return applyErrorAlert(state_.applyErrorTitle, state_.applyErrorMessage, state_.heldApplyFolder.has_value());
    case DialogRow::applyResult: return applyResultAlert(*state_.applyCompleteSummary);
    case DialogRow::resumeApply: return resumeApplyAlert(*state_.resumeBatchSummary);
    default: break;
    }
    return {};
}

QVariantList DialogHostModel::alertButtons() const { return buttonList(currentAlert()); }
QVariantList DialogHostModel::dialogButtons() const { return buttonList(currentDialogAlert()); }

int DialogHostModel::layerZ(const QString& name) const {
    const auto layer = windowLayerNamed(name.toStdString());
    return layer ? windowLayerZ(*layer) : 0;
}

void DialogHostModel::pressAlertButton(int index) {
    switch (dueConfirmationAlert(state_)) {
    case ConfirmationAlert::deleteImages:
        if (index == 0) run(actions_.confirmDelete);
        else if (index == 1) run(actions_.cancelDelete);
        break;
    case ConfirmationAlert::nonEditable:
        if (index == 0) run(actions_.acknowledgeNonEditable);
        break;
    case ConfirmationAlert::resetEdits:
        if (index == 0) run(actions_.confirmReset);
        else if (index == 1) run(actions_.cancelReset);
        break;
    case ConfirmationAlert::none: break;
    }
}

void DialogHostModel::pressDialogButton(int index) {
    switch (dueDialog(state_)) {
    case DialogRow::applyError:
        // A held folder puts the prompt's button first and moves the dismissal to index 1. Without
        // one, index 0 dismisses and index 1 does nothing.
        if (index == 0 && state_.heldApplyFolder) run(actions_.promptHeldApply);
        else if (index == 0 || (index == 1 && state_.heldApplyFolder)) run(actions_.dismissError);
        break;
    case DialogRow::applyResult:
        if (index == 0) run(actions_.dismissResult);
        break;
    case DialogRow::resumeApply:
        if (index == 0) run(actions_.resumeBatch);
        else if (index == 1) run(actions_.discardBatch);
        else if (index == 2) run(actions_.ignoreBatch);
        break;
    default: break;
    }
}

} // namespace zarid::mainwindow
