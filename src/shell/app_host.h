#pragma once
// What the engine handed the application at start: its view, assets, arguments and plug-ins.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace shell {

struct AppHost {
    QWidget *view = nullptr;
    QString assetsPath;
    QStringList arguments;
    std::function<QStringList()> registeredPlugins;
    std::function<void()> rootReady;
};

AppHost &appHost();

// Builds the application into the host's view; started by the entry point once the engine runs.
void startApplication();

} // namespace shell
