// Start-up: checks the configuration and the server address, creates the long-lived state,
// installs the hooks of failed backend replies and starts the root in the engine's view.
#include "shell/app_host.h"

#include "api/server_registry.h"
#include "ui/scope.h"

#include "auth/session_state.h"
#include "core/endpoints.h"
#include "platform/services.h"
#include "shell/app_root.h"
#include "shell/company_site_settings.h"
#include "shell/display_settings.h"
#include "shell/locale_controller.h"
#include "shell/notification_payload.h"
#include "shell/server_not_configured_app.h"
#include "shell/start_up.h"
#include "shell/system_theme.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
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

void signalRootReady()
{
    runningApp().finished = true;
    if (appHost().rootReady)
        appHost().rootReady();
}

void showNotConfigured(QWidget *view, const QString &reason)
{
    ui::theme().setMode(ui::ThemeMode::System);
    auto *screen = new ServerNotConfiguredApp(reason, view);
    viewLayout(view)->addWidget(screen);
    runningApp().notConfigured = screen;
    signalRootReady();
}

void loadTimeZoneData()
{
    if (QTimeZone::availableTimeZoneIds().isEmpty())
        qDebug().noquote() << "Unable to load the time zone data: no time zones are available";
}

QCoro::Task<void> runMain()
{
    AppHost &host = appHost();
    QPointer<QWidget> view = host.view;
    RunningApp &app = runningApp();
    app = RunningApp{};
    try {
        loadTimeZoneData();

        // A refused configuration is shown with its reason instead of leaving an empty window.
        try {
            const auto config = loadFrontendConfig(QDir(host.assetsPath).filePath(QStringLiteral(".env")));
            rejectSecretConfigKeys(config);
        } catch (const StartupStateError &e) {
            qDebug().noquote() << e.message();
            showNotConfigured(view, e.message());
            co_return;
        }
        try {
            if (const auto address = addressToCheck())
                requireServerConfigured(*address);
        } catch (const StartupStateError &e) {
            showNotConfigured(view, e.message());
            co_return;
        }

        auto &systemTheme = *new SystemThemeWatcher(view);
        systemTheme.start();

        if (platform::hasWindowManager())
            platform::windowManager().setPreventClose(true);

        auto *registry = new api::ServerRegistry(view);
        app.serverRegistry = registry;

        auto *session = new auth::SessionState(view);
        app.session = session;
        session->onTokenChanged = [session](const QString &token) { writeDataSyncSession(*session, token); };
        co_await session->restoreRememberedSession();
        if (!view)
            co_return;

        auto *locale = new LocaleController({}, view);
        app.locale = locale;
        CompanySiteSettings::instance().loadCompanySiteSettings();
        loadSiteInfo(*locale);
        CompanyBrandingSync::setGlobal(new CompanyBrandingSync(*session, *locale, CompanySiteSettings::instance(), view));
        auto *themeMode = new ThemeModeSetting(view);
        auto *textSize = new TextSizeSetting(view);
        app.themeMode = themeMode;
        app.textSize = textSize;

        installSessionHooks(*session);

        auto *root = new AppRoot(*session, *locale, *themeMode, *textSize, view);
        ui::provide(root, registry);
        ui::provideGlobally(registry);
        viewLayout(view)->addWidget(root);
        app.root = root;
        signalRootReady();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Start-up failed: " + QString::fromUtf8(e.what());
        app.finished = true;
    }
}

} // namespace

void startApplication()
{
    AppHost &host = appHost();
    if (!host.keepInstalledPlatform) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
        platform::installRealImplementations(host.registeredPlugins ? host.registeredPlugins() : QStringList());
    }
    endpoints::applyTestOverridesFromEnvironment();
    if (platform::hasWindowManager())
        platform::windowManager().attach(host.view->window());
    try {
        QObject::connect(&platform::notifications(), &platform::Notifications::tapped, host.view,
                         [](const QString &payload) { NotificationTaps::instance().recordTap(payload); });
    } catch (const platform::PlatformError &) {
    }
    runMain();
}

} // namespace shell
