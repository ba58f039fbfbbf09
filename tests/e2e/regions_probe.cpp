// Starts the real quorvane_app against two server regions on 127.0.0.1: the built-in one lists
// both regions but fails its health check, the second is healthy. The program must take the
// second region at start-up, so that its later requests (the site information, whose company
// name becomes the window title) reach the second server and never the first. Then the window is
// closed the way a window manager would, and the exit code checked.
//   e2e_regions_probe <bundle>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "e2e_support.h"

#include <cstdio>
#include <functional>

namespace {

// Waits while the probe's own servers keep answering.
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

// Answers GET requests by path from a table ("status line", body); everything else is 404.
class RegionServer : public QTcpServer {
public:
    struct Answer {
        QByteArray status;
        QByteArray body;
    };
    QHash<QByteArray, Answer> answers;
    QList<QByteArray> paths;

    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()); }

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
            const Answer answer = answers.value(path, Answer{"404 Not Found", "{}"});
            socket->write("HTTP/1.1 " + answer.status + "\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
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
        std::fprintf(stderr, "usage: e2e_regions_probe <bundle>\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FAIL: no X display\n");
        return 1;
    }
    RegionServer first;
    RegionServer second;
    if (!first.listen(QHostAddress::LocalHost) || !second.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    const QByteArray list = "[{\"region_code\":\"first\",\"display_name\":\"First\",\"base_url\":\"" + first.baseUrl()
        + "\",\"sort_order\":10},{\"region_code\":\"second\",\"display_name\":\"Second\",\"base_url\":\""
        + second.baseUrl() + "\",\"sort_order\":20}]";
    for (RegionServer *server : {&first, &second})
        server->answers.insert("/app-regions", {"200 OK", list});
    first.answers.insert("/health", {"503 Service Unavailable", "{\"status\":\"down\"}"});
    first.answers.insert("/app-site-info", {"200 OK", "{\"company_name\":\"First Region Desk\"}"});
    second.answers.insert("/health", {"200 OK", "{\"status\":\"ok\"}"});
    second.answers.insert("/app-site-info", {"200 OK", "{\"company_name\":\"Second Region Desk\"}"});

    QTemporaryDir home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), QString::fromLatin1(first.baseUrl()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!p.waitForStarted(10000))
        return e2e::fail("the program did not start", p);
    const Window root = DefaultRootWindow(display);

    Window w = 0;
    if (!waitFor(30000, [&]() {
            return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, "Second Region Desk"));
        }))
        return e2e::fail("the window never took the company name from the second region", p);
    if (!first.paths.contains("/app-regions") || !first.paths.contains("/health"))
        return e2e::fail("the built-in region's list and health were not read", p);
    if (first.paths.contains("/app-site-info"))
        return e2e::fail("a later request reached the unhealthy region", p);
    if (!second.paths.contains("/health") || !second.paths.contains("/app-site-info"))
        return e2e::fail("the second region was not checked or not used", p);
    e2e::sendClose(display, w);
    if (!waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: the unhealthy built-in region was left, later requests reached the second region, exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
