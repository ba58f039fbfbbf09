/*
 * Sends a typed e-mail and password to the sign-in endpoint and turns the reply into one next
 * step. submitPasswordSignIn() checks the form and raises the busy flag, signIn() sends the
 * request and lowers the flag again, and handleSignInReply() picks the step. A reply with a token
 * goes through applySignInReply(), which reads its fields before it touches the shared session. A
 * join offer leads to a second request whose reply takes the same routing again. The coroutines
 * that send requests can outlive the controller, so they check a QPointer once the reply is in.
 */
#include "auth/sign_in_controller.h"

#include "api/api_client.h"
#include "api/api_error.h"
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

// Counts a JSON true and nothing else: an absent key, null, 1 or the text "true" reads as false,
// so a wrongly typed flag falls through to the next rule instead of failing the sign-in.
bool signInFlag(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

[[noreturn]] void wrongSignInField(const char *key)
{
    throw api::FormatError(QStringLiteral("Unexpected value of %1 in the sign-in reply").arg(QLatin1String(key)));
}

// A text member, or nothing when absent; any other type fails the sign-in.
std::optional<QString> signInTextField(const json::Object &o, const char *key, bool nullAllowed)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    // Without nullAllowed a null goes on to the type check and throws: "timezone": null fails the
    // sign-in, while "public_key": null just means no key.
    if (!v || (nullAllowed && v->is_null()))
        return std::nullopt;
    if (!v->is_string())
        wrongSignInField(key);
    return json::string(v);
}

// Any present, non-null value as text ("name", "support_email").
std::optional<QString> signInAnyAsText(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    if (!v || v->is_null())
        return std::nullopt;
    return json::textOf(v);
}

} // namespace

// The reason of a refused sign-in: the first message of a list of objects, else the detail itself.
QString errorDetailText(const l10n::AppLocalizations &l, const json::Object &reply, const QString &fallback)
{
    const json::Value *detail = json::find(reply, QStringLiteral("detail"));
    if (!detail)
        return fallback;
    // An empty list, or one whose first entry is not an object, skips this branch and is localized
    // as a whole below.
    if (detail->is_array() && !detail->as_array().empty() && detail->as_array().front().is_object()) {
        const json::Value *msg = json::find(detail->as_array().front().as_object(), QStringLiteral("msg"));
        return msg ? api::localizedErrorMessage(l, *msg, fallback) : fallback;
    }
    return api::localizedErrorMessage(l, *detail, fallback);
}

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
    trimmed.email = form.email.trimmed();  // the password goes as typed
    if (trimmed.email.isEmpty()) {
        Q_EMIT messageRaised(l10n::catalogueOf(this).emailAddressRequired());
        return;
    }
    if (trimmed.password.isEmpty()) {
        Q_EMIT messageRaised(l10n::catalogueOf(this).passwordCannotBeEmpty());
        return;
    }
    // Raised before the coroutine starts, so a second submit is dropped by the check above until
    // signIn() lowers the flag.
    setBusy(true);
    ui::startDetached(this, signIn(std::move(trimmed)), "Password sign-in failed: ");
}

