// Signs in to the real quorvane_app with the keyboard only, against a small backend on 127.0.0.1:
// once the window is up (titled with the company name of the site information) and has the
// input focus, as a window manager gives it, the probe types the e-mail address, Enter, the
// password, Enter with xdotool (real X key events), then checks the /login request (e-mail,
// password as typed, the site company's corp id) and that the signed-in home runs (requests that
// carry the new token). Closes the window and checks the exit code.
//   e2e_keyboard_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "e2e_support.h"

#include <cstdio>
#include <functional>

namespace {

const char kCompany[] = "Keyboard Desk";
const char kEmail[] = "ann@example.com";
const char kPassword[] = " pa ss ";  // sent as typed, blanks included
const char kToken[] = "e2e-keyboard-token";
constexpr int kSkipped = 77;

bool waitFor(int ms, const std::function<bool()> &cond)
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
    QByteArray path;
    QByteArray head;  // request line and headers
    QByteArray body;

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

// The site information and /login; everything else answers 404.
class KeyboardBackend : public QTcpServer {
public:
    QList<SeenRequest> seen;

    bool sawBearer() const
    {
        for (const SeenRequest &r : seen)
            if (r.header("Authorization") == QByteArray("Bearer ") + kToken)
                return true;
        return false;
    }
    const SeenRequest *login() const
    {
        for (const SeenRequest &r : seen)
            if (r.method == "POST" && r.path == "/login")
                return &r;
        return nullptr;
    }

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
            r.path = requestLine.value(1).split('?').value(0);
            const int length = r.header("Content-Length").toInt();
            if (data.size() < end + 4 + length)
                return;  // the body is still coming
            r.body = data.mid(end + 4, length);
            socket->readAll();
            seen << r;
            QByteArray status = "404 Not Found";
            QByteArray body = "{\"detail\":\"Not Found\"}";
            if (r.path == "/app-site-info") {
                status = "200 OK";
                body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
            } else if (r.method == "POST" && r.path == "/login") {
                status = "200 OK";
                body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Ann\",\"timezone\":\"UTC\"}";
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// Saves what the window shows, for the failure report.
void saveWindowPicture(Display *d, Window w, const QString &path)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return;
    XImage *x = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x)
        return;
    QImage image(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int col = 0; col < a.width; ++col)
            image.setPixel(col, y, QRgb(XGetPixel(x, col, y)) | 0xFF000000u);
    XDestroyImage(x);
    image.save(path);
    std::fprintf(stderr, "the window as it was: %s\n", qPrintable(path));
}

// Fails like e2e::fail, with a picture of the window.
int failWithPicture(const char *what, QProcess &p, Display *d, Window w)
{
    if (w)
        saveWindowPicture(d, w, QDir::temp().filePath(QStringLiteral("e2e_keyboard_sign_in.png")));
    return e2e::fail(what, p);
}

bool xdotool(const QString &program, const QStringList &args)
{
    QProcess x;
    x.start(program, args);
    return x.waitForFinished(10000) && x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_keyboard_probe <bundle> [xdotool]\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    const QString typer = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (typer.isEmpty() || !QFile::exists(typer)) {
        // Continuous integration installs it: there a missing typer is a failure.
        const bool ci = !qEnvironmentVariableIsEmpty("CI");
        std::printf("%s: xdotool is not installed (bash tools/install-deps.sh installs it)\n", ci ? "FAIL" : "SKIP");
        return ci ? 1 : kSkipped;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FAIL: no X display\n");
        return 1;
    }
    XSetErrorHandler(e2e::ignoreGoneWindow);
    KeyboardBackend backend;
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(backend.serverPort());
    QTemporaryDir home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), base);
    // The home's market data stays on loopback too.
    for (const char *name : {"QUORVANE_TEST_FUTURES_REST_URL", "QUORVANE_TEST_SPOT_REST_URL", "QUORVANE_TEST_BYBIT_URL",
                             "QUORVANE_TEST_OKX_URL"})
        env.insert(QString::fromLatin1(name), base);
    env.insert(QStringLiteral("QUORVANE_TEST_FUTURES_STREAM_URL"),
               QStringLiteral("ws://127.0.0.1:%1").arg(backend.serverPort()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!p.waitForStarted(10000))
        return e2e::fail("the program did not start", p);
    const Window root = DefaultRootWindow(display);

    Window w = 0;
    if (!waitFor(30000, [&]() { return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, kCompany)); }))
        return e2e::fail("no window took the company name from the site information", p);
    // What a window manager does for a window that opens: give it the input focus. The screen
    // must already have put the focus into the e-mail field.
    const QString window = QString::number(qulonglong(w));
    if (!xdotool(typer, {QStringLiteral("windowfocus"), window}))
        return e2e::fail("xdotool could not focus the window", p);
    waitFor(700, [] { return false; });
    const bool typed = xdotool(typer, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                       QString::fromLatin1(kEmail)}) &&
                       xdotool(typer, {QStringLiteral("key"), QStringLiteral("Return")}) &&
                       xdotool(typer, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                       QString::fromLatin1(kPassword)}) &&
                       xdotool(typer, {QStringLiteral("key"), QStringLiteral("Return")});
    if (!typed)
        return e2e::fail("xdotool could not type", p);

    if (!waitFor(15000, [&]() { return backend.login() != nullptr; }))
        return failWithPicture("Enter in the password field sent no /login (the typed keys went elsewhere)", p, display, w);
    const SeenRequest login = *backend.login();
    const QJsonObject body = QJsonDocument::fromJson(login.body).object();
    if (body.value(QStringLiteral("email")).toString() != QLatin1String(kEmail))
        return e2e::fail(("/login carried the e-mail \"" + body.value(QStringLiteral("email")).toString().toUtf8() + "\"").constData(), p);
    if (body.value(QStringLiteral("password")).toString() != QLatin1String(kPassword))
        return e2e::fail("/login did not carry the password as typed (or it landed in another field)", p);
    if (login.header("X-App-Corp-Id").isEmpty())
        return e2e::fail("/login carried no X-App-Corp-Id", p);
    if (!login.header("Authorization").isEmpty())
        return e2e::fail("/login carried an Authorization header", p);
    if (!waitFor(20000, [&]() { return backend.sawBearer(); }))
        return failWithPicture("the signed-in home sent no request with the new token", p, display, w);
    if (!e2e::findWindow(display, root, kCompany) && !(w = e2e::findWindow(display, root, "Quorvane")))
        return e2e::fail("the window went away after the sign-in", p);

    e2e::sendClose(display, w);
    if (!waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: e-mail, Enter, password, Enter signed in from the keyboard; closed, exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
