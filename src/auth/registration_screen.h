#pragma once
// The registration and company-join page on the designed sign-in layout: the e-mail address, then
// a six-digit code sent to it, then either the welcome back of an existing account (join the
// company with it) or the details of a new account (name, password, time zone). A view over
// RegistrationController; it closes itself, with a sign-in reply when the join or a provider
// sign-in gave one.
#include "auth/registration_controller.h"
#include "ui/screen.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace api { class ApiClient; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
class TimezoneDropdown;
}
namespace ui { class FormField; }

namespace auth {

class PasswordField;
class ProviderSignInState;
class SignInPageFrame;

class RegistrationScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "registration-screen";
    static constexpr char kEmailField[] = "register_email_field";
    static constexpr char kNameField[] = "register_name_field";
    static constexpr char kPasswordField[] = "register_password_field";
    static constexpr char kConfirmField[] = "register_confirm_password_field";
    static constexpr char kSubmit[] = "register_submit_button";
    static constexpr char kSendCode[] = "join_send_code";
    static constexpr char kCodeField[] = "join_code_field";
    static constexpr char kVerifyCode[] = "join_verify_code";
    static constexpr char kResendCode[] = "join_resend_code";
    static constexpr char kChangeEmail[] = "join_change_email";
    static constexpr char kWelcomeBack[] = "join_welcome_back";
    static constexpr char kJoinExisting[] = "join_existing_button";
    static constexpr char kTimezone[] = "register_timezone";
    static constexpr char kIntro[] = "join_email_intro";
    static constexpr char kExistingText[] = "join_existing_text";
    static constexpr char kBusyRingPrefix[] = "register_busy_";  // + the step's name

    // The page takes `controller` over; `locale` is the provider buttons' language and the
    // language menu's.
    RegistrationScreen(const settings::CompanySiteSettings &site, settings::LocaleController *locale,
                       RegistrationController *controller, QWidget *parent = nullptr);

    RegistrationController *controller() const { return m_controller; }
    SignInPageFrame *frame() const { return m_frame; }
    settings::TimezoneDropdown *timezoneField() const { return m_timezone; }

protected:
    void retranslate() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildEmailStep();
    QWidget *buildCodeStep();
    QWidget *buildExistingStep();
    QWidget *buildDetailsStep();
    QStackedWidget *submitSlot(QPushButton *button, const char *stepName);
    void refresh();
    // The first control of a step's own part of the form (where Enter in the e-mail field goes).
    QWidget *stepEntryControl(RegistrationStep step) const;
    void showMessage(const QString &text, bool replaceCurrent);
    void submitRegistration();

    RegistrationController *m_controller;
    settings::LocaleController *m_locale;
    ProviderSignInState *m_providerState = nullptr;
    SignInPageFrame *m_frame = nullptr;
    bool m_focusedOnce = false;
    RegistrationStep m_shownStep = RegistrationStep::Email;
    ui::FormField *m_emailField = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_steps[4] = {};
    QStackedWidget *m_slots[4] = {};
    QLabel *m_intro = nullptr;
    QPushButton *m_sendCode = nullptr;
    ui::FormField *m_codeField = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_resend = nullptr;
    QPushButton *m_changeEmail = nullptr;
    QLabel *m_welcome = nullptr;
    QLabel *m_existingText = nullptr;
    QLabel *m_companySees = nullptr;
    QPushButton *m_joinExisting = nullptr;
    ui::FormField *m_nameField = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_passwordLabel = nullptr;
    PasswordField *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    PasswordField *m_confirm = nullptr;
    settings::TimezoneDropdown *m_timezone = nullptr;
    QPushButton *m_register = nullptr;
};

// What the sign-in screen does with a reply the page closed with.
using RegistrationReplySink = std::function<void(json::Object reply)>;

// The registration page with its controller, ready to be pushed. `deviceZone` replaces the
// device's time-zone detection (tests).
RegistrationScreen *makeRegistrationRoute(api::ApiClient &client, settings::LocaleController &locale,
                                          const settings::CompanySiteSettings &site, RegistrationReplySink onSignInReply,
                                          RegistrationController::TimeZoneSource deviceZone = {});

} // namespace auth
