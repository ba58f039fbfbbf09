// Starts the real quorvane_app against a small backend on 127.0.0.1 (through the test-hook
// environment variable), waits until its window takes the company name that the backend's site
// information gives, closes it the way a window manager would, and checks the exit code.
//   e2e_site_probe <bundle>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "e2e_support.h"

#include <cstdio>
#include <functional>

namespace {

const char kCompany[] = "Probe Desk";

// Waits while the probe's own backend keeps answering.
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

// Answers GET /app-site-info with the company's site information, everything else with 404.
class TinyBackend : public QTcpServer {
public:
    QList<QByteArray> paths;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            const QByteArray request = socket->peek(socket->bytesAvailable());
            if (!request.contains("\r\n\r\n"))
                return;
            socket->readAll();
            const QByteArray path = request.split(' ').value(1).split('?').value(0);
            paths << path;
            QByteArray body = "{}";
            QByteArray status = "404 Not Found";
            if (path == "/app-site-info") {
                status = "200 OK";
                body = QByteArray("{\"company_name\":\"") + kCompany + "\",\"languages\":[\"en\",\"ms\"]}";
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_site_probe <bundle>\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FAIL: no X display\n");
        return 1;
    }
    TinyBackend backend;
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    QTemporaryDir home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(backend.serverPort()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!p.waitForStarted(10000))
        return e2e::fail("the program did not start", p);
    const Window root = DefaultRootWindow(display);

    Window w = 0;
    if (!waitFor(30000, [&]() { return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, kCompany)); }))
        return e2e::fail("no window took the company name from the site information", p);
    if (!backend.paths.contains("/app-site-info"))
        return e2e::fail("the site information was not requested", p);
    // The root handles the close (prevent-close is on once the root runs) and then ends the program.
    e2e::sendClose(display, w);
    if (!waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: site information reached the window title, closed, exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
