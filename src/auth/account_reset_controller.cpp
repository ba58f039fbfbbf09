/*
 * Runs a two-step password reset: submitAccountReset() checks the form, then starts either the
 * code request or the reset itself, depending on whether a code went out earlier. The requests are
 * coroutines that work under a busy or resending flag, and changed() tells the page to read the
 * flags again. A successful code request also starts a countdown that holds back a resend until it
 * reaches zero. After a network wait the coroutines check that the controller still exists before
 * they use its members.
 */
#include "auth/account_reset_controller.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QPointer>

namespace auth {

AccountResetController::AccountResetController(api::ApiClient &client, timing::TimerFactory timers, QObject *parent)
    : QObject(parent), m_client(client), m_timer(timers ? timers() : timing::makeQtOneShotTimer())
{
}

AccountResetController::~AccountResetController()
{
    // The countdown ends with the page.
    m_timer->cancel();
}

void AccountResetController::setBusy(bool busy)
{
    // A repeated value is dropped, so raising the flag in submitAccountReset() and again from a
    // BusyScope emits changed() once.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void AccountResetController::submitAccountReset(const AccountResetForm &form)
{
    if (m_busy)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString email = form.email.trimmed();
    // Only the first failing check is reported. With a code sent, a six-character code and the
    // password "abc", the text is "too short", even if the confirmation differs as well.
    QString refusal;
    if (email.isEmpty())
        refusal = l.emailAddressRequired();
    else if (m_codeSent && form.code.size() != kCodeLength)
        refusal = l.resetCodeRequired();
    else if (m_codeSent && form.password.isEmpty())
        refusal = l.passwordCannotBeEmpty();
    else if (m_codeSent && form.password.size() < kMinPasswordLength)
        refusal = l.passwordTooShort();
    else if (m_codeSent && form.password != form.confirmation)
        refusal = l.passwordsDoNotMatch();
    if (!refusal.isEmpty()) {
        Q_EMIT messageRaised(refusal);
        return;
    }
    setBusy(true);
    if (m_codeSent)
        ui::startDetached(this, resetAccess(email, form.code, form.password), "Account reset failed: ");
    else
        ui::startDetached(this, requestCode(email), "Account reset code request failed: ");
}

QCoro::Task<void> AccountResetController::postResetRequest(QString path, json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = std::move(path);
    call.auth = api::Auth::None;
    call.body = json::Value(std::move(body));
    // A failure travels as an exception to the catch in requestCode(), resetAccess() or resend(),
    // which turns it into a message.
    co_await m_client.perform(std::move(call));
}

QCoro::Task<void> AccountResetController::postCodeRequest(QString email)
{
    json::Object body;
    body["email"] = json::str(email);
    co_await postResetRequest(QStringLiteral("/request-account-reset"), std::move(body));
}

QCoro::Task<void> AccountResetController::requestCode(QString email)
{
    // Becomes null if the controller is destroyed during the wait.
    QPointer<AccountResetController> self(this);
    ui::BusyScope busy(this, [this](bool on) { setBusy(on); });
    try {
        co_await postCodeRequest(email);
        if (!self)
            co_return;
        // Set only on success, so a failed request leaves the page at its first step. It comes
        // before the countdown, whose changed() then already shows the second step.
        m_codeSent = true;
        startResendCountdown();
        Q_EMIT messageRaised(l10n::catalogueOf(this).resetCodeSent());
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

QCoro::Task<void> AccountResetController::resetAccess(QString email, QString code, QString password)
{
    QPointer<AccountResetController> self(this);
    ui::BusyScope busy(this, [this](bool on) { setBusy(on); });
    try {
        json::Object body;
        body["email"] = json::str(email);
        body["code"] = json::str(code);
        body["new_password"] = json::str(password);
        co_await postResetRequest(QStringLiteral("/reset-account-access"), std::move(body));
        if (!self)
            co_return;
        // Raised before resetCompleted(), because that signal closes the page which shows the
        // text.
        Q_EMIT messageRaised(l10n::catalogueOf(this).accountResetSuccessful());
        Q_EMIT resetCompleted();
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

void AccountResetController::resendResetCode(const QString &email)
{
    if (!canResend())
        return;
    // A resend leaves m_busy alone, so the form can still be submitted meanwhile; a running
    // submit, however, blocks a resend.
    m_resending = true;
    Q_EMIT changed();
    ui::startDetached(this, resend(email.trimmed()), "Account reset code resend failed: ");
}

QCoro::Task<void> AccountResetController::resend(QString email)
{
    QPointer<AccountResetController> self(this);
    ui::BusyScope resending(this, [this](bool on) {
        m_resending = on;
        Q_EMIT changed();
    });
    try {
        co_await postCodeRequest(email);
        if (!self)
            co_return;
        // Restarted only on success; after a failure the countdown stays at zero and the user can
        // try again at once.
        startResendCountdown();
        Q_EMIT messageRaised(l10n::catalogueOf(this).codeResentSuccessfully());
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

void AccountResetController::startResendCountdown()
{
    // Drops a tick that may still be pending, so that two countdowns never run side by side.
    m_timer->cancel();
    m_countdown = kResendSeconds;
    Q_EMIT changed();
    m_timer->start(std::chrono::seconds(1), [this] { tick(); });
}

void AccountResetController::tick()
{
    m_countdown = std::max(0, m_countdown - 1);
    Q_EMIT changed();
    // The timer fires once per start, so each tick arms the next. From 60 the first tick gives 59
    // and the sixtieth gives 0, which arms no further tick and lets canResend() pass.
    if (m_countdown > 0)
        m_timer->start(std::chrono::seconds(1), [this] { tick(); });
}

} // namespace auth
