#pragma once
// The work behind the account reset page: the first press sends a reset code to the address
// (/request-account-reset), later presses set the new password with it (/reset-account-access).
// It holds the page's flags and the resend countdown and raises the texts to show; it never
// navigates (the page closes itself once the reset is done).
#include "core/json.h"
#include "core/one_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace api { class ApiClient; }

namespace auth {

// What the reset page's fields hold when the user presses its button.
struct AccountResetForm {
    QString email;
    QString code;
    QString password;
    QString confirmation;
};

class AccountResetController : public QObject {
    Q_OBJECT
public:
    static constexpr int kResendSeconds = 60;
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kCodeLength = 6;
    // `timers` gives the one-second timer of the resend countdown (tests pass a timer on their own clock).
    explicit AccountResetController(api::ApiClient &client, timing::TimerFactory timers = {}, QObject *parent = nullptr);
    ~AccountResetController() override;

    bool busy() const { return m_busy; }
    bool codeSent() const { return m_codeSent; }
    bool resending() const { return m_resending; }
    int resendCountdown() const { return m_countdown; }
    bool canResend() const { return !m_resending && !m_busy && m_countdown < 1; }

    // Ignored while busy. Before a code was sent only the e-mail is checked and a code is asked
    // for; after it the code and the new password are checked too and the password is set.
    void submitAccountReset(const AccountResetForm &form);
    // Ignored unless canResend(); sends a new code to the trimmed address.
    void resendResetCode(const QString &email);

Q_SIGNALS:
    // Any flag or the countdown changed.
    void changed();
    // A text for the snack bar, in the current language.
    void messageRaised(const QString &text);
    // The new password is set: the page closes.
    void resetCompleted();

private:
    QCoro::Task<void> requestCode(QString email);
    QCoro::Task<void> resetAccess(QString email, QString code, QString password);
    QCoro::Task<void> resend(QString email);
    // POST without token or site headers; the reply body is not read.
    QCoro::Task<void> postResetRequest(QString path, json::Object body);
    // Asks for a code sent to `email`.
    QCoro::Task<void> postCodeRequest(QString email);
    void startResendCountdown();
    void tick();
    void setBusy(bool busy);

    api::ApiClient &m_client;
    std::unique_ptr<timing::OneShotTimer> m_timer;
    bool m_busy = false;
    bool m_codeSent = false;
    bool m_resending = false;
    int m_countdown = 0;
};

} // namespace auth
