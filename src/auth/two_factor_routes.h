#pragma once
// The two-factor pages with their controllers, ready to be pushed: the sign-in screen's reply
// router asks for them, the Authenticator App page opens the set-up page itself.
#include "auth/sign_in_types.h"
#include "auth/two_factor_controller.h"

#include <functional>

namespace api { class ApiClient; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
}

namespace auth {

class AuthenticatorCodeScreen;
class AuthenticatorSetupScreen;
class SessionState;

struct TwoFactorServices {
    SessionState &session;
    api::ApiClient &client;
    settings::LocaleController &locale;
    const settings::CompanySiteSettings &site;
    // Told before a session starts from one of these pages (the signed-in home's hints).
    std::function<void(const SignInHints &)> onSessionStarting;
};

// The set-up page; a signed-in enrolment closes it with true once confirmed.
AuthenticatorSetupScreen *makeAuthenticatorSetupRoute(const TwoFactorServices &services, AuthenticatorEnrolment enrolment);
AuthenticatorCodeScreen *makeAuthenticatorCodeRoute(const TwoFactorServices &services, AuthenticatorCodeRequest request);

} // namespace auth
