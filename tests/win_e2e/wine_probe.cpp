// Runs the cross-built Windows runner under Wine in a virtual X server and checks what a user and the
// engine see. One Wine session serves a whole test run:
//   wine_probe setup   --bundle B --state S --prefix P   starts the X server and a Wine server, makes the prefix
//   wine_probe cleanup --bundle B --state S --prefix P   stops both and removes the prefix
//   wine_probe MODE    --bundle B --state S --prefix P   one run of the program, MODE one of:
//     window            the window "Quorvane" appears at (10, 10) with 1280 x 720 after the first frame,
//                       with the program's icon; closing it the way a window manager does ends the
//                       program with exit code 0
//     scaled-144        the same at 144 DPI: 1920 x 1080 at (15, 15)
//     scaled-120        the same at 120 DPI: 1600 x 900 at (12, 12)
//     arguments         the arguments, the plug-ins and the store channel's answers reach the application,
//                       which then closes the window itself: exit code 0
//     missing-library   without data\app.so: exit code 1 and no window
//     broken-library    data\app.so is not a library: exit code 1 and no window
//     refused-start     the application reports that it did not start: exit code 1 and no window
// Without Wine, the X server or the cross build the runs fail when CI is set, and are skipped (exit
// code 77, with the reason) elsewhere.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include "e2e_support.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#include <sys/types.h>

namespace {

constexpr int kSkip = 77;
const char kScreen[] = "2200x1300x24";

struct Options {
    QString mode;
    QString bundle;
    QString state;
    QString prefix;
};

bool runningInCi()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != QLatin1String("0") && ci != QLatin1String("false");
}

// A missing tool or build: a failure in CI, a skip with the reason elsewhere.
int unavailable(const QString &why)
{
    const bool ci = runningInCi();
    std::fprintf(stderr, "%s: %s\nInstall the packages with tools/install-deps.sh and configure the build again.\n",
                 ci ? "FAIL" : "SKIP", qPrintable(why));
    return ci ? 1 : kSkip;
}

// How long a step of the program under Wine may take. Wine starts slowly, and far more slowly while
// the machine is busy with other tests (a start of 20 s has been seen with a full parallel run).
constexpr int kWineStepMs = 90000;

// Polls `cond` for at most `ms`; events are processed meanwhile, so that a QProcess sees its end.
bool waitFor(int ms, const std::function<bool()> &cond, int stepMs = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond())
            return true;
        QThread::msleep(stepMs);
        QCoreApplication::processEvents();
    }
    return cond();
}

// Windows come and go while the tree is walked: an error about a vanished one is no failure.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

struct WineTools {
    QString wine;
    QString wineserver;
    QString xvfb;
};

std::optional<WineTools> findTools(QString *missing)
{
    const QStringList wineFolders = {QStringLiteral("/usr/lib/wine"), QStringLiteral("/usr/lib64/wine")};
    WineTools t;
    t.wine = QStandardPaths::findExecutable(QStringLiteral("wine64"));
    if (t.wine.isEmpty())
        t.wine = QStandardPaths::findExecutable(QStringLiteral("wine64"), wineFolders);
    if (!t.wine.isEmpty())
        t.wineserver = QStandardPaths::findExecutable(QStringLiteral("wineserver"),
                                                      {QFileInfo(t.wine).canonicalPath()});
    if (t.wineserver.isEmpty())
        t.wineserver = QStandardPaths::findExecutable(QStringLiteral("wineserver"), wineFolders);
    t.xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (t.wine.isEmpty())
        *missing = QStringLiteral("wine64 was not found (Debian package wine64)");
    else if (t.wineserver.isEmpty())
        *missing = QStringLiteral("wineserver was not found beside %1").arg(t.wine);
    else if (t.xvfb.isEmpty())
        *missing = QStringLiteral("Xvfb was not found (Debian package xvfb)");
    else
        return t;
    return std::nullopt;
}

