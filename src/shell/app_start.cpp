// Start-up: checks the configuration and the server address, creates the application context,
// installs the hooks of failed backend replies and starts the root in the engine's view.
#include "shell/app_host.h"

#include "platform/services.h"
#include "settings/system_theme.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/root_update_check.h"
#include "shell/server_not_configured_app.h"
#include "shell/start_up.h"
#include "core/endpoints.h"
#include "ui/async.h"
#include "ui/plain_text.h"
#include "ui/theme.h"
#include "ui/wheel_guard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

namespace shell {
namespace {

QVBoxLayout *viewLayout(QWidget *view)
{
    if (auto *layout = qobject_cast<QVBoxLayout *>(view->layout()))
        return layout;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void showNotConfigured(const AppHost &host, const QString &reason)
{
    ui::theme().setMode(ui::ThemeMode::System);
    viewLayout(host.view)->addWidget(new ServerNotConfiguredApp(reason, host.view));
    if (host.rootReady)
        host.rootReady();
}

void loadTimeZoneData()
{
    if (QTimeZone::availableTimeZoneIds().isEmpty())
        qDebug().noquote() << "Unable to load the time zone data: no time zones are available";
}

// False (the reason shown) when the configuration or the server address is refused.
bool configurationAccepted(const AppHost &host)
{
    // A refused configuration is shown with its reason instead of leaving an empty window.
    try {
        const auto config = loadFrontendConfig(QDir(host.assetsPath).filePath(QStringLiteral(".env")));
        rejectSecretConfigKeys(config);
    } catch (const StartupStateError &e) {
        qDebug().noquote() << e.message();
        showNotConfigured(host, e.message());
        return false;
    }
    try {
        if (const auto address = addressToCheck())
            requireServerConfigured(*address);
    } catch (const StartupStateError &e) {
        showNotConfigured(host, e.message());
        return false;
    }
    return true;
}

QCoro::Task<void> runMain(AppHost host)
{
    QPointer<QWidget> view = host.view;
    ui::installScrollWheelGuard();
    loadTimeZoneData();
    if (!configurationAccepted(host))
        co_return;

    auto &systemTheme = *new settings::SystemThemeWatcher(view);
    systemTheme.start();

    if (platform::hasWindowManager())
        platform::windowManager().setPreventClose(true);

    // The context goes after the view's children (the root and every screen) are gone.
    auto *context = new AppContext;
    context->alertSounds.setAssetsPath(host.assetsPath);
    QObject::connect(view, &QObject::destroyed, [context] { delete context; });
    context->installBackendHooks();
    try {
        QObject::connect(&platform::notifications(), &platform::Notifications::tapped, view,
                         [context](const QString &payload) {
                             context->notificationTaps.recordTap(payload);
                             // A click on a notification brings the window forward.
                             if (platform::hasWindowManager()) {
                                 platform::windowManager().bringToFront();
                                 platform::windowManager().focus();
                             }
                         });
    } catch (const platform::PlatformError &) {
    }
    auth::SessionState &session = context->session;
    QObject::connect(&session, &auth::SessionState::tokenIssued, &session, [context](const QString &token) {
        ui::startDetached(&context->session, writeDataSyncSession(context->session, token),
                          "Data-sync notification session start failed: ");
    });
    // The server region comes first: the session is restored against the region in force.
    co_await context->serverRegistry.initServerRegistry();
    if (!view)
        co_return;
    co_await session.restoreRememberedSession();
    if (!view)
        co_return;
    co_await context->serverRegistry.restoreServerForSession();
    if (!view)
        co_return;
    settings::AppActivityState &activity = context->activity;
    context->serverRegistry.startServerRecheckTimer([&activity] { return activity.isAppActive(); });

    context->siteSettings.loadCompanySiteSettings();
    ui::startDetached(view, settings::loadSiteInfo(context->siteApi, context->locale, context->siteSettings),
                      "Unable to load the company site info: ");

    auto *root = new AppRoot(*context, view);
    new RootUpdateCheck(*root);  // a newer release is offered after each sign-in
    viewLayout(view)->addWidget(root);
    if (host.rootReady)
        host.rootReady();
}

} // namespace

void startApplication(AppHost host)
{
    if (!host.keepInstalledPlatform) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
        platform::installRealImplementations(host.registeredPlugins ? host.registeredPlugins() : QStringList());
    }
    endpoints::applyTestOverridesFromEnvironment();
    // Before the first widget: labels and tooltips never read backend text as markup.
    ui::installTextGuards();
    if (platform::hasWindowManager())
        platform::windowManager().attach(host.view->window());
    ui::startDetached(host.view, runMain(std::move(host)), "Start-up failed: ");
}

} // namespace shell
