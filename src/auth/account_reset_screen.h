#pragma once
// The account reset page on the designed sign-in layout: the e-mail address and "Send Reset
// Code"; once a code was sent, the six-box code, "Resend Code" with its countdown, the new
// password with its confirmation and "Reset Access". A view over AccountResetController, which
// does the requests; the page closes itself after a successful reset.
#include "auth/account_reset_controller.h"
#include "ui/screen.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace api { class ApiClient; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
}
namespace ui { class FormField; }

namespace auth {

class PasswordField;
class SignInPageFrame;
class SixDigitCodeField;

class AccountResetScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "account-reset-screen";
    static constexpr char kEmailField[] = "reset-access-email-field";
    static constexpr char kCodeLabel[] = "reset-access-code-label";
    static constexpr char kResend[] = "reset-access-resend-code";
    static constexpr char kPasswordField[] = "reset-access-password-field";
    static constexpr char kConfirmField[] = "reset-access-confirm-field";
    static constexpr char kSubmit[] = "reset-access-submit";
    static constexpr char kBusyRing[] = "reset-access-busy";

    // `email` starts the e-mail field; the page takes `controller` over; `locale` gives the
    // language menu (none without it).
    AccountResetScreen(const settings::CompanySiteSettings &site, settings::LocaleController *locale, const QString &email,
                       AccountResetController *controller, QWidget *parent = nullptr);

    AccountResetController *controller() const { return m_controller; }
    SixDigitCodeField *codeField() const { return m_codeField; }
    SignInPageFrame *frame() const { return m_frame; }
    QString code() const { return m_code; }

protected:
    void retranslate() override;
    void restyle() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    void refresh();
    void submit();
    void showMessage(const QString &text);

    AccountResetController *m_controller;
    QString m_code;
    bool m_focusedOnce = false;
    bool m_codeShown = false;
    SignInPageFrame *m_frame = nullptr;
    ui::FormField *m_emailField = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_codeSection = nullptr;
    QLabel *m_codeLabel = nullptr;
    SixDigitCodeField *m_codeField = nullptr;
    QPushButton *m_resend = nullptr;
    QLabel *m_passwordLabel = nullptr;
    PasswordField *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    PasswordField *m_confirm = nullptr;
    QStackedWidget *m_submitSlot = nullptr;
    QPushButton *m_submit = nullptr;
};

// The reset page with its controller, ready to be pushed. `timers` gives the countdown's timer
// (a Qt timer without one).
AccountResetScreen *makeAccountResetRoute(api::ApiClient &client, const settings::CompanySiteSettings &site,
                                          settings::LocaleController *locale, const QString &email,
                                          timing::TimerFactory timers = {});

} // namespace auth
