#include "auth/sign_in_controller.h"

#include "api/error_texts.h"
#include "auth/device_context.h"
#include "auth/establish_session.h"
#include "auth/session_api.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "ui/async.h"

#include <QPointer>

namespace auth {
namespace {

bool exactlyTrue(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

std::optional<QString> replyText(const json::Object &o, const char *key)
{
    return json::string(json::find(o, QString::fromLatin1(key)));
}

const l10n::AppLocalizations &signInTexts() { return l10n::CurrentCatalogue::instance().catalogue(); }

} // namespace

SignInController::SignInController(SessionState &session, api::ApiClient &client,
                                   const settings::LocaleController &locale, QObject *parent)
    : QObject(parent), m_session(session), m_client(client), m_locale(locale)
{
}

void SignInController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void SignInController::submitPasswordSignIn(const PasswordSignIn &form)
{
    if (m_busy)
        return;
    PasswordSignIn trimmed = form;
    trimmed.email = form.email.trimmed();
    if (trimmed.email.isEmpty() || trimmed.password.isEmpty()) {
        Q_EMIT messageRaised(signInTexts().passwordCannotBeEmpty());
        return;
    }
    setBusy(true);
    ui::startDetached(this, signIn(std::move(trimmed)), "Password sign-in failed: ");
}

QCoro::Task<void> SignInController::signIn(PasswordSignIn form)
{
    // The screen and its controller may be gone after any await; the session outlives both.
    QPointer<SignInController> self(this);
    SessionState &session = m_session;
    SessionApi api(m_client);
    try {
        json::Object body;
        body["email"] = json::str(form.email);
        body["password"] = json::str(form.password);
        body["locale"] = json::str(m_locale.currentLanguageTag());
        body["device_context"] = co_await buildDeviceContext();
        const json::Object reply = co_await api.login(std::move(body));
        if (!self)
            co_return;
        const auto token = replyText(reply, "access_token");
        if (!token) {
            setBusy(false);
            Q_EMIT messageRaised(signInTexts().loginFailed());
            co_return;
        }
        session.applyTenantInfo(reply);
        SessionStart start;
        start.token = *token;
        start.email = form.email;
        start.isAdmin = exactlyTrue(reply, "is_admin");
        start.isSubadmin = exactlyTrue(reply, "is_subadmin");
        start.name = replyText(reply, "name");
        start.publicKey = replyText(reply, "public_key");
        start.rememberMe = form.rememberMe;
        start.supportEmail = replyText(reply, "support_email");
        start.timezone = replyText(reply, "timezone").value_or(QStringLiteral("UTC"));
        start.expiry = json::coerceInt(json::find(reply, QStringLiteral("public_key_expiry")));
        Q_EMIT sessionStarting(SignInHints{exactlyTrue(reply, "show_first_login_tips"), start.supportEmail});
        co_await establishSession(session, std::move(start));
        if (self)
            setBusy(false);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setBusy(false);
        const l10n::AppLocalizations &l = signInTexts();
        Q_EMIT messageRaised(l.loginFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
}

} // namespace auth
