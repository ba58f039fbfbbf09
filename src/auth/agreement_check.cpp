/*
 * Asks the backend whether the signed-in user still has to accept an agreement, and supplies the
 * first-login prompts with what they show and do. checkAgreementRequired() comes first: it emits
 * promptsDue with the answer, which showFirstLoginPrompts() takes as `required`. In a company
 * workspace it also stores the reply in m_companyAgreement; that reply later provides the
 * agreement's text and version, and its presence decides which accept request is sent.
 */
#include "auth/agreement_check.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/future.h"

#include <QDebug>
#include <QTimer>

namespace auth {

namespace agreement_calls {

// The arguments are taken by value because the request wrappers return this task without awaiting
// it: their locals are gone while the call is pending, and the coroutine's frame must own the
// data. The client is only referenced and must outlive the call.
QCoro::Task<json::Object> agreementCall(api::ApiClient &client, QByteArray method, QString path, api::Query query = {},
                                        std::optional<json::Value> body = std::nullopt)
{
    api::Call call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.query = std::move(query);
    call.body = std::move(body);
    call.rule = api::SuccessRule::Below400;
    const json::Object reply = co_await client.fetchObject(std::move(call));
    co_return reply;
}

// A missing key, null, the string "true" and the number 1 all read as false.
bool isTrue(const json::Object &object, const char *key)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool();
}

// One turn of the event loop.
ui::Future<ui::Done> nextTurn(QObject *context)
{
    ui::Completer<ui::Done> done;
    Q_UNUSED(context);
    // The timer is not tied to an object, so the future completes even if the waiting object is
    // destroyed meanwhile; the caller has to test for that after the await.
    QTimer::singleShot(0, [done]() mutable { done.complete(ui::Done{}); });
    return done.future();
}

} // namespace agreement_calls

using namespace agreement_calls;

QCoro::Task<json::Object> agreementStatusRequest(api::ApiClient &client)
{
    return agreementCall(client, "GET", QStringLiteral("/users/me/agreement-status"));
}

QCoro::Task<json::Object> companyAgreementRequest(api::ApiClient &client, QString localeKey)
{
    return agreementCall(client, "GET", QStringLiteral("/company/agreement"), {{QStringLiteral("locale"), localeKey}});
}

QCoro::Task<json::Object> acceptAgreementRequest(api::ApiClient &client)
{
    return agreementCall(client, "POST", QStringLiteral("/users/me/agreement/accept"));
}

QCoro::Task<json::Object> acceptCompanyAgreementRequest(api::ApiClient &client, QString version)
{
    json::Object body;
    body["version"] = json::str(version);
    return agreementCall(client, "POST", QStringLiteral("/company/agreement/accept"), {}, json::Value(std::move(body)));
}

QString agreementLocaleKey(const settings::AppLocale &locale)
{
    // The canonical language code; Chinese is told apart by its script alone.
    const QString language = settings::preferredLanguageCode(locale.language);
    // Chinese with script Hant gives "zh_Hant"; with Hans or no script it gives "zh".
    if (language == u"zh")
        return locale.script == u"Hant" ? QStringLiteral("zh_Hant") : QStringLiteral("zh");
    return language;
}

// `home` is also the QObject parent, so this object is destroyed with it. The locale key is a
// callable, so that it is read at the time of the check.
AgreementCheck::AgreementCheck(SessionState &session, api::ApiClient &client, std::function<QString()> localeKey, QWidget *home)
    : QObject(home), m_session(session), m_client(client), m_localeKey(std::move(localeKey)), m_home(home)
{
}

// A failed check counts as "not required", so it never blocks the user and the tips can still
// appear. Not required with firstLoginTips set emits promptsDue(false); with neither, nothing is
// emitted.
QCoro::Task<void> AgreementCheck::checkAgreementRequired(bool firstLoginTips)
{
    QPointer<AgreementCheck> self(this);
    bool required = false;
    if (m_session.hasToken()) {
        const bool company = m_session.isCompanyWorkspace();
        try {
            if (company) {
                co_await nextTurn(this);
                if (!self || !m_home)
                    co_return;
                const QString locale = m_localeKey ? m_localeKey() : QStringLiteral("en");
                json::Object reply = co_await companyAgreementRequest(m_client, locale);
                if (!self)
                    co_return;
                // Has to be read before the next line moves the reply away.
                required = isTrue(reply, "required");
                m_companyAgreement = std::move(reply);
            } else {
                const json::Object reply = co_await agreementStatusRequest(m_client);
                if (!self)
                    co_return;
                required = isTrue(reply, "agreement_required");
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Unable to check agreement status: ") + QString::fromUtf8(e.what());
            required = false;
        }
    }
    // After a failed request this is the first test of `self`, as the catch block falls through to
    // here; it must precede any use of a member.
    if (!self || !m_home || !(required || firstLoginTips))
        co_return;
    ui::afterFrame(this, [self, required] {
        if (self && self->m_home)
            Q_EMIT self->promptsDue(required);
    });
}

FirstLoginPromptsInputs AgreementCheck::buildFirstLoginPrompts(bool required, FirstLoginActions actions)
{
    FirstLoginPromptsInputs inputs;
    inputs.supportEmail = std::move(actions.supportEmail);
    inputs.onSetUpAuthenticator = std::move(actions.onSetUpAuthenticator);
    inputs.onConfigureCoins = std::move(actions.onConfigureCoins);
    inputs.onContactUs = std::move(actions.onContactUs);
    inputs.agreementRequired = required;
    if (m_companyAgreement) {
        const json::Value *body = json::find(*m_companyAgreement, QStringLiteral("body"));
        // An absent or null body leaves agreementText unset instead of making it an empty text.
        if (body && !body->is_null())
            inputs.agreementText = json::textOf(body);
    }
    // The agree and disagree callbacks stay empty when only the tips are due.
    if (required) {
        QPointer<AgreementCheck> self(this);
        // Throwing makes the caller see a failure; returning quietly would look like an accepted
        // agreement.
        inputs.onAgree = [self]() -> QCoro::Task<void> {
            if (!self)
                throw api::StateError(QStringLiteral("The dashboard is gone"));
            return self->acceptAgreement();
        };
        inputs.onDisagree = [self] {
            if (self)
                ui::startDetached(self.data(), self->signOutAndReturnToSignIn(), "Sign-out failed: ");
        };
    }
    return inputs;
}

void AgreementCheck::showFirstLoginPrompts(bool required, FirstLoginActions actions)
{
    if (!m_home)
        return;
    // The qualification is needed: the bare name would find this member function, not the free
    // one.
    auth::showFirstLoginPrompts(m_home, buildFirstLoginPrompts(required, std::move(actions)));
}

// Failures are not caught here; they reach whoever awaits the task, such as the caller of onAgree.
QCoro::Task<void> AgreementCheck::acceptAgreement()
{
    if (!m_session.hasToken())
        throw api::ApiPlainFailure(l10n::catalogueOf(this).noTokenFound());
    if (!m_companyAgreement) {
        co_await acceptAgreementRequest(m_client);
        co_return;
    }
    // Sends the version of the stored reply, the one whose body was handed to the prompts; a
    // missing version is sent as "".
    const QString version = json::textOf(json::find(*m_companyAgreement, QStringLiteral("version"))).value_or(QString());
    co_await acceptCompanyAgreementRequest(m_client, version);
}

// Uses nothing of this object after the await, during which the home page, and this object with
// it, may be destroyed.
QCoro::Task<void> AgreementCheck::signOutAndReturnToSignIn()
{
    // The root answers the end of the session by making the sign-in screen the only route.
    co_await m_session.signOut();
}

} // namespace auth
