/*
 * Keeps the typed sign-in fields and the current mode, and hands the fields to the auth service
 * when the matching check allows it. Edits and the service's submitting signal both lead to
 * stateChanged, which tells bindings to read the checks again. A new password takes two steps:
 * submitNewPassword raises a flag and calls the service, then onSubmittingChanged ends the
 * recovery once the service has finished without an error.
 */
#include "account/AuthForm.hpp"

#include <QTextBoundaryFinder>

#include "platform/ReduceMotion.hpp"

namespace zarid {

AuthForm::AuthForm(QObject* parent) : QObject(parent), reduceMotion_(ReduceMotion::requested()) {
    connect(this, &AuthForm::textsChanged, this, &AuthForm::stateChanged);
}

void AuthForm::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

void AuthForm::setAuthService(AuthService* service) {
    if (service == service_) return;
    disconnect(submittingConnection_);
    service_ = service;
    // A pending update belonged to the old service; a flag left set would let the new service's
    // next finished call end the recovery.
    awaitingPasswordUpdate_ = false;
    if (service_)
        submittingConnection_ =
            connect(service_, &AuthService::isSubmittingChanged, this, &AuthForm::onSubmittingChanged);
    emit authServiceChanged();
    emit stateChanged();
}

void AuthForm::setText(QString& field, const QString& text) {
    if (field == text) return;
    field = text;
    emit textsChanged();
}
void AuthForm::setEmail(const QString& text) { setText(email_, text); }
void AuthForm::setPassword(const QString& text) { setText(password_, text); }
void AuthForm::setDisplayName(const QString& text) { setText(displayName_, text); }
void AuthForm::setNewPassword(const QString& text) { setText(newPassword_, text); }
void AuthForm::setConfirmPassword(const QString& text) { setText(confirmPassword_, text); }

QString AuthForm::subtitle(Mode mode) {
    switch (mode) {
    case SignIn: return QStringLiteral("Sign in to your account");
    case SignUp: return QStringLiteral("Create your account");
    case ForgotPassword: return QStringLiteral("Reset your password");
    case ResetPassword: return QStringLiteral("Choose a new password");
    }
    return {};
}

// False without a service, so the checks below can pass with none set; the submit methods
// therefore test service_ themselves.
bool AuthForm::busy() const { return service_ && service_->isSubmitting(); }
bool AuthForm::canSignIn() const { return !email_.isEmpty() && !password_.isEmpty() && !busy(); }
bool AuthForm::canSignUp() const { return canSignIn() && !displayName_.isEmpty(); }
bool AuthForm::canSendReset() const { return !email_.isEmpty() && !busy(); }
// The two passwords are not compared here; a mismatch is reported on submit.
bool AuthForm::canUpdatePassword() const {
    return characterCount(newPassword_) >= kMinimumPasswordLength && !confirmPassword_.isEmpty() && !busy();
}

// Counts user-perceived characters, not UTF-16 units: "e" followed by a combining acute accent has
// size 2, but the finder meets one boundary after the start, so it counts as 1.
int AuthForm::characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// Normalising both sides lets an accented letter typed as one code point match the same letter
// typed as base plus accent.
bool AuthForm::sameText(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

void AuthForm::start(Mode initialMode) {
    if (initialMode == mode_) return;
    mode_ = initialMode;
    emit modeChanged();
}

void AuthForm::switchMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
}

void AuthForm::backToSignIn() {
    if (service_) service_->setSuccessMessage({});
    switchMode(SignIn);
}

void AuthForm::submitSignIn() {
    if (service_ && canSignIn()) service_->signIn(email_, password_);
}
void AuthForm::submitSignUp() {
    if (service_ && canSignUp()) service_->signUp(email_, password_, displayName_);
}
void AuthForm::submitResetRequest() {
    if (service_ && canSendReset()) service_->sendPasswordReset(email_);
}

void AuthForm::submitNewPassword() {
    if (!service_ || !canUpdatePassword()) return;
    if (!sameText(newPassword_, confirmPassword_)) {
        service_->setErrorMessage(QStringLiteral("Passwords do not match"));
        return;
    }
    // Raised before the call, so a submitting change emitted during the call already counts as
    // this update's.
    awaitingPasswordUpdate_ = true;
    service_->updatePassword(newPassword_);
}

void AuthForm::startAppleSignIn() {
    if (canUseProviders() && service_) service_->signInWithApple();
}
void AuthForm::startGoogleSignIn() {
    if (canUseProviders() && service_) service_->signInWithGoogle();
}
void AuthForm::cancelWebSignIn() {
    if (service_) service_->cancelWebSignIn();
}

void AuthForm::onSubmittingChanged() {
    emit stateChanged();
    // The change to submitting arrives here as well and must leave the flag set; only the change
    // back goes on.
    if (!awaitingPasswordUpdate_ || service_->isSubmitting()) return;
    // The update has returned: without an error the recovery is over and
    // the gate shows the signed-in content.
    awaitingPasswordUpdate_ = false;
    if (service_->errorMessage().isEmpty()) service_->setNeedsPasswordReset(false);
}

} // namespace zarid
