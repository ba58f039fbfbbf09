#pragma once
// The two-factor pages a sign-in reply can lead to: enrolling an authenticator app, and entering
// an authenticator code. For now each is a titled page that holds what the reply handed over.
#include "auth/sign_in_controller.h"
#include "ui/screen.h"

class QLabel;

namespace auth {

class AuthenticatorSetupScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "authenticator-setup-screen";
    static constexpr char kTitle[] = "authenticator-setup-title";

    explicit AuthenticatorSetupScreen(AuthenticatorSetupRequest request, QWidget *parent = nullptr);
    const AuthenticatorSetupRequest &request() const { return m_request; }
    QString code() const { return QString(); }
    bool busy() const { return false; }

protected:
    void retranslate() override;

private:
    AuthenticatorSetupRequest m_request;
    QLabel *m_title;
};

class AuthenticatorCodeScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "authenticator-code-screen";
    static constexpr char kTitle[] = "authenticator-code-title";

    explicit AuthenticatorCodeScreen(AuthenticatorCodeRequest request, QWidget *parent = nullptr);
    const AuthenticatorCodeRequest &request() const { return m_request; }

protected:
    void retranslate() override;

private:
    AuthenticatorCodeRequest m_request;
    QLabel *m_title;
};

} // namespace auth
