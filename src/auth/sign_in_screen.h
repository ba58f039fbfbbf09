#pragma once
// The sign-in screen: e-mail, password and remember me. A view: it shows the site's name and the
// busy state and emits what the user asked for; SignInController does the sign-in.
#include "auth/sign_in_types.h"
#include "ui/screen.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace settings { class CompanySiteSettings; }
namespace ui { class FormField; }

namespace auth {

class SignInScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "sign-in-screen";
    static constexpr char kTitle[] = "sign-in-title";
    static constexpr char kEmailField[] = "login_email_field";
    static constexpr char kPasswordField[] = "login_password_field";
    static constexpr char kSubmitButton[] = "login_submit_button";
    static constexpr char kRememberMe[] = "sign-in-remember-me";

    explicit SignInScreen(const settings::CompanySiteSettings &site, QWidget *parent = nullptr);

    // While busy the submit button is disabled.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Shows a text in the window's snack bar.
    void showMessage(const QString &text);

Q_SIGNALS:
    // Enter in the password field or the submit button.
    void passwordSignInRequested(const auth::PasswordSignIn &form);

protected:
    void retranslate() override;

private:
    void submit();

    const settings::CompanySiteSettings &m_site;
    QLabel *m_title;
    ui::FormField *m_email;
    ui::FormField *m_password;
    QCheckBox *m_remember;
    QPushButton *m_submit;
    bool m_busy = false;
};

} // namespace auth
