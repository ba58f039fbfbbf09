// Starts the real quorvane_app under the X server given by DISPLAY, looks for its window,
// closes it the way a window manager would, and checks the exit code.
//   e2e_probe window <bundle>           the window appears, closes, exit code 0
//   e2e_probe scaled <bundle>           the same at 144 DPI: the window is 1920x1080 at (15, 15)
//   e2e_probe missing-library <bundle>  without data/app.so: exit code 1 and no window
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include "e2e_support.h"

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e_probe window|scaled|missing-library <bundle>\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QString bundle = QString::fromLocal8Bit(argv[2]);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FAIL: no X display\n");
        return 1;
    }
    QTemporaryDir home;
    QTemporaryDir copy;
    if (mode == QLatin1String("missing-library")) {
        // A bundle without the application library.
        QFile::copy(bundle + QStringLiteral("/quorvane_app"), copy.path() + QStringLiteral("/quorvane_app"));
        QFile(copy.path() + QStringLiteral("/quorvane_app")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        QDir().mkpath(copy.path() + QStringLiteral("/data/assets"));
        bundle = copy.path();
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    const bool scaled = mode == QLatin1String("scaled");
    if (scaled)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    p.setProcessEnvironment(env);
    // Started from another folder: the program must find data/ beside itself.
    p.setWorkingDirectory(home.path());
    p.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!p.waitForStarted(10000))
        return e2e::fail("the program did not start", p);
    const Window root = DefaultRootWindow(display);

    if (mode == QLatin1String("missing-library")) {
        if (!p.waitForFinished(20000))
            return e2e::fail("the program did not exit", p);
        if (e2e::findWindow(display, root, "Quorvane"))
            return e2e::fail("a window appeared", p);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 1)
            return e2e::fail("exit code was not 1", p);
        std::printf("PASS: exit code 1 and no window\n");
        return 0;
    }

    Window w = 0;
    if (!e2e::waitFor(30000, [&]() { return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, "Quorvane")); }))
        return e2e::fail("no window titled Quorvane appeared", p);
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    std::printf("window %dx%d at (%d, %d)\n", a.width, a.height, a.x, a.y);
    const QRect expected = scaled ? QRect(15, 15, 1920, 1080) : QRect(10, 10, 1280, 720);
    if (QRect(a.x, a.y, a.width, a.height) != expected)
        return e2e::fail(scaled ? "the window is not 1920x1080 at (15, 15)" : "the window is not 1280x720 at (10, 10)", p);
    e2e::sendClose(display, w);
    if (!p.waitForFinished(15000))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: window shown, closed, exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
