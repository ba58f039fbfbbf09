#pragma once
// What the end-to-end probes share: an isolated environment for the program, the failure report,
// finding a top-level window by title and closing it the way a window manager would, a small
// loopback backend that records what it is asked, typing with xdotool, a picture of a window, the
// real program started in its own home, signed in by keyboard and closed, waits on what the window
// shows (changed, at rest) instead of fixed pauses, and the driver of one probe's run (`Probe`)
// that strings these together.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

// Windows come and go while a probe walks the tree (menus, pop-ups of drop-downs): an error about
// one that is already gone is not a failure of the run.
inline int ignoreGoneWindow(Display *, XErrorEvent *) { return 0; }

// The viewable window titled `title` at or below `w`, or 0.
inline Window findWindow(Display *d, Window w, const char *title)
{
    XSetErrorHandler(ignoreGoneWindow);
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = QByteArray(name) == title;
        XFree(name);
        if (match) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findWindow(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window.
inline void sendClose(Display *d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// The program's environment: X11, its own home and data folders, and no session bus (so no keychain).
inline QProcessEnvironment isolatedEnvironment(const QString &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Prints the failure with the program's output, stops the program and gives exit code 1.
inline int fail(const char *what, QProcess &p)
{
    std::fprintf(stderr, "FAIL: %s\n--- program output ---\n%s\n", what, p.readAll().constData());
    p.kill();
    p.waitForFinished(2000);
    return 1;
}

// Runs the event loop until `cond` holds or `ms` have passed; the last answer of `cond`.
inline bool waitFor(int ms, const std::function<bool()> &cond)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return cond();
}

struct SeenRequest {
    QByteArray method;
    QByteArray path;   // without the query
    QUrlQuery query;
    QByteArray head;   // request line and headers
    QByteArray body;
    qint64 atMs = 0;   // when it arrived, in ms since the backend was made

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

struct Answer {
    QByteArray status = "404 Not Found";
    QByteArray body = "{\"detail\":\"Not Found\"}";
};

// An HTTP server on loopback that records every request and answers it with `answer` (one request
// a connection, JSON bodies).
class LoopbackBackend : public QTcpServer {
public:
    explicit LoopbackBackend(std::function<Answer(const SeenRequest &)> answer) : m_answer(std::move(answer)) { m_clock.start(); }

    QList<SeenRequest> seen;

    bool sawBearer(const QByteArray &token) const
    {
        for (const SeenRequest &r : seen)
            if (r.header("Authorization") == "Bearer " + token)
                return true;
        return false;
    }
    const SeenRequest *find(const QByteArray &method, const QByteArray &path) const
    {
        for (const SeenRequest &r : seen)
            if (r.method == method && r.path == path)
                return &r;
        return nullptr;
    }
    // Milliseconds since the backend was made (the clock of `SeenRequest::atMs`).
    qint64 elapsedMs() const { return m_clock.elapsed(); }

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            const QByteArray data = socket->peek(socket->bytesAvailable());
            const int end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SeenRequest r;
            r.head = data.left(end);
            const QList<QByteArray> requestLine = r.head.split('\n').value(0).split(' ');
            r.method = requestLine.value(0);
            const QByteArray target = requestLine.value(1);
            const int mark = target.indexOf('?');
            r.path = mark < 0 ? target : target.left(mark);
            if (mark >= 0)
                r.query = QUrlQuery(QString::fromUtf8(target.mid(mark + 1)));
            const int length = r.header("Content-Length").toInt();
            if (data.size() < end + 4 + length)
                return;  // the body is still coming
            r.body = data.mid(end + 4, length);
            r.atMs = m_clock.elapsed();
            socket->readAll();
            seen << r;
            const Answer a = m_answer(r);
            socket->write("HTTP/1.1 " + a.status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    std::function<Answer(const SeenRequest &)> m_answer;
    QElapsedTimer m_clock;
};

// Points the program's backend and its market data (REST and stream) at `port` on loopback.
inline void pointAtLoopback(QProcessEnvironment &env, quint16 port)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), base);
    for (const char *name : {"QUORVANE_TEST_FUTURES_REST_URL", "QUORVANE_TEST_SPOT_REST_URL", "QUORVANE_TEST_BYBIT_URL",
                             "QUORVANE_TEST_OKX_URL"})
        env.insert(QString::fromLatin1(name), base);
    env.insert(QStringLiteral("QUORVANE_TEST_FUTURES_STREAM_URL"), QStringLiteral("ws://127.0.0.1:%1").arg(port));
}

// xdotool: `given` when it exists, else the one on the PATH; empty when there is none.
inline QString findXdotool(const QString &given)
{
    const QString program = given.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdotool")) : given;
    return !program.isEmpty() && QFile::exists(program) ? program : QString();
}

// The exit code of a probe that has no xdotool: skipped (77), except in continuous integration,
// which installs it, where it is a failure.
inline int missingXdotool()
{
    const bool ci = !qEnvironmentVariableIsEmpty("CI");
    std::printf("%s: xdotool is not installed (bash tools/install-deps.sh installs it)\n", ci ? "FAIL" : "SKIP");
    return ci ? 1 : 77;
}

// Runs xdotool with `args`; whether it succeeded.
inline bool xdotool(const QString &program, const QStringList &args)
{
    QProcess x;
    x.start(program, args);
    return x.waitForFinished(10000) && x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

// Types `text` into the focused window; presses one key (an xdotool key name).
inline bool typeText(const QString &program, const QString &text)
{
    return xdotool(program, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}
inline bool pressKey(const QString &program, const QString &key)
{
    return xdotool(program, {QStringLiteral("key"), key});
}

// A part of what the window shows now (window coordinates), or a null image.
inline QImage windowPicture(Display *d, Window w, QRect part = {})
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    if (part.isNull())
        part = QRect(0, 0, a.width, a.height);
    part &= QRect(0, 0, a.width, a.height);
    if (part.isEmpty())
        return {};
    XImage *x = XGetImage(d, w, part.x(), part.y(), unsigned(part.width()), unsigned(part.height()), AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage image(part.width(), part.height(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y)
        for (int col = 0; col < part.width(); ++col)
            image.setPixel(col, y, QRgb(XGetPixel(x, col, y)) | 0xFF000000u);
    XDestroyImage(x);
    return image;
}

// What the window shows now, saved to `path`; whether it was saved. The window must lie wholly on
// the screen (X refuses a picture of a part outside it).
inline bool saveWindowPicture(Display *d, Window w, const QString &path)
{
    const QImage image = windowPicture(d, w);
    return !image.isNull() && image.save(path);
}

// The real program in its own isolated home, with its window: what a probe starts, drives and closes.
struct RunningApp {
    QTemporaryDir home;
    QProcess process;
    Display *display = nullptr;
    Window window = 0;
    QString typer;  // xdotool

    RunningApp() { process.setProcessChannelMode(QProcess::MergedChannels); }
    ~RunningApp()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        if (display)
            XCloseDisplay(display);
    }
    QString windowId() const { return QString::number(qulonglong(window)); }
    // Moves the pointer to (x, y) of the screen and clicks the left button.
    bool click(int x, int y) const
    {
        return xdotool(typer, {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                               QStringLiteral("1")});
    }
    bool key(const QString &name) const { return pressKey(typer, name); }
    bool type(const QString &text) const { return typeText(typer, text); }
    // Prints the failure with the program's output and a picture of the window, saved as `picture`
    // in the working folder; exit code 1.
    int fail(const char *what, const QString &picture = QString())
    {
        if (!picture.isEmpty() && display && window) {
            const QString path = QDir::current().filePath(picture);
            if (saveWindowPicture(display, window, path))
                std::fprintf(stderr, "the window as it was: %s\n", qPrintable(path));
        }
        return e2e::fail(what, process);
    }
};

inline bool waitForChange(Display *d, Window w, const QImage &before, int ms, QRect part);
inline bool waitForRest(Display *d, Window w, int ms, QRect part);

// Starts <bundle>/quorvane_app in `app`'s isolated home (`configure` points its services at
// loopback), waits for the window titled `title`, moves it to (0, 0), sizes it (unless `size` is
// empty) and gives it the focus as a window manager would (not without xdotool: `typer` empty, a
// probe that only looks). Empty when it runs; else what failed.
inline QString startProgram(RunningApp &app, const QString &bundle, const QString &typer,
                            const std::function<void(QProcessEnvironment &)> &configure, const char *title, QSize size)
{
    app.typer = typer;
    app.display = XOpenDisplay(nullptr);
    if (!app.display)
        return QStringLiteral("no X display");
    XSetErrorHandler(ignoreGoneWindow);
    auto env = isolatedEnvironment(app.home.path());
    configure(env);
    app.process.setProcessEnvironment(env);
    app.process.setWorkingDirectory(app.home.path());
    app.process.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!app.process.waitForStarted(10000))
        return QStringLiteral("the program did not start");
    const Window root = DefaultRootWindow(app.display);
    if (!waitFor(30000, [&]() {
            return app.process.state() == QProcess::Running && (app.window = findWindow(app.display, root, title));
        }))
        return QStringLiteral("no window took the company name from the site information");
    if (typer.isEmpty())
        return {};
    const QString window = app.windowId();
    if (!size.isEmpty()
        && (!xdotool(typer, {QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())})
            || !xdotool(typer, {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")})))
        return QStringLiteral("xdotool could not size or move the window");
    const QImage unfocused = windowPicture(app.display, app.window);
    if (!xdotool(typer, {QStringLiteral("windowfocus"), window}))
        return QStringLiteral("xdotool could not focus the window");
    // The focused field drawn (its frame and cursor), then the window at rest before the first key.
    waitForChange(app.display, app.window, unfocused, 3000, QRect());
    waitForRest(app.display, app.window, 20000, QRect());
    return {};
}

// Signs in on the sign-in screen by keyboard (the e-mail field has the focus): the e-mail, Enter,
// the password, Enter. Whether xdotool typed it all.
inline bool signInByKeyboard(const RunningApp &app, const QString &email, const QString &password)
{
    return app.type(email) && app.key(QStringLiteral("Return")) && app.type(password) && app.key(QStringLiteral("Return"));
}

// Closes the window as a window manager would and waits for the program to end with exit code 0.
// Empty on success; else what failed.
inline QString closeProgram(RunningApp &app)
{
    sendClose(app.display, app.window);
    if (!waitFor(15000, [&]() { return app.process.state() == QProcess::NotRunning; }))
        return QStringLiteral("the program did not exit after its window was closed");
    if (app.process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the program crashed after its window was closed");
    if (app.process.exitCode() != 0)
        return QStringLiteral("exit code was %1, not 0").arg(app.process.exitCode());
    return {};
}

// The answers of a small loopback backend that every signed-in probe gives: the site information
// with the company's name, and /login with `login` (a JSON object). False for any other request.
inline bool answerSiteAndLogin(const SeenRequest &r, const char *company, const QByteArray &login, Answer &a)
{
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + company + "\"}";
        return true;
    }
    if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = login;
        return true;
    }
    return false;
}

// The /login reply of a user named `name` in `timezone` with the session token `token`.
inline QByteArray loginReply(const char *token, const char *name, const char *timezone = "UTC", bool admin = false)
{
    return QByteArray("{\"access_token\":\"") + token + "\",\"name\":\"" + name + "\",\"timezone\":\"" + timezone + "\"" +
           (admin ? ",\"is_admin\":true}" : "}");
}

// The start requests of the signed-in home: /dashboard-data (an administrator's or not),
// /generic/tables (none) and /user-coins (Bitcoin). False for any other request.
inline bool answerHomeStart(const SeenRequest &r, Answer &a, bool admin = false)
{
    if (r.method != "GET")
        return false;
    if (r.path == "/dashboard-data")
        a.body = admin ? "{\"is_admin\":true}" : "{\"is_admin\":false}";
    else if (r.path == "/generic/tables")
        a.body = "[]";
    else if (r.path == "/user-coins")
        a.body = "[{\"symbol\":\"BTCUSDT\"}]";
    else
        return false;
    a.status = "200 OK";
    return true;
}

// The requests to `path` seen from the `from`th on.
inline QList<SeenRequest> requestsTo(const LoopbackBackend &backend, const QByteArray &path, qsizetype from = 0)
{
    QList<SeenRequest> out;
    for (qsizetype i = from; i < backend.seen.size(); ++i)
        if (backend.seen[i].path == path)
            out << backend.seen[i];
    return out;
}

// Where the app bar's search button (the magnifier at its right end) sits in a window `width` wide.
inline QPoint searchButtonIn(int width) { return QPoint(width - 133, 27); }

// Lets the program run for `ms` (an animation, a reply drawn, a dialog opened) without a condition to wait on.
inline void settle(int ms) { waitFor(ms, [] { return false; }); }

// How long a picture must stay the same to count as at rest.
inline constexpr int kStillMs = 300;
// Pictures that differ in fewer pixels than this count as the same: a text cursor blinks.
inline constexpr int kBlinkPixels = 120;

// Whether two pictures show something else (more than a blinking cursor).
inline bool differs(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return true;
    int other = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x] && ++other >= kBlinkPixels)
                return true;
    }
    return false;
}

// Runs the event loop until `part` of window `w` (all of it when null) shows something other than
// `before` (`differs`), or `ms` have passed; whether it changed.
inline bool waitForChange(Display *d, Window w, const QImage &before, int ms, QRect part = {})
{
    return waitFor(ms, [&]() {
        const QImage now = windowPicture(d, w, part);
        return !now.isNull() && differs(now, before);
    });
}

// Runs the event loop until `part` of window `w` has shown the same picture for kStillMs, looked
// at three times (a reply drawn, an animation ended), or `ms` have passed; whether it came to rest.
inline bool waitForRest(Display *d, Window w, int ms, QRect part = {})
{
    QElapsedTimer t;
    t.start();
    QImage last = windowPicture(d, w, part);
    int same = 0;
    while (t.elapsed() < ms) {
        settle(kStillMs / 2);
        const QImage now = windowPicture(d, w, part);
        same = !now.isNull() && !last.isNull() && !differs(now, last) ? same + 1 : 0;
        if (same == 2)
            return true;
        last = now;
    }
    return false;
}

// One probe's run of the real program: its command line (`<bundle> [xdotool] ...`), the program
// started in its own home and window, signed in by keyboard, a section opened through the app
// search, pictures of the window in the working folder, the failure report with a picture
// (`e2e_<name>_failed.png`), and the close with exit code 0. A probe's main reads as its steps:
//
//     e2e::Probe probe("scanner");
//     if (const int code = probe.readArguments(argc, argv); code >= 0)
//         return code;
//     ... start the loopback backend ...
//     if (const QString failed = probe.startSignedIn(configure, kCompany, kSize, kEmail, kPassword, loginSeen); !failed.isEmpty())
//         return probe.fail(failed);
class Probe {
public:
    explicit Probe(const char *name) : m_name(QString::fromLatin1(name)) {}

    RunningApp app;
    QString bundle;
    // The command line's words after the bundle and xdotool.
    QStringList extra;

    // Reads `<bundle> [xdotool] ...`: -1 when the probe can go on, else its exit code (2 without a
    // bundle; without xdotool 77, skipped, or 1 under continuous integration).
    int readArguments(int argc, char **argv, const char *usageTail = "")
    {
        if (argc < 2) {
            std::fprintf(stderr, "usage: e2e_%s_probe <bundle> [xdotool]%s\n", qPrintable(m_name), usageTail);
            return 2;
        }
        bundle = QString::fromLocal8Bit(argv[1]);
        app.typer = findXdotool(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        if (app.typer.isEmpty())
            return missingXdotool();
        for (int i = 3; i < argc; ++i)
            extra << QString::fromLocal8Bit(argv[i]);
        return -1;
    }

    // Starts the program (`configure` points its services at loopback) and waits for its window
    // titled `title`; sized to `size`, or left as it opens when `size` is empty. Empty or what failed.
    QString start(const std::function<void(QProcessEnvironment &)> &configure, const char *title, QSize size = QSize())
    {
        m_size = size;
        return startProgram(app, bundle, app.typer, configure, title, size);
    }
    QString start(const LoopbackBackend &backend, const char *title, QSize size = QSize())
    {
        const quint16 port = backend.serverPort();
        return start([port](QProcessEnvironment &env) { pointAtLoopback(env, port); }, title, size);
    }

    // The loopback backend listening, the program started on it (`start`) and signed in by keyboard
    // with its /login seen (`signIn`). Empty or what failed.
    QString startSignedIn(LoopbackBackend &backend, const char *title, QSize size, const char *email, const char *password,
                          int homeMs = 3000)
    {
        if (!backend.listen(QHostAddress::LocalHost))
            return QStringLiteral("no loopback port");
        const quint16 port = backend.serverPort();
        return startSignedIn([port](QProcessEnvironment &env) { pointAtLoopback(env, port); },
                             [&backend] { return backend.find("POST", "/login") != nullptr; }, title, size,
                             QString::fromLatin1(email), QString::fromLatin1(password), homeMs);
    }

    // The program started (`configure` points it at loopback) and signed in by keyboard with
    // `loginSeen` (`signIn`). Empty or what failed.
    QString startSignedIn(const std::function<void(QProcessEnvironment &)> &configure, const std::function<bool()> &loginSeen,
                          const char *title, QSize size, const QString &email, const QString &password, int homeMs = 3000)
    {
        if (const QString failed = start(configure, title, size); !failed.isEmpty())
            return failed;
        return signIn(email, password, loginSeen, homeMs);
    }

    // The same on a fake site that listens: `site.pointAt(env)` aims the program at it and
    // `site.sawLogin()` tells its /login.
    template <class Site>
    QString startSignedInOn(Site &site, const char *title, QSize size, const QString &email, const QString &password, int homeMs = 3000)
    {
        return startSignedIn([&site](QProcessEnvironment &env) { site.pointAt(env); }, [&site] { return site.sawLogin(); }, title,
                             size, email, password, homeMs);
    }

    // Signs in by keyboard on the sign-in screen and waits for `loginSeen` (the backend's /login);
    // then, unless `homeMs` is 0, waits up to `homeMs` for the dashboard to replace the sign-in
    // screen and come to rest. Empty or what failed.
    QString signIn(const QString &email, const QString &password, const std::function<bool()> &loginSeen, int homeMs = 3000)
    {
        if (!app.type(email) || !app.key(QStringLiteral("Return")) || !app.type(password))
            return QStringLiteral("xdotool could not type");
        const QImage signInScreen = shown();
        if (!app.key(QStringLiteral("Return")))
            return QStringLiteral("xdotool could not type");
        if (!waitFor(15000, loginSeen)) {
            m_pictureOnFailure = true;
            return QStringLiteral("Enter in the password field sent no /login (the typed keys went elsewhere)");
        }
        if (homeMs > 0 && waitForChange(app.display, app.window, signInScreen, homeMs))
            waitForRest(app.display, app.window, homeMs);
        return {};
    }

    // Opens what `text` names through the app search: a click on the search button, the text once
    // the search shows, Enter; then waits for what it opened to be drawn and come to rest (for at
    // most `restMs`).
    QString search(const QString &text, int restMs = kOpenMs)
    {
        // A hand clicks a settled screen: a click while the home still rebuilds its header can be lost.
        waitForRest(app.display, app.window, kOpenMs);
        const QImage before = shown();
        if (!app.click(searchButtonIn(m_size.width()).x(), searchButtonIn(m_size.width()).y()))
            return QStringLiteral("xdotool could not click the search button");
        if (!waitForChange(app.display, app.window, before, kOpenMs)) {
            m_pictureOnFailure = true;
            return QStringLiteral("the search button opened nothing");
        }
        waitForRest(app.display, app.window, kOpenMs);
        if (!app.type(text))
            return QStringLiteral("xdotool could not type the search");
        waitForRest(app.display, app.window, kOpenMs);
        // The hits of the whole text drawn: a group heading at the top left of the results (the
        // sections a user may open can still be arriving; until then the search finds nothing).
        if (!waitFor(kOpenMs, [&] { return hitsShown(); })) {
            m_pictureOnFailure = true;
            return QStringLiteral("the search found nothing for \u201C%1\u201D").arg(text);
        }
        waitForRest(app.display, app.window, kOpenMs);
        const QImage typed = shown();
        if (!app.key(QStringLiteral("Return")))
            return QStringLiteral("xdotool could not type the search");
        if (!waitForChange(app.display, app.window, typed, kOpenMs)) {
            m_pictureOnFailure = true;
            return QStringLiteral("Enter in the search opened nothing");
        }
        waitForRest(app.display, app.window, restMs);
        return {};
    }

    // Whether the app search shows a result group's heading ("Widgets", "Coins", "Settings") where the
    // first one sits, left under the field; "Nothing found" is centred and leaves that place empty.
    bool hitsShown() const { return inked(QRect(8, 58, 200, 26)); }
    // Whether `part` of the window shows at least `pixels` pixels other than its top left one's
    // colour (a text, a card, an icon drawn on the plain ground).
    bool inked(QRect part, int pixels = 40) const
    {
        const QImage image = shown(part);
        if (image.isNull())
            return false;
        const QRgb ground = image.pixel(0, 0);
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                other += image.pixel(x, y) != ground ? 1 : 0;
        return other >= pixels;
    }

    // What the window shows now (`part` of it, in window coordinates), or a null image.
    QImage shown(QRect part = {}) const { return windowPicture(app.display, app.window, part); }
    // Waits until `part` of the window shows something other than `before` (what a click or a key
    // changes), then until it comes to rest (for at most `restMs`: a scrolling ticker never
    // rests); whether it changed.
    bool changed(const QImage &before, QRect part = {}, int restMs = kOpenMs)
    {
        if (!waitForChange(app.display, app.window, before, kOpenMs, part))
            return false;
        waitForRest(app.display, app.window, restMs, part);
        return true;
    }
    // Waits until the window comes to rest (a reply drawn before a picture), for at most `ms` (a
    // window with a scrolling ticker never rests); whether it did.
    bool rested(int ms = kOpenMs) { return waitForRest(app.display, app.window, ms); }

    // The longest wait for a click or a key to show its effect.
    static constexpr int kOpenMs = 20000;

    // Saves what the window shows as `file` in the working folder and prints "`what`: <path>";
    // the path, or empty when X gave no picture.
    QString picture(const QString &file, const char *what)
    {
        const QString path = QDir::current().filePath(file);
        if (!saveWindowPicture(app.display, app.window, path))
            return {};
        std::printf("%s: %s\n", what, qPrintable(path));
        return path;
    }

    // The failure with the program's output; `withPicture` adds what the window showed.
    int fail(const QString &what, bool withPicture = false)
    {
        const bool picture = withPicture || std::exchange(m_pictureOnFailure, false);
        return app.fail(qPrintable(what), picture ? QStringLiteral("e2e_%1_failed.png").arg(m_name) : QString());
    }
    int failWithPicture(const QString &what) { return fail(what, true); }

    // Keeps the program open for QV_E2E_HOLD_SECONDS (to look at it by hand), or until it ends.
    void holdIfAsked()
    {
        if (const int hold = qEnvironmentVariableIntValue("QV_E2E_HOLD_SECONDS"); hold > 0) {
            std::printf("holding the program open for %d s on %s\n", hold, qgetenv("DISPLAY").constData());
            std::fflush(stdout);
            waitFor(hold * 1000, [&] { return app.process.state() == QProcess::NotRunning; });
        }
    }

    // Closes the window as a window manager would: 0 with `passed` printed when the program ends
    // with exit code 0, else the failure.
    int finish(const QString &passed)
    {
        holdIfAsked();
        const QString closed = closeProgram(app);
        if (!closed.isEmpty())
            return fail(closed);
        std::printf("PASS: %s\n", qPrintable(passed));
        return 0;
    }

private:
    QString m_name;
    QSize m_size;
    bool m_pictureOnFailure = false;
};

} // namespace e2e
