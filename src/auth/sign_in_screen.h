#pragma once
// The sign-in screen: e-mail, password, remember me and the optional elements of the company's
// sign-in page design, laid out by SignInPageFrame. A view: it shows the site's name and the busy
// state and emits what the user asked for; SignInController does the sign-in.
#include "auth/sign_in_types.h"
#include "core/json.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace api { class ServerRegistry; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
}
namespace ui { class FormField; }

namespace auth {

class PasswordField;
class ProviderSignInState;
class SignInPageFrame;

// What the sign-in screen shows besides its form; each member may be missing (its element then
// takes no room).
struct SignInScreenServices {
    const settings::CompanySiteSettings &site;
    api::ServerRegistry *serverRegistry = nullptr;  // the "server" element
    settings::LocaleController *locale = nullptr;   // the title's product name, the "language" element
    bool rememberMeAtStart = false;                 // the session's remember me: prefill the e-mail
};

// "Quorvane", or the product's Chinese names for Chinese locale tags.
QString productNameForLocale(const QString &localeTag);

class SignInScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "sign-in-screen";
    static constexpr char kTitle[] = "auth_title";
    static constexpr char kEmailField[] = "login_email_field";
    static constexpr char kPasswordField[] = "login_password_field";
    static constexpr char kSubmitButton[] = "login_submit_button";
    static constexpr char kBusyRing[] = "login_busy_ring";
    static constexpr char kRememberMe[] = "sign-in-remember-me";
    static constexpr char kWelcome[] = "auth_welcome";
    static constexpr char kSupport[] = "auth_support";
    static constexpr char kTelegram[] = "auth_telegram";
    static constexpr char kJoinCompany[] = "login_join_company";
    static constexpr char kReset[] = "auth_reset";
    static constexpr char kRegister[] = "auth_register";

    explicit SignInScreen(const settings::CompanySiteSettings &site, QWidget *parent = nullptr);
    explicit SignInScreen(const SignInScreenServices &services, QWidget *parent = nullptr);

    // While busy the submit button gives way to a progress ring.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    bool rememberMe() const { return m_rememberMe; }
    // Shows a text in the window's snack bar.
    void showMessage(const QString &text);
    // Asks whether to join `company` with this account; true to join.
    QCoro::Task<bool> confirmCompanyJoin(QString company);
    // Where a provider sign-in's reply goes (the "google" element); returns when it was handled.
    using ProviderReplyHandler = std::function<QCoro::Task<void>(json::Object reply)>;
    void setProviderReplyHandler(ProviderReplyHandler handler) { m_onProviderReply = std::move(handler); }
    SignInPageFrame *frame() const { return m_frame; }

Q_SIGNALS:
    // Enter in the password field or the submit button.
    void passwordSignInRequested(const auth::PasswordSignIn &form);
    // The "reset" element, with the e-mail field trimmed.
    void accountResetRequested(const QString &email);
    // The "register" element.
    void registrationRequested();

protected:
    void retranslate() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    QString screenTitle() const;
    void submit();
    void prefillRememberedEmail();

    const settings::CompanySiteSettings &m_site;
    api::ServerRegistry *m_registry;
    settings::LocaleController *m_locale;
    bool m_prefill;
    SignInPageFrame *m_frame = nullptr;
    ui::FormField *m_emailField = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_passwordLabel = nullptr;
    PasswordField *m_password = nullptr;
    QStackedWidget *m_submitSlot = nullptr;
    QPushButton *m_submit = nullptr;
    // While the design shows the "remember" element. The box goes with the frame, which QWidget's
    // destructor deletes after ~SignInScreen ran: a QPointer, not a destroyed() handler writing here.
    QPointer<QCheckBox> m_remember;
    bool m_rememberMe = false;
    bool m_busy = false;
    bool m_focusedOnce = false;
    ProviderReplyHandler m_onProviderReply;
    ProviderSignInState *m_providerState = nullptr;
};

} // namespace auth
