#pragma once
// The work behind the registration page: an e-mail code (/company-join/start and
// /company-join/verify), then either a new account (/register) or joining the site's company with
// the account the address already has (/company-join/existing). It holds the page's step and
// flags and raises the texts to show; it never signs in: a join or provider reply is handed back
// for the sign-in screen's reply router, a registration just closes the page.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace settings { class LocaleController; }

namespace auth {

enum class RegistrationStep { Email, Code, Existing, Details };

// What the details step holds when the user presses "Register".
struct RegistrationForm {
    QString email;
    QString name;
    QString password;
    QString confirmation;
};

class RegistrationController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinPasswordLength = 8;
    // Gives the device's zone (deviceTimeZone() without one).
    using TimeZoneSource = std::function<QCoro::Task<QString>()>;

    RegistrationController(api::ApiClient &client, const settings::LocaleController &locale,
                           TimeZoneSource deviceZone = {}, QObject *parent = nullptr);

    RegistrationStep step() const { return m_step; }
    bool submitting() const { return m_submitting; }
    QString timezone() const { return m_timezone; }
    bool timezoneChosen() const { return m_timezoneChosen; }
    const std::optional<QString> &joinToken() const { return m_joinToken; }
    const std::optional<QString> &existingName() const { return m_existingName; }
    QString companyName() const { return m_companyName; }

    // Once, when the page starts: the device's zone unless the user picked one meanwhile.
    void prefillDeviceTimezone();
    // A pick in the time-zone field.
    void chooseTimezone(const QString &zone);
    // The e-mail step's "Continue" and the code step's "Send a new code". Ignored while submitting.
    void submitJoinEmail(const QString &email);
    // The code step's "Continue". Ignored while submitting.
    void submitJoinCode(const QString &email, const QString &code);
    // "Use another email": back to the e-mail step. Ignored while submitting.
    void useAnotherEmail();
    // The details step's "Register". Ignored while submitting.
    void submitRegistration(const RegistrationForm &form);
    // The welcome-back step's "Join …". Ignored while submitting or without a join token.
    void submitJoinExisting(const QString &email);
    // The reply of the page's provider buttons.
    void onRegistrationProviderResult(const json::Object &reply);

Q_SIGNALS:
    void changed();
    // A text for the snack bar; with `replaceCurrent` the one on display is hidden first.
    void messageRaised(const QString &text, bool replaceCurrent);
    // The page closes with nothing (after a registration or a pending provider sign-in).
    void closed();
    // The page closes with a sign-in reply for the sign-in screen.
    void closedWithSignInReply(const json::Object &reply);

private:
    QCoro::Task<void> prefill();
    QCoro::Task<void> startJoin(QString email);
    QCoro::Task<void> verifyCode(QString email, QString code);
    QCoro::Task<void> registerAccount(RegistrationForm form);
    QCoro::Task<void> joinExisting(QString email, QString joinToken);
    void setSubmitting(bool on);

    api::ApiClient &m_client;
    const settings::LocaleController &m_locale;
    TimeZoneSource m_deviceZone;
    RegistrationStep m_step = RegistrationStep::Email;
    bool m_submitting = false;
    QString m_timezone = QStringLiteral("UTC");
    bool m_timezoneChosen = false;
    bool m_prefillStarted = false;
    std::optional<QString> m_joinToken;
    std::optional<QString> m_existingName;
    QString m_companyName;
};

} // namespace auth
