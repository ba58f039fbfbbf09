/*
 * Runs the registration requests as detached coroutines and reports their outcome through signals.
 * A submit method returns at once while another request runs; otherwise it raises the submitting
 * flag and detaches the coroutine that sends a site call. Code verification stores the join token,
 * which both later paths use: joining with an existing account requires it, a new registration
 * adds it when there is one. The controller may be destroyed while a coroutine is suspended, so
 * each coroutine checks a QPointer after an await before it touches members.
 */
#include "auth/registration_controller.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/device_context.h"
#include "auth/sign_in_controller.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "ui/async.h"

#include <QPointer>

namespace auth {
namespace {


// True only for a JSON boolean true: a missing key, null, the number 1 or the text "true" all read
// as false.
bool registrationFlag(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

// A missing key and a JSON null both give nullopt, which keeps "no value" apart from an empty
// text.
std::optional<QString> registrationText(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    if (!v || v->is_null())
        return std::nullopt;
    return json::textOf(v);
}

// A site call without a token: POST with the JSON body, X-App-Corp-Id and X-App-Site.
api::Call registrationSiteCall(const QString &path, json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = path;
    call.auth = api::Auth::None;
    call.body = json::Value(std::move(body));
    call.siteHeaders = true;
    return call;
}

} // namespace

// An empty `deviceZone` is replaced by a call to deviceTimeZone(), so prefill() can call
// m_deviceZone without a check. The client and the locale controller are held by reference and
// must outlive this object.
RegistrationController::RegistrationController(api::ApiClient &client, const settings::LocaleController &locale,
                                               TimeZoneSource deviceZone, QObject *parent)
    : QObject(parent), m_client(client), m_locale(locale),
      m_deviceZone(deviceZone ? std::move(deviceZone) : TimeZoneSource([] { return deviceTimeZone(); }))
{
}

// Emits only on a real change. Both the submit methods and the BusyScope in the coroutines come
// through here, and a repeated value stays silent.
void RegistrationController::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    Q_EMIT changed();
}

// The started flag is never reset, so a second call does nothing, even when the first detection
// failed or gave no zone.
void RegistrationController::prefillDeviceTimezone()
{
    if (m_prefillStarted)
        return;
    m_prefillStarted = true;
    ui::startDetached(this, prefill(), "Device time zone detection failed: ");
}

QCoro::Task<void> RegistrationController::prefill()
{
    // Taken before the first suspension: the pointer turns null when the controller is destroyed,
    // while `this` would dangle unnoticed.
    QPointer<RegistrationController> self(this);
    const QString zone = co_await m_deviceZone();
    // A zone the user picked meanwhile stays.
    if (!self || m_timezoneChosen || zone.isEmpty())
        co_return;
    m_timezone = zone;
    Q_EMIT changed();
}

// The flag is set even when the zone equals the current one, so a detection still under way can no
// longer replace the pick.
void RegistrationController::chooseTimezone(const QString &zone)
{
    m_timezoneChosen = true;
    m_timezone = zone;
    Q_EMIT changed();
}

// Serves both the first send and a resend. The check is for an "@" in the trimmed text: " a@b "
// goes out as "a@b", while "ab" raises a message and sends nothing.
void RegistrationController::submitJoinEmail(const QString &email)
{
    if (m_submitting)
        return;
    const QString e = email.trimmed();
    if (!e.contains(u'@')) {
        Q_EMIT messageRaised(l10n::catalogueOf(this).enterValidEmailAddress(), true);
        return;
    }
    // Raised before the coroutine is detached, so a second press is refused by the guard above.
    setSubmitting(true);
    ui::startDetached(this, startJoin(e), "Company join start failed: ");
}

// Success leads to the code step; for a resend that is the step already shown. A failure leaves
// the step as it was, so the user can try again.
QCoro::Task<void> RegistrationController::startJoin(QString email)
{
    QPointer<RegistrationController> self(this);
    ui::BusyScope submitting(this, [this](bool on) { setSubmitting(on); });
    try {
        json::Object body;
        body["email"] = json::str(email);
        body["locale"] = json::str(m_locale.currentLanguageTag());
        co_await m_client.perform(registrationSiteCall(QStringLiteral("/company-join/start"), std::move(body)));
        if (!self)
            co_return;
        m_step = RegistrationStep::Code;
        Q_EMIT changed();
        Q_EMIT messageRaised(l10n::catalogueOf(this).codeSentTo(email), true);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e), true);
    }
}

void RegistrationController::submitJoinCode(const QString &email, const QString &code)
{
    if (m_submitting)
        return;
    setSubmitting(true);
    ui::startDetached(this, verifyCode(email.trimmed(), code.trimmed()), "Company join verification failed: ");
}

// Sends the address and code, then picks the next step from the reply.
QCoro::Task<void> RegistrationController::verifyCode(QString email, QString code)
{
    QPointer<RegistrationController> self(this);
    ui::BusyScope submitting(this, [this](bool on) { setSubmitting(on); });
    try {
        json::Object body;
        body["email"] = json::str(email);
        body["code"] = json::str(code);
        const json::Object reply =
            co_await m_client.fetchObject(registrationSiteCall(QStringLiteral("/company-join/verify"), std::move(body)));
        if (!self)
            co_return;
        // All three values are stored before changed() goes out, because the page reads the names
        // from the getters while it handles that signal.
        m_joinToken = registrationText(reply, "join_token");
        m_companyName = registrationText(reply, "company").value_or(QString());
        m_existingName = registrationText(reply, "name");
        // Without a true "existing" flag the user gets the details form for a new account.
        m_step = registrationFlag(reply, "existing") ? RegistrationStep::Existing : RegistrationStep::Details;
        Q_EMIT changed();
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e), true);
    }
}

