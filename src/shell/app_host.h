#pragma once
// What the engine hands the application at start: its view, assets, arguments and plug-ins.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace shell {

struct AppHost {
    QWidget *view = nullptr;
    QString assetsPath;
    QStringList arguments;
    std::function<QStringList()> registeredPlugins;
    // Called once the view shows the root or the not-configured screen.
    std::function<void()> rootReady;
    // Leave the platform facilities as they are (tests install doubles first).
    bool keepInstalledPlatform = false;
};

// Builds the application into the host's view: checks the configuration, creates the application
// context (it lives as long as the view) and the root. Started by the entry point once the engine runs.
void startApplication(AppHost host);

} // namespace shell
