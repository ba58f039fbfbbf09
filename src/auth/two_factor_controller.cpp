/*
 * Runs the two code checks as coroutines. A public method guards the input, sets the busy state
 * and starts a detached task, which builds a JSON body, posts it and sorts the reply by whether it
 * holds an access_token. A reply with one goes through startSession to the SignInController, while
 * failures end as messageRaised. The controller can be destroyed while a task waits, so the tasks
 * look at a QPointer to it before they act on a reply.
 */
#include "auth/two_factor_controller.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/device_context.h"
#include "auth/provider_sign_in_client.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QPointer>

namespace auth {

// An entry that json::textOf cannot read becomes an empty string instead of being dropped, so the
// result keeps the length and order of the list.
QStringList recoveryCodesOf(const json::Object &reply)
{
    QStringList codes;
    const json::Value *list = json::find(reply, QStringLiteral("recovery_codes"));
    if (list && list->is_array())
        for (const json::Value &item : list->as_array())
            codes << json::textOf(&item).value_or(QString());
    return codes;
}

TwoFactorController::TwoFactorController(SessionState &session, api::ApiClient &client,
                                         const settings::LocaleController &locale, QObject *parent)
    : QObject(parent), m_session(session), m_client(client),
      m_signIn(new SignInController(session, client, locale, this))
{
    connect(m_signIn, &SignInController::sessionStarting, this, &TwoFactorController::sessionStarting);
}

void TwoFactorController::setBusy(bool busy)
{
    // Emits only on a real change, so the public methods and the BusyScope inside the tasks can
    // both set the same state without a second signal.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void TwoFactorController::verifyAuthenticatorCode(const AuthenticatorCodeRequest &request, const QString &code)
{
    if (m_busy || code.isEmpty())
        return;
    // Set before the task is started, so that a second call already finds m_busy true and sends
    // nothing.
    setBusy(true);
    ui::startDetached(this, verify(request, code), "Authenticator code verification failed: ");
}

// The request and code are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first co_await.
QCoro::Task<void> TwoFactorController::verify(AuthenticatorCodeRequest request, QString code)
{
    QPointer<TwoFactorController> self(this);
    ui::BusyScope busy(this, [this](bool on) { setBusy(on); });
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    try {
        json::Object body;
        body["email"] = json::str(request.email);
        body["code"] = json::str(code);
        body["challenge_token"] = json::str(request.challengeToken);
        body["device_context"] = co_await buildDeviceContext();
        json::Object reply = co_await postJsonWithToken(m_client, QStringLiteral("/totp/verify"), std::move(body),
                                                        api::appSiteHeaders());
        if (!self)
            co_return;
        // A reply that arrives without throwing can still be a refusal: only access_token counts
        // as success here.
        if (!json::find(reply, QStringLiteral("access_token"))) {
            Q_EMIT messageRaised(errorDetailText(l, reply, l.verificationFailed()));
            co_return;
        }
        co_await startSession(std::move(reply), request.email, request.rememberMe);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(l.verificationFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
}

void TwoFactorController::confirmAuthenticatorSetup(const AuthenticatorEnrolment &enrolment, const QString &code)
{
    if (code.size() != 6) {
        Q_EMIT messageRaised(l10n::catalogueOf(this).enterSixDigitCode());
        return;
    }
    if (m_busy)
        return;
    setBusy(true);
    ui::startDetached(this, confirm(enrolment, code), "Authenticator setup confirmation failed: ");
}

QCoro::Task<void> TwoFactorController::confirm(AuthenticatorEnrolment enrolment, QString code)
{
    QPointer<TwoFactorController> self(this);
    ui::BusyScope busy(this, [this](bool on) { setBusy(on); });
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    try {
        json::Object reply;
        // A signed-in enrolment is identified by its access token alone, so its body carries
        // neither a challenge token nor a device context.
        if (enrolment.signedIn()) {
            json::Object body;
            body["code"] = json::str(code);
            reply = co_await postJsonWithToken(m_client, QStringLiteral("/profile/totp/confirm"), std::move(body), {},
                                               *enrolment.accessToken);
        } else {
            json::Object body;
            body["code"] = json::str(code);
            body["challenge_token"] = json::str(enrolment.request.setupToken);
            body["device_context"] = co_await buildDeviceContext();
            reply = co_await postJsonWithToken(m_client, QStringLiteral("/totp/setup/confirm"), std::move(body),
                                               api::appSiteHeaders());
        }
        if (!self)
            co_return;
        // Tested before the kind of enrolment, so a token in the reply starts a session on either
        // path.
        if (json::find(reply, QStringLiteral("access_token"))) {
            // The codes are seen before the session starts; a screen closed meanwhile starts none.
            const QStringList codes = recoveryCodesOf(reply);
            // The reply is still whole here, as the codes must be read before it is moved into
            // startSession. With no codes or no presenter the session starts directly.
            if (!codes.isEmpty() && m_presentCodes) {
                co_await m_presentCodes(codes);
                if (!self)
                    co_return;
            }
            co_await startSession(std::move(reply), enrolment.request.email, enrolment.request.rememberMe);
            co_return;
        }
        // Without a token only a signed-in enrolment can succeed, and then only if the reply has a
        // message member; everything else is shown as a failure.
        if (!enrolment.signedIn() || !json::find(reply, QStringLiteral("message"))) {
            Q_EMIT messageRaised(errorDetailText(l, reply, l.verificationFailed()));
            co_return;
        }
        const QStringList codes = recoveryCodesOf(reply);
        if (!codes.isEmpty() && m_presentCodes) {
            co_await m_presentCodes(codes);
            if (!self)
                co_return;
        }
        Q_EMIT enrolmentConfirmed();
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(l.verificationFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
}

QCoro::Task<void> TwoFactorController::startSession(json::Object reply, QString email, bool rememberMe)
{
    // A reply with a token goes the way of every sign-in reply with a token.
    co_await m_signIn->handleSignInReply(std::move(reply), std::move(email), rememberMe);
}

} // namespace auth
