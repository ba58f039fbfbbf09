// The runner: creates the main window, hosts the engine with the application library from
// the data folder beside the program, and runs the event loop until the window closes.
#include "engine/engine.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace {

const char *const kPlugins[] = {"audio_playback", "file_selector", "secure_storage", "time_zone", "screen_info",
                                "url_launcher",   "share",         "window_manager", "bring_to_front"};

void showWindow(void *window) { static_cast<QWidget *>(window)->show(); }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString data = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    const std::string assets = QDir(data).filePath(QStringLiteral("assets")).toStdString();
    const std::string icu = QDir(data).filePath(QStringLiteral("icudtl.dat")).toStdString();
    const std::string library = QDir(data).filePath(QStringLiteral("app.so")).toStdString();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<const char *> argvUtf8;
    for (auto &a : args)
        argvUtf8.push_back(a.c_str());

    QvEngineProject project{sizeof(QvEngineProject), assets.c_str(), icu.c_str(), library.c_str(),
                            int(argvUtf8.size()), argvUtf8.data()};
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    QvEngineRef engine = QvEngineCreate(&project);
    QvViewControllerRef controller = engine ? QvViewControllerCreate(1280, 720, engine) : nullptr;
    if (!controller)
        return 1;
    QvEngineRef running = QvViewControllerGetEngine(controller);
    for (const char *name : kPlugins)
        QvPluginRegistrarMarkRegistered(QvEngineGetPluginRegistrar(running, name));
    layout->addWidget(static_cast<QWidget *>(QvViewGetNativeWindow(QvViewControllerGetView(controller))));
    QvEngineSetNextFrameCallback(running, showWindow, &window);
    QvViewControllerForceRedraw(controller);
    const int rc = app.exec();
    layout->removeWidget(static_cast<QWidget *>(QvViewGetNativeWindow(QvViewControllerGetView(controller))));
    QvViewControllerDestroy(controller);
    return rc;
}
