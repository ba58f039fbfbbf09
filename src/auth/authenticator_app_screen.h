#pragma once
// The signed-in Authenticator App page: whether an authenticator is configured, and the way to
// enrol a new one (after the password is asked for again). It loads the profile when first shown
// and again after a finished enrolment. The password dialog starts the set-up itself and stays
// open, busy, until it succeeds; a refusal shows under the password (when it names it) or on the
// dialog's message line, and the password stays as typed.
#include "auth/two_factor_routes.h"
#include "core/json.h"
#include "ui/future.h"
#include "ui/navigator.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QStackedWidget;

namespace ui { class TappableRow; }

namespace auth {

class AuthenticatorAppScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "authenticator-app-screen";
    static constexpr char kTitle[] = "authenticator-app-title";
    static constexpr char kStatus[] = "authenticator-app-status";
    static constexpr char kConfigure[] = "authenticator-app-configure";
    static constexpr char kLoading[] = "authenticator-app-loading";
    static constexpr char kPasswordDialog[] = "authenticator-password-dialog";
    static constexpr char kPasswordContinue[] = "authenticator-password-continue";
    static constexpr char kPasswordClose[] = "authenticator-password-close";
    static constexpr char kPasswordField[] = "authenticator-password";
    static constexpr char kPasswordMessage[] = "authenticator-password-message";
    // The set-up page is opened through this (the root's navigator); its result tells whether the
    // enrolment finished.
    using PushRoute = std::function<ui::Future<ui::RouteResult>(QWidget *page, QString name)>;

    AuthenticatorAppScreen(TwoFactorServices services, PushRoute push, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const json::Object &profile() const { return m_profile; }

    // Loads the profile (only with a token); a failure shows its text.
    QCoro::Task<void> loadAuthenticatorProfile();
    // Asks for the password, starts the set-up and opens the set-up page.
    QCoro::Task<void> configureAuthenticator();

protected:
    void retranslate() override;
    void restyle() override;

private:
    // The password dialog; the set-up reply, or nothing when it was closed.
    QCoro::Task<std::optional<json::Object>> askPasswordAndStartSetup(QString token);
    void showError(const std::exception &error);
    void showProfile();

    TwoFactorServices m_services;
    PushRoute m_push;
    json::Object m_profile;
    bool m_loading = true;
    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusText = nullptr;
    ui::TappableRow *m_configure = nullptr;
    QLabel *m_configureIcon = nullptr;
    QLabel *m_configureTitle = nullptr;
    QLabel *m_chevron = nullptr;
};

} // namespace auth