QCoro::Task<void> SignInController::signIn(PasswordSignIn form)
{
    QPointer<SignInController> self(this);
    SessionApi api(m_client);
    try {
        json::Object body;
        body["email"] = json::str(form.email);
        body["password"] = json::str(form.password);
        body["locale"] = json::str(m_locale.currentLanguageTag());
        body["device_context"] = co_await buildDeviceContext();
        json::Object reply = co_await api.login(std::move(body));
        if (!self)
            co_return;
        // Awaited, so the controller also stays busy through the join question and the request
        // that may follow it.
        co_await handleSignInReply(std::move(reply), form.email, form.rememberMe);
    } catch (const std::exception &e) {
        // A malformed reply ends here as well: the FormatError thrown while its fields are read
        // becomes an ordinary message.
        if (self) {
            const l10n::AppLocalizations &l = l10n::catalogueOf(this);
            Q_EMIT messageRaised(l.loginFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
        }
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> SignInController::handleSignInReply(json::Object reply, QString email, bool rememberMe)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The presence of the key decides, not its value: a null token still goes to
    // applySignInReply(), which throws. A token also wins over every flag below.
    if (json::find(reply, QStringLiteral("access_token"))) {
        co_await applySignInReply(reply, email, rememberMe);
    } else if (signInFlag(reply, "totp_setup_required")) {
        Q_EMIT authenticatorSetupRequested(AuthenticatorSetupRequest{
            email, json::memberString(reply, "otpauth_uri"), json::memberString(reply, "setup_token"), rememberMe});
    } else if (signInFlag(reply, "totp_required")) {
        Q_EMIT authenticatorCodeRequested(
            AuthenticatorCodeRequest{email, json::memberString(reply, "challenge_token"), rememberMe});
    } else if (signInFlag(reply, "approval_pending")) {
        Q_EMIT messageRaised(l.accountPendingApproval());
    } else if (signInFlag(reply, "join_available")) {
        co_await joinCompanyWithExistingAccount(std::move(reply), std::move(email), rememberMe);
    } else if (signInFlag(reply, "join_pending")) {
        Q_EMIT messageRaised(l.joinRequestPending(json::memberString(reply, "company")));
    } else {
        Q_EMIT messageRaised(errorDetailText(l, reply, l.loginFailed()));
    }
}

QCoro::Task<void> SignInController::applySignInReply(const json::Object &reply, const QString &email, bool rememberMe)
{
    // Every field is checked before anything changes.
    SessionStart start;
    // Dereferencing holds because handleSignInReply() comes here only when the key exists, and a
    // value that is not a string throws instead of giving nothing.
    start.token = *signInTextField(reply, "access_token", false);
    start.email = email;
    start.isAdmin = signInFlag(reply, "is_admin");
    start.isSubadmin = signInFlag(reply, "is_subadmin");
    start.name = signInAnyAsText(reply, "name");
    start.publicKey = signInTextField(reply, "public_key", true);
    start.rememberMe = rememberMe;
    start.supportEmail = signInAnyAsText(reply, "support_email");
    start.timezone = signInTextField(reply, "timezone", false).value_or(QStringLiteral("UTC"));
    if (const json::Value *expiry = json::find(reply, QStringLiteral("public_key_expiry")); expiry && !expiry->is_null()) {
        // Only whole JSON numbers pass: 1700000000 is taken, while 1700000000.5 or "1700000000"
        // fails the sign-in. Absent or null leaves the session without an expiry.
        if (!expiry->is_int64() && !expiry->is_uint64())
            wrongSignInField("public_key_expiry");
        start.expiry = json::coerceInt(expiry);
    }
    // The workspace is set silently first; establishSession() then announces it together with the
    // token.
    m_session.applyTenantInfo(readSignInWorkspace(reply));
    // Must come before the move below, since the hints still read start.supportEmail.
    Q_EMIT sessionStarting(SignInHints{signInFlag(reply, "show_first_login_tips"), start.supportEmail});
    co_await establishSession(m_session, std::move(start));
}

QCoro::Task<void> SignInController::joinCompanyWithExistingAccount(json::Object reply, QString email, bool rememberMe)
{
    QPointer<SignInController> self(this);
    const QString company = json::memberString(reply, "company");
    bool join = false;
    if (m_confirmJoin) {
        join = co_await m_confirmJoin(company);
    }
    // Covers a declined offer, no confirmation callback, and a controller destroyed while the
    // question was open.
    if (!join || !self)
        co_return;
    try {
        json::Object body;
        body["join_token"] = json::str(json::memberString(reply, "join_token"));
        body["device_context"] = co_await buildDeviceContext();
        api::Call call;
        call.method = "POST";
        call.path = QStringLiteral("/company-join/existing");
        // There is no session yet; the join_token in the body is what the request carries instead.
        call.auth = api::Auth::None;
        call.body = json::Value(std::move(body));
        call.siteHeaders = true;
        json::Object joined = co_await m_client.fetchObject(std::move(call));
        if (!self)
            co_return;
        co_await handleSignInReply(std::move(joined), std::move(email), rememberMe);
    } catch (const std::exception &e) {
        // Caught here, so signIn() sees a normal end and does not add its own "login failed"
        // prefix.
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

} // namespace auth
