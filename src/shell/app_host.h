#pragma once
// What the engine handed the application at start: its view, assets, arguments and plug-ins.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace auth { class SessionState; }

namespace api { class ServerRegistry; }

namespace shell {

class AppRoot;
class LocaleController;
class ServerNotConfiguredApp;
class TextSizeSetting;
class ThemeModeSetting;

struct AppHost {
    QWidget *view = nullptr;
    QString assetsPath;
    QStringList arguments;
    std::function<QStringList()> registeredPlugins;
    std::function<void()> rootReady;
    // Leave the platform facilities as they are (tests install doubles first).
    bool keepInstalledPlatform = false;
};

AppHost &appHost();

// What start-up made; all of it lives in the view and goes with it.
struct RunningApp {
    QPointer<api::ServerRegistry> serverRegistry;
    QPointer<auth::SessionState> session;
    QPointer<LocaleController> locale;
    QPointer<ThemeModeSetting> themeMode;
    QPointer<TextSizeSetting> textSize;
    QPointer<AppRoot> root;
    QPointer<ServerNotConfiguredApp> notConfigured;
    bool finished = false;  // start-up has ended (root started, not configured, or refused)
};
RunningApp &runningApp();

// Builds the application into the host's view; started by the entry point once the engine runs.
void startApplication();

} // namespace shell