// Only the step changes here; the address stays in the page's field, which becomes editable again.
void RegistrationController::useAnotherEmail()
{
    if (m_submitting)
        return;
    m_step = RegistrationStep::Email;
    Q_EMIT changed();
}

// The first failing rule decides the message: a filled-in form with a seven-character password and
// a different confirmation reports "too short", not the mismatch. Name and address are trimmed,
// the passwords are not, so spaces in them count.
void RegistrationController::submitRegistration(const RegistrationForm &form)
{
    if (m_submitting)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    RegistrationForm f{form.email.trimmed(), form.name.trimmed(), form.password, form.confirmation};
    QString refusal;
    if (f.name.isEmpty())
        refusal = l.nameRequired();
    else if (f.email.isEmpty() || f.password.isEmpty() || f.confirmation.isEmpty())
        refusal = l.passwordCannotBeEmpty();
    else if (f.password.size() < kMinPasswordLength)
        refusal = l.passwordTooShort();
    else if (f.password != f.confirmation)
        refusal = l.passwordsDoNotMatch();
    if (!refusal.isEmpty()) {
        Q_EMIT messageRaised(refusal, false);
        return;
    }
    setSubmitting(true);
    ui::startDetached(this, registerAccount(std::move(f)), "Registration failed: ");
}

QCoro::Task<void> RegistrationController::registerAccount(RegistrationForm form)
{
    QPointer<RegistrationController> self(this);
    ui::BusyScope submitting(this, [this](bool on) { setSubmitting(on); });
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    try {
        // Building the device context is an await of its own, so the controller is checked here
        // and again after the reply.
        json::Object deviceContext = co_await buildDeviceContext();
        if (!self)
            co_return;
        json::Object body;
        // Without a verified code the key is left out altogether, not sent as null.
        if (m_joinToken)
            body["company_join_token"] = json::str(*m_joinToken);
        body["email"] = json::str(form.email);
        body["name"] = json::str(form.name);
        body["password"] = json::str(form.password);
        // Read only now, so a zone detected during the await above is still used.
        body["timezone"] = json::str(m_timezone);
        body["locale"] = json::str(m_locale.currentLanguageTag());
        body["device_context"] = std::move(deviceContext);
        const json::Object reply =
            co_await m_client.fetchObject(registrationSiteCall(QStringLiteral("/register"), std::move(body)));
        if (!self)
            co_return;
        // A call that did not throw may still be a refusal: only an "id" in the reply counts as a
        // created account. Otherwise the page stays open with a message.
        if (!json::find(reply, QStringLiteral("id"))) {
            Q_EMIT messageRaised(errorDetailText(l, reply, l.registrationFailed()), false);
            co_return;
        }
        // The message goes out before closed(), because the page looks up the messenger from
        // itself and closes on the next signal.
        Q_EMIT messageRaised(registrationFlag(reply, "approval_pending") ? l.registrationPendingApproval()
                                                                          : l.registrationSuccessful(),
                             false);
        Q_EMIT closed();
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(l.registrationFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e), false);
    }
}

// The token is passed by value, so the coroutine does not depend on the member after this check.
void RegistrationController::submitJoinExisting(const QString &email)
{
    if (m_submitting || !m_joinToken)
        return;
    setSubmitting(true);
    ui::startDetached(this, joinExisting(email.trimmed(), *m_joinToken), "Company join failed: ");
}

QCoro::Task<void> RegistrationController::joinExisting(QString email, QString joinToken)
{
    QPointer<RegistrationController> self(this);
    ui::BusyScope submitting(this, [this](bool on) { setSubmitting(on); });
    try {
        json::Object deviceContext = co_await buildDeviceContext();
        if (!self)
            co_return;
        json::Object body;
        body["join_token"] = json::str(joinToken);
        body["device_context"] = std::move(deviceContext);
        json::Object reply =
            co_await m_client.fetchObject(registrationSiteCall(QStringLiteral("/company-join/existing"), std::move(body)));
        if (!self)
            co_return;
        // Puts the address the page submitted into the reply, replacing any "email" already there,
        // before the reply is handed on.
        reply["email"] = json::str(email);
        Q_EMIT closedWithSignInReply(reply);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT messageRaised(api::localizedErrorMessage(l10n::catalogueOf(this), e), true);
    }
}

// A pending approval ends the page with a message and no reply to sign in with; any other reply is
// passed on unchanged.
void RegistrationController::onRegistrationProviderResult(const json::Object &reply)
{
    if (registrationFlag(reply, "approval_pending")) {
        Q_EMIT messageRaised(l10n::catalogueOf(this).registrationPendingApproval(), false);
        Q_EMIT closed();
        return;
    }
    Q_EMIT closedWithSignInReply(reply);
}

} // namespace auth
