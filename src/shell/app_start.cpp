// Starts the application inside the engine's view.
#include "shell/app_host.h"

#include "core/endpoints.h"
#include "platform/services.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace shell {

void startApplication()
{
    AppHost &host = appHost();
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    endpoints::applyTestOverridesFromEnvironment();
    platform::installRealImplementations(host.registeredPlugins ? host.registeredPlugins() : QStringList());
    if (platform::hasWindowManager())
        platform::windowManager().attach(host.view->window());
    ui::theme().setMode(ui::ThemeMode::Dark);

    auto *navigator = new ui::Navigator(host.view);
    host.view->layout()->addWidget(navigator);
    ui::appNavigatorKey().set(navigator);
    auto *messenger = new ui::Messenger(host.view);
    ui::appMessengerKey().set(messenger);

    auto *home = new QLabel(QStringLiteral("Quorvane"));
    home->setAlignment(Qt::AlignCenter);
    navigator->push(home, QStringLiteral("/"));
    if (host.rootReady)
        host.rootReady();
}

} // namespace shell
