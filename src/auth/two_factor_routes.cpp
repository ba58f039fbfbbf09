/*
 * Builds each two-factor page together with its own controller and wires them both ways: the
 * page's code request goes to the controller, and the controller's busy state and messages come
 * back to the page. The request or enrolment travels inside the connection, so the page only has
 * to supply the typed code.
 */
#include "auth/two_factor_routes.h"

#include "auth/authenticator_screens.h"
#include "auth/recovery_codes_dialog.h"
#include "ui/dialogs.h"

#include <QPointer>

namespace auth {

AuthenticatorSetupScreen *makeAuthenticatorSetupRoute(const TwoFactorServices &services, AuthenticatorEnrolment enrolment)
{
    auto *screen = new AuthenticatorSetupScreen(enrolment.request, enrolment.accessToken);
    // The screen is the controller's parent, so the controller is deleted with it and the raw
    // pointers captured below stay valid as long as the connections can fire.
    auto *controller = new TwoFactorController(services.session, services.client, services.locale, screen);
    controller->setRecoveryCodesPresenter([screen](QStringList codes) { return showRecoveryCodes(screen, std::move(codes)); });
    // The enrolment is captured by copy, since the parameter is gone once this function returns
    // while the user may submit codes repeatedly.
    QObject::connect(screen, &AuthenticatorSetupScreen::confirmRequested, controller,
                     [controller, enrolment](const QString &code) { controller->confirmAuthenticatorSetup(enrolment, code); });
    QObject::connect(controller, &TwoFactorController::busyChanged, screen, &AuthenticatorSetupScreen::setBusy);
    QObject::connect(controller, &TwoFactorController::messageRaised, screen, &AuthenticatorSetupScreen::showMessage);
    QObject::connect(controller, &TwoFactorController::enrolmentConfirmed, screen,
                     [screen] { ui::popDialog(screen, QVariant(true)); });
    // An empty std::function must not be connected, because calling it would throw
    // std::bad_function_call.
    if (services.onSessionStarting)
        QObject::connect(controller, &TwoFactorController::sessionStarting, screen, services.onSessionStarting);
    return screen;
}

AuthenticatorCodeScreen *makeAuthenticatorCodeRoute(const TwoFactorServices &services, AuthenticatorCodeRequest request)
{
    auto *screen = new AuthenticatorCodeScreen(request, services.site, &services.locale);
    auto *controller = new TwoFactorController(services.session, services.client, services.locale, screen);
    // No recovery codes presenter is set for this page, as the verify path never shows codes.
    QObject::connect(screen, &AuthenticatorCodeScreen::verifyRequested, controller,
                     [controller, request](const QString &code) { controller->verifyAuthenticatorCode(request, code); });
    QObject::connect(controller, &TwoFactorController::busyChanged, screen, &AuthenticatorCodeScreen::setBusy);
    QObject::connect(controller, &TwoFactorController::messageRaised, screen, &AuthenticatorCodeScreen::showMessage);
    if (services.onSessionStarting)
        QObject::connect(controller, &TwoFactorController::sessionStarting, screen, services.onSessionStarting);
    return screen;
}

} // namespace auth