QString statePath(const Options &o, const char *name) { return o.state + QLatin1Char('/') + QLatin1String(name); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// What every Wine process of the session runs with: the prefix in the build folder, a home of its
// own (Wine links its user folders to the home's), no debug output, no desktop menu entries and no
// offer to install Mono or Gecko.
QProcessEnvironment wineEnvironment(const Options &o, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), o.prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
    env.insert(QStringLiteral("HOME"), statePath(o, "home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), statePath(o, "home") + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), statePath(o, "home") + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), statePath(o, "home") + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Runs a Wine tool to its end within `ms`; false (with its output printed) when it fails.
bool runWine(const WineTools &t, const Options &o, const QString &display, const QStringList &args, int ms)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(wineEnvironment(o, display));
    p.start(t.wine, args);
    if (!p.waitForFinished(ms)) {
        std::fprintf(stderr, "wine64 %s did not finish in time\n", qPrintable(args.join(QLatin1Char(' '))));
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "wine64 %s failed:\n%s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAll().constData());
        return false;
    }
    return true;
}

// Starts `program` apart from this process (the test runner waits for no output of it).
bool startDetached(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                   const QString &log, qint64 *pid)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(log);
    p.setStandardErrorFile(log, QIODevice::Append);
    return p.startDetached(pid);
}

// Stops the session's Wine server and X server (of this run or one that was never cleaned up) and
// removes the prefix. Every wait is bounded.
void stopSession(const Options &o)
{
    QString missing;
    const auto tools = findTools(&missing);
    const QString display = QString::fromUtf8(readFile(statePath(o, "display")));
    if (tools && QFileInfo::exists(o.prefix)) {
        QProcess k;
        k.setProcessEnvironment(wineEnvironment(o, display));
        k.start(tools->wineserver, {QStringLiteral("-k")});
        if (!k.waitForFinished(20000))
            k.kill();
        k.waitForFinished(2000);
    }
    // Only the session's own X server: a process id from an old run may belong to another program now.
    const qint64 xPid = readFile(statePath(o, "xvfb.pid")).toLongLong();
    const QByteArray command = readFile(QStringLiteral("/proc/%1/cmdline").arg(xPid));
    const bool ours = xPid > 0 && !display.isEmpty() && command.contains("Xvfb") &&
                      command.split('\0').contains(display.toUtf8());
    if (ours && ::kill(pid_t(xPid), SIGTERM) == 0 && !waitFor(5000, [&] { return ::kill(pid_t(xPid), 0) != 0; }))
        ::kill(pid_t(xPid), SIGKILL);
    QFile::remove(statePath(o, "display"));
    QFile::remove(statePath(o, "xvfb.pid"));
    QDir(o.prefix).removeRecursively();
}

// The X server and the Wine server of the session, and its prefix.
int setup(const Options &o)
{
    QString missing;
    const auto tools = findTools(&missing);
    if (!tools)
        return unavailable(missing);
    if (!QFileInfo::exists(o.bundle + QStringLiteral("/quorvane_app.exe")))
        return unavailable(QStringLiteral("the Windows build %1 is missing: x86_64-w64-mingw32-g++-posix or "
                                          "x86_64-w64-mingw32-windres was not found when the build was configured")
                               .arg(o.bundle));
    stopSession(o);
    QDir(o.state).removeRecursively();
    QDir().mkpath(statePath(o, "home"));

    // A free display; the X server ends by itself after 15 minutes if nobody stops it.
    Display *display = nullptr;
    QString name;
    qint64 xPid = 0;
    for (int n = 140; n < 200 && !display; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        name = QStringLiteral(":%1").arg(n);
        if (!startDetached(QStringLiteral("timeout"),
                           {QStringLiteral("900"), tools->xvfb, name, QStringLiteral("-screen"), QStringLiteral("0"),
                            QLatin1String(kScreen), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                           QProcessEnvironment::systemEnvironment(), statePath(o, "xvfb.log"), &xPid))
            continue;
        waitFor(10000, [&] {
            display = XOpenDisplay(name.toLocal8Bit().constData());
            return display || ::kill(pid_t(xPid), 0) != 0;
        }, 100);
        if (!display)
            ::kill(pid_t(xPid), SIGTERM);
    }
    if (!display) {
        std::fprintf(stderr, "FAIL: no X server could be started\n%s\n",
                     readFile(statePath(o, "xvfb.log")).constData());
        return 1;
    }
    XCloseDisplay(display);
    writeFile(statePath(o, "display"), name.toUtf8());
    writeFile(statePath(o, "xvfb.pid"), QByteArray::number(xPid));

    // The Wine server stays up between the runs (five minutes after the last one at most). It needs
    // the prefix's folder; wineboot fills it.
    QDir().mkpath(o.prefix);
    qint64 serverPid = 0;
    if (!startDetached(tools->wineserver, {QStringLiteral("-f"), QStringLiteral("-p300")}, wineEnvironment(o, name),
                       statePath(o, "wineserver.log"), &serverPid)) {
        std::fprintf(stderr, "FAIL: the Wine server did not start\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!runWine(*tools, o, name, {QStringLiteral("wineboot"), QStringLiteral("--init")}, 120000))
        return 1;
    // Wine draws the window frame itself (no window manager runs), so that the X window is the whole
    // Windows window; 96 DPI unless a run asks for another.
    const QString reg = statePath(o, "settings.reg");
    writeFile(reg, "REGEDIT4\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n\"Decorated\"=\"N\"\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"LogPixels\"=dword:00000060\r\n");
    if (!runWine(*tools, o, name, {QStringLiteral("regedit"), QStringLiteral("/S"), reg}, 60000))
        return 1;
    std::printf("PASS: Wine prefix %s made in %.1f s, X server %s\n", qPrintable(o.prefix), t.elapsed() / 1000.0,
                qPrintable(name));
    return 0;
}

int cleanup(const Options &o)
{
    stopSession(o);
    std::printf("PASS: Wine session stopped\n");
    return 0;
}

// --- One run of the program ----------------------------------------------------------------------

struct Expected {
    QRect frame;
    int dpi = 96;
};

bool copyBundle(const QString &from, const QString &to)
{
    QDir().mkpath(to + QStringLiteral("/data/assets"));
    for (const char *file : {"quorvane_app.exe", "quorvane_engine.dll", "data/app.so"}) {
        const QString name = QLatin1String(file);
        QFile::remove(to + QLatin1Char('/') + name);
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

QStringList recordLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

int failRun(const char *what, QProcess &p, const QString &record)
{
    std::fprintf(stderr, "--- record ---\n%s", readFile(record).constData());
    return e2e::fail(what, p);
}

// A run that waits in vain for the store channel's answers closes the window before it fails: the
// channel answers what is still pending as it goes, so the record then shows whether the check had
// finished (its own answer) or was still running ("Microsoft Store check failed").
int closeAndFailRun(const char *what, QProcess &p, const QString &record, Display *display, Window w)
{
    e2e::sendClose(display, w);
    waitFor(10000, [&] { return p.state() == QProcess::NotRunning; });
    return failRun(what, p, record);
}

// The program's own checks of the record: the application started, the first frame was drawn while
// the window was hidden, and the window was shown after it.
const char *checkStartRecord(const QStringList &lines)
{
    const qsizetype started = lines.indexOf(QStringLiteral("app: started with 0 arguments"));
    const qsizetype frame = lines.indexOf(QStringLiteral("engine: frame 1, top-level hidden"));
    const qsizetype shown = lines.indexOf(QStringLiteral("engine: top-level shown"));
    if (started < 0)
        return "the application was not started without arguments";
    if (frame < 0)
        return "no first frame was drawn while the window was hidden";
    if (shown < frame)
        return "the window was not shown after the first frame";
    return nullptr;
}

// The 32 x 32 image of the program's icon file (an icon directory of PNG images).
QImage iconFileImage32(const QString &path)
{
    const QByteArray ico = readFile(path);
    const auto u16 = [&](qsizetype at) { return quint16(uchar(ico[at]) | uchar(ico[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
    if (ico.size() < 6)
        return {};
    for (int i = 0; i < u16(4) && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        const qsizetype entry = 6 + 16 * i;
        if (uchar(ico[entry]) == 32 && uchar(ico[entry + 1]) == 32)
            return QImage::fromData(ico.mid(u32(entry + 12), u32(entry + 8))).convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

// Whether the window's 32 x 32 icon, as Wine hands it to X, is the program's own icon (at 96 DPI;
// at other DPIs the system picks other sizes).
const char *checkIcon(Display *d, Window w)
{
    const QImage expected = iconFileImage32(QStringLiteral(QV_RUNNER_ICON));
    if (expected.isNull())
        return "the program's icon file has no 32 x 32 image";
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
        return "the window has no icon";
    const auto *v = reinterpret_cast<const unsigned long *>(data);  // 32-bit items arrive as longs
    const char *result = "the window has no 32 x 32 icon";
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = v[at], height = v[at + 1];
        if (at + 2 + width * height > count)
            break;
        if (width == 32 && height == 32) {
            result = nullptr;
            for (int y = 0; y < 32 && !result; ++y) {
                for (int x = 0; x < 32 && !result; ++x) {
                    const QRgb want = expected.pixel(x, y);
                    const QRgb got = QRgb(v[at + 2 + unsigned(y) * 32 + unsigned(x)] & 0xffffffffu);
                    const int tolerance = 3;
                    if (qAbs(qAlpha(want) - qAlpha(got)) > tolerance ||
                        (qAlpha(want) > 0 && (qAbs(qRed(want) - qRed(got)) > tolerance ||
                                              qAbs(qGreen(want) - qGreen(got)) > tolerance ||
                                              qAbs(qBlue(want) - qBlue(got)) > tolerance)))
                        result = "the window's icon is not the program's icon";
                }
            }
            break;
        }
        at += 2 + width * height;
    }
    XFree(data);
    return result;
}

int runProgram(const Options &o)
{
    QString missing;
    const auto tools = findTools(&missing);
    if (!tools)
        return unavailable(missing);
    if (!QFileInfo::exists(o.bundle + QStringLiteral("/quorvane_app.exe")))
        return unavailable(QStringLiteral("the Windows build %1 is missing").arg(o.bundle));
    const QString displayName = QString::fromUtf8(readFile(statePath(o, "display")));
    if (displayName.isEmpty())
        return unavailable(QStringLiteral("no Wine session (the setup run did not pass)"));
    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        std::fprintf(stderr, "FAIL: the session's X server %s is gone\n", qPrintable(displayName));
        return 1;
    }
    const Window root = DefaultRootWindow(display);

    const QString &mode = o.mode;
    const QString run = o.state + QStringLiteral("/runs/") + mode;
    QDir(run).removeRecursively();
    if (!copyBundle(o.bundle, run)) {
        std::fprintf(stderr, "FAIL: cannot copy the Windows build into %s\n", qPrintable(run));
        return 1;
    }
    const bool exitsWithOne = mode == QLatin1String("missing-library") || mode == QLatin1String("broken-library") ||
                              mode == QLatin1String("refused-start");
    if (mode == QLatin1String("missing-library"))
        QFile::remove(run + QStringLiteral("/data/app.so"));
    if (mode == QLatin1String("broken-library")) {
        QFile::remove(run + QStringLiteral("/data/app.so"));
        writeFile(run + QStringLiteral("/data/app.so"), QByteArray("MZ but not a library\n").repeated(64));
    }

    QStringList args;
    if (mode == QLatin1String("arguments"))
        args = {QStringLiteral("a"), QStringLiteral("b c"), QString::fromUtf8("ünï 行情"),
                QStringLiteral("--close-when-done")};
    if (mode == QLatin1String("refused-start"))
        args = {QStringLiteral("--refuse-start")};

    Expected expected{QRect(10, 10, 1280, 720), 96};
    if (mode == QLatin1String("scaled-144"))
        expected = {QRect(15, 15, 1920, 1080), 144};
    if (mode == QLatin1String("scaled-120"))
        expected = {QRect(12, 12, 1600, 900), 120};
    // Under load Wine's launcher now and then fails to start its own reg tool at all ("ShellExecuteEx
    // failed: Internal error"); setting the value is idempotent, so the tool is started again.
    const auto setDpi = [&](int dpi) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (runWine(*tools, o, displayName,
                        {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Control Panel\\Desktop"),
                         QStringLiteral("/v"), QStringLiteral("LogPixels"), QStringLiteral("/t"),
                         QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QString::number(dpi),
                         QStringLiteral("/f")},
                        30000))
                return true;
            QThread::msleep(500);
        }
        return false;
    };
    if (expected.dpi != 96 && !setDpi(expected.dpi)) {
        std::fprintf(stderr, "FAIL: cannot set %d DPI in the prefix\n", expected.dpi);
        return 1;
    }
    struct RestoreDpi {
        std::function<void()> fn;
        ~RestoreDpi() { if (fn) fn(); }
    } restore{expected.dpi != 96 ? std::function<void()>([&] { setDpi(96); }) : std::function<void()>()};

    const QString record = run + QStringLiteral("/record.txt");
    QProcessEnvironment env = wineEnvironment(o, displayName);
    env.insert(QStringLiteral("QV_ENGINE_RECORD"),
               QStringLiteral("Z:") + QString(record).replace(QLatin1Char('/'), QLatin1Char('\\')));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    // Started from another folder: the program must find data\ beside itself.
    p.setWorkingDirectory(statePath(o, "home"));
    // The runs share one display: a window of the run before may still be closing, and would
    // count as this run's.
    if (!waitFor(kWineStepMs, [&] { return !e2e::findWindow(display, root, "Quorvane"); })) {
        std::fprintf(stderr, "FAIL: a window of an earlier run is still open\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    p.start(tools->wine, QStringList{run + QStringLiteral("/quorvane_app.exe")} + args);
    if (!p.waitForStarted(10000))
        return failRun("the program did not start", p, record);

    if (exitsWithOne) {
        bool windowSeen = false;
        waitFor(kWineStepMs, [&] {
            windowSeen = windowSeen || e2e::findWindow(display, root, "Quorvane");
            return p.state() == QProcess::NotRunning;
        });
        if (p.state() != QProcess::NotRunning)
            return failRun("the program did not exit", p, record);
        if (windowSeen || e2e::findWindow(display, root, "Quorvane"))
            return failRun("a window appeared", p, record);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 1)
            return failRun(qPrintable(QStringLiteral("exit code was %1, not 1").arg(p.exitCode())), p, record);
        const QStringList lines = recordLines(record);
        const QString why = mode == QLatin1String("refused-start")
                                ? QStringLiteral("engine: the application did not start")
                                : QStringLiteral("engine: cannot load the application library");
        if (!lines.filter(why).size() || lines.contains(QStringLiteral("engine: top-level shown")))
            return failRun("the engine did not report the failure", p, record);
        std::printf("PASS: exit code 1 and no window (%.1f s)\n", clock.elapsed() / 1000.0);
        XCloseDisplay(display);
        return 0;
    }

    Window w = 0;
    if (!waitFor(kWineStepMs, [&] {
            return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, "Quorvane"));
        }))
        return failRun("no window titled Quorvane appeared", p, record);
    const auto everyReplyIn = [&] { return recordLines(record).contains(QStringLiteral("app: every reply is in")); };

    if (mode == QLatin1String("arguments")) {
        // The application closes its window once the store channel has answered.
        if (!waitFor(kWineStepMs, [&] { return p.state() == QProcess::NotRunning; }))
            return closeAndFailRun("the program did not exit after the application closed its window", p, record,
                                   display, w);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return failRun("exit code was not 0", p, record);
        const QStringList lines = recordLines(record);
        const QStringList expectedLines = {
            QStringLiteral("app: started with 4 arguments"),
            QStringLiteral("app: argument [a]"),
            QStringLiteral("app: argument [b c]"),
            QString::fromUtf8("app: argument [ünï 行情]"),
            QStringLiteral("app: argument [--close-when-done]"),
            QStringLiteral("app: plugins audio_playback,file_selector,secure_storage,time_zone,screen_info,url_launcher,"
                           "share,window_manager,bring_to_front"),
        };
        for (const QString &line : expectedLines)
            if (!lines.contains(line))
                return failRun(qPrintable(QStringLiteral("the record lacks: ") + line), p, record);
        // Both checks answer on their own, from the window's thread: the store is not part of this
        // build, and this process has no package identity anyway.
        for (const char *call : {"check 1", "check 2"}) {
            const QString prefix =
                QStringLiteral("app: reply to %1: error store_unavailable (").arg(QLatin1String(call));
            const QStringList replies = lines.filter(prefix);
            if (replies.size() != 1 || replies[0].size() <= prefix.size() + 2 ||
                !replies[0].endsWith(QStringLiteral("), on the application's thread")))
                return failRun(qPrintable(QStringLiteral("no single store_unavailable answer with a message to ") +
                                          QLatin1String(call)),
                               p, record);
        }
        if (!lines.contains(QStringLiteral("app: reply to checkNow: not-implemented, on the application's thread")))
            return failRun("a method other than check was not answered as not implemented", p, record);
        if (!lines.filter(QStringLiteral("from another thread")).isEmpty())
            return failRun("a reply was sent from a thread other than the window's", p, record);
        if (lines.last() != QStringLiteral("engine: shut down"))
            return failRun("the engine was not shut down at the end", p, record);
        std::printf("PASS: arguments, plug-ins and store answers reached the application; it closed, exit code 0 "
                    "(%.1f s)\n",
                    clock.elapsed() / 1000.0);
        XCloseDisplay(display);
        return 0;
    }

    // Wine maps the window first and places it a moment later: on a loaded machine the first look
    // can come in between, so the place is read once it has settled (or after ten seconds).
    XWindowAttributes a;
    waitFor(10000, [&] {
        XGetWindowAttributes(display, w, &a);
        return QRect(a.x, a.y, a.width, a.height) == expected.frame;
    });
    std::printf("window %dx%d at (%d, %d)\n", a.width, a.height, a.x, a.y);
    if (QRect(a.x, a.y, a.width, a.height) != expected.frame)
        return failRun(qPrintable(QStringLiteral("the window is not %1x%2 at (%3, %4)")
                                      .arg(expected.frame.width())
                                      .arg(expected.frame.height())
                                      .arg(expected.frame.x())
                                      .arg(expected.frame.y())),
                       p, record);
    if (expected.dpi == 96) {
        if (const char *why = checkIcon(display, w))
            return failRun(why, p, record);
    }
    if (!waitFor(kWineStepMs, everyReplyIn))
        return closeAndFailRun("the application did not finish starting", p, record, display, w);
    if (const char *why = checkStartRecord(recordLines(record)))
        return failRun(why, p, record);
    e2e::sendClose(display, w);
    if (!waitFor(kWineStepMs, [&] { return p.state() == QProcess::NotRunning; }))
        return failRun("the program did not exit after its window was closed", p, record);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return failRun(qPrintable(QStringLiteral("exit code was %1, not 0").arg(p.exitCode())), p, record);
    if (recordLines(record).last() != QStringLiteral("engine: shut down"))
        return failRun("the engine was not shut down at the end", p, record);
    std::printf("PASS: window shown after its first frame, closed, exit code 0 (%.1f s)\n", clock.elapsed() / 1000.0);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    XSetErrorHandler(ignoreXError);
    Options o;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bundle") && i + 1 < args.size())
            o.bundle = args[++i];
        else if (args[i] == QLatin1String("--state") && i + 1 < args.size())
            o.state = args[++i];
        else if (args[i] == QLatin1String("--prefix") && i + 1 < args.size())
            o.prefix = args[++i];
        else
            o.mode = args[i];
    }
    if (o.mode.isEmpty() || o.bundle.isEmpty() || o.state.isEmpty() || o.prefix.isEmpty()) {
        std::fprintf(stderr, "usage: wine_probe setup|cleanup|MODE --bundle DIR --state DIR --prefix DIR\n");
        return 2;
    }
    if (o.mode == QLatin1String("setup"))
        return setup(o);
    if (o.mode == QLatin1String("cleanup"))
        return cleanup(o);
    return runProgram(o);
}
