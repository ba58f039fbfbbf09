#pragma once
// After a sign-in the dashboard asks whether a user agreement is due (the company's in a company
// workspace, the service's own otherwise) and, when one is due or the sign-in asked for the
// first-login tips, opens the first-login prompts after the frame. This object is that check, the
// acceptance and the refusal; the dashboard home owns it and supplies the tip actions.
#include "auth/first_login_prompts.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace settings { struct AppLocale; }

namespace auth {

class SessionState;

// GET /users/me/agreement-status.
QCoro::Task<json::Object> agreementStatusRequest(api::ApiClient &client);
// GET /company/agreement?locale=<key>.
QCoro::Task<json::Object> companyAgreementRequest(api::ApiClient &client, QString localeKey);
// POST /users/me/agreement/accept.
QCoro::Task<json::Object> acceptAgreementRequest(api::ApiClient &client);
// POST /company/agreement/accept {version}.
QCoro::Task<json::Object> acceptCompanyAgreementRequest(api::ApiClient &client, QString version);

// The locale key of the agreement calls: the canonical language code ("in" is "id"), and for
// Chinese "zh_Hant" when the script is Hant, else "zh" (the region is not looked at).
QString agreementLocaleKey(const settings::AppLocale &locale);

// What the dashboard home hands the tips.
struct FirstLoginActions {
    std::optional<QString> supportEmail;
    std::function<void()> onSetUpAuthenticator;
    std::function<void()> onConfigureCoins;
    std::function<void()> onContactUs;
};

class AgreementCheck : public QObject {
    Q_OBJECT
public:
    // `home` is the dashboard home: the check lives as long as it and stops when it is gone.
    AgreementCheck(SessionState &session, api::ApiClient &client, std::function<QString()> localeKey, QWidget *home);

    // Asks the backend and, when an agreement is due or `firstLoginTips` is set, emits
    // promptsDue() after the frame. Never fails: a failed request is printed and counts as
    // nothing due.
    QCoro::Task<void> checkAgreementRequired(bool firstLoginTips);
    const std::optional<json::Object> &companyAgreement() const { return m_companyAgreement; }

    // The dialog's inputs: the agreement (the company's body as plain text, else the built-in
    // one), the acceptance and the refusal only when `required`.
    FirstLoginPromptsInputs buildFirstLoginPrompts(bool required, FirstLoginActions actions);
    // Opens the dialog over the home when it is still shown.
    void showFirstLoginPrompts(bool required, FirstLoginActions actions);

    // The acceptance of the held agreement (the company's with its version, else the service's);
    // fails without a token ("No token found"), so the dialog stays on the agreement page.
    QCoro::Task<void> acceptAgreement();
    // Signs out (the backend is told); the root then makes the sign-in screen the only route.
    QCoro::Task<void> signOutAndReturnToSignIn();

Q_SIGNALS:
    void promptsDue(bool agreementRequired);

private:
    SessionState &m_session;
    api::ApiClient &m_client;
    std::function<QString()> m_localeKey;
    QPointer<QWidget> m_home;
    std::optional<json::Object> m_companyAgreement;
};

} // namespace auth
