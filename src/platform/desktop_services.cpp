// File dialogs, the launcher, the clipboard, browser sign-in and system information on the desktop.
#include "platform/real_implementations.h"

#include "build_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTcpServer>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHostInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

namespace platform {
namespace {

class DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList filters) override
    {
        co_return co_await run(title, filters, QFileDialog::AcceptOpen, QString());
    }
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggested, QStringList filters) override
    {
        co_return co_await run(title, filters, QFileDialog::AcceptSave, suggested);
    }
    QString appSupportDir() const override
    {
        const QString d = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(d);
        return d;
    }
    QString documentsDir() const override { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    QString tempDir() const override { return QDir::tempPath(); }

private:
    static QCoro::Task<std::optional<QString>> run(QString title, QStringList filters, QFileDialog::AcceptMode mode,
                                                  QString suggested)
    {
        auto *dialog = new QFileDialog(QApplication::activeWindow(), title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(mode);
        dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        if (!suggested.isEmpty())
            dialog->selectFile(suggested);
        QPointer<QFileDialog> guard(dialog);
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (!guard || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return dialog->selectedFiles().first();
    }
};

class DesktopLauncher : public Launcher {
public:
    bool openUrl(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

class DesktopClipboard : public Clipboard {
public:
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    bool share(const QString &text, const QString &) override
    {
        setText(text);
        return true;
    }
};

class DesktopBrowserSignIn : public BrowserSignIn {
public:
    QCoro::Task<QUrl> authenticate(QUrl url, quint16 port, std::chrono::seconds timeout) override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, port))
            throw PlatformError(QStringLiteral("listen_failed"), server.errorString());
        if (!QDesktopServices::openUrl(url))
            throw PlatformError(QStringLiteral("launch_failed"), QStringLiteral("The browser could not be opened"));
        QTcpSocket *socket = co_await qCoro(server).waitForNewConnection(timeout);
        if (!socket)
            throw PlatformError(QStringLiteral("timeout"), QStringLiteral("No answer from the browser"));
        std::unique_ptr<QTcpSocket> owned(socket);
        QByteArray head;
        while (!head.contains("\r\n") && head.size() < 16384) {
            const QByteArray chunk = co_await qCoro(socket).read(4096, std::chrono::seconds(10));
            if (chunk.isEmpty())
                break;
            head += chunk;
        }
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 2)
            throw PlatformError(QStringLiteral("bad_request"), QStringLiteral("The browser sent no address"));
        static const QByteArray page =
            "<!doctype html><meta charset=\"utf-8\"><title>Quorvane</title>"
            "<p>You can close this window and return to Quorvane.</p>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        co_await qCoro(socket).waitForBytesWritten(std::chrono::seconds(2));
        socket->disconnectFromHost();
        QUrl result(QStringLiteral("http://127.0.0.1:%1").arg(port));
        result = result.resolved(QUrl::fromEncoded(requestLine[1]));
        co_return result;
    }

    quint16 freeLoopbackPort() override
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }
};

class DesktopSystemInfo : public SystemInfo {
public:
    PackageInfo packageInfo() const override
    {
        return {QString::fromUtf8(buildsettings::kProductName), QStringLiteral("quorvane_app"),
                QString::fromUtf8(buildsettings::kProductVersion), QString::fromUtf8(buildsettings::kBuildNumber)};
    }
    DeviceInfo deviceInfo() const override
    {
        return {QSysInfo::machineHostName(), QSysInfo::productType(), QSysInfo::productVersion(),
                QSysInfo::prettyProductName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
    }
    QString localTimeZone() const override
    {
        const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        return id.isEmpty() ? QStringLiteral("UTC") : id;
    }
    bool isKnownTimeZone(const QString &name) const override
    {
        return !name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
    }
    bool hasBackgroundServiceHost() const override { return false; }
};

} // namespace

std::unique_ptr<FileDialogs> makeDesktopFileDialogs() { return std::make_unique<DesktopFileDialogs>(); }
std::unique_ptr<Launcher> makeDesktopLauncher() { return std::make_unique<DesktopLauncher>(); }
std::unique_ptr<Clipboard> makeDesktopClipboard() { return std::make_unique<DesktopClipboard>(); }
std::unique_ptr<BrowserSignIn> makeDesktopBrowserSignIn() { return std::make_unique<DesktopBrowserSignIn>(); }
std::unique_ptr<SystemInfo> makeDesktopSystemInfo() { return std::make_unique<DesktopSystemInfo>(); }

} // namespace platform
