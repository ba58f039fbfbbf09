// File dialogs, the launcher, the clipboard, browser sign-in and system information on the desktop.
#include "platform/real_implementations.h"

#include "build_settings.h"
#include "platform/loopback_handoff.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHostInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>

namespace platform {
namespace {

// Both dialogs go through run(), which differs by accept mode and by the suggested name that only
// saving has. An empty optional stands for a cancelled dialog as well as for one that gave no
// file.
class DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList filters, QString startFolder) override
    {
        co_return co_await run(title, filters, QFileDialog::AcceptOpen, QString(), startFolder);
    }
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggested, QStringList filters,
                                                 QString startFolder) override
    {
        co_return co_await run(title, filters, QFileDialog::AcceptSave, suggested, startFolder);
    }
    QString appSupportDir() const override
    {
        // writableLocation() only names the folder, which may not exist yet. mkpath() creates it
        // with its parents and does nothing when it is there.
        const QString d = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(d);
        return d;
    }
    QString documentsDir() const override { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    QString tempDir() const override { return QDir::tempPath(); }

private:
    static QCoro::Task<std::optional<QString>> run(QString title, QStringList filters, QFileDialog::AcceptMode mode,
                                                  QString suggested, QString startFolder)
    {
        // Not deleted on close: the dialog is deleted after it is closed and before the queued
        // resumption of this coroutine runs, which then never comes. It goes once it was read.
        auto *dialog = new QFileDialog(QApplication::activeWindow(), title);
        dialog->setAcceptMode(mode);
        // Saving needs AnyFile, as the name typed may be that of a file that does not exist yet.
        dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        if (!startFolder.isEmpty())
            dialog->setDirectory(startFolder);
        // The suggestion is joined to the start folder, so "a.json" with "/home/u/docs" selects
        // "/home/u/docs/a.json". Without a start folder the bare name is passed and the dialog's
        // own folder holds.
        if (!suggested.isEmpty())
            dialog->selectFile(startFolder.isEmpty() ? suggested : QDir(startFolder).filePath(suggested));
        // The dialog is a child of the active window and can be destroyed along with it. The guard
        // turns null in that case, and the raw pointer is not touched after the wait.
        QPointer<QFileDialog> guard(dialog);
        // open() returns at once, unlike exec(), so the event loop keeps running while the
        // coroutine waits for finished.
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (!guard)
            co_return std::nullopt;
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (result != QDialog::Accepted || chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen.first();
    }
};

class DesktopLauncher : public Launcher {
public:
    // An invalid or empty address gives false without the desktop being asked.
    bool openUrl(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

class DesktopClipboard : public Clipboard {
public:
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    bool share(const QString &, const QString &) override { return false; }
};

// One sign-in attempt. It owns its listener from construction on, so the port is known before the
// sign-in address is built and before waitForCallback() starts the browser.
class DesktopBrowserSignInSession : public BrowserSignInSession {
public:
    DesktopBrowserSignInSession() : m_handoff(std::make_unique<LoopbackHandoff>()) {}

    quint16 port() const override { return m_handoff->port(); }
    bool listening() const { return m_handoff->isListening(); }
    QString errorString() const { return m_handoff->errorString(); }

    QCoro::Task<QUrl> waitForCallback(QUrl url, LandingPage page, std::chrono::milliseconds timeout) override
    {
        m_handoff->setLandingPage(std::move(page));
        // Whatever ends the wait, the listener is closed before the result is handed on.
        struct CloseAtEnd {
            // The destructor runs on a normal return and on both throws. It also matters to the
            // lambda below, which writes to a local of this coroutine: a closed listener reads no
            // further request that could call it.
            LoopbackHandoff *handoff;
            ~CloseAtEnd() { handoff->close(); }
        } closeAtEnd{m_handoff.get()};
        std::optional<QUrl> received;
        // Connected before the browser is started, so a callback that arrives while openUrl() is
        // still running is kept in received.
        QObject::connect(m_handoff.get(), &LoopbackHandoff::callbackReceived, m_handoff.get(),
                         [&received](const QUrl &callback) { received = callback; });
        if (!launcher().openUrl(url))
            throw PlatformError(QStringLiteral("launch_failed"), QStringLiteral("The browser could not be opened"));
        // The signal comes only once. If it has already come, waiting for it would last until the
        // timeout, so the wait is skipped.
        if (!received) {
            // The result is empty when the timeout passes first. That case ends below as a
            // CANCELED error, not as an empty address.
            const auto arrived = co_await qCoro(m_handoff.get(), &LoopbackHandoff::callbackReceived, timeout);
            if (arrived)
                received = *arrived;
        }
        if (!received)
            throw PlatformError(QStringLiteral("CANCELED"), QStringLiteral("No callback from the browser"));
        // The browser is in front at this moment, so the application's window is raised before the
        // caller goes on.
        if (hasWindowManager())
            windowManager().bringToFront();
        co_return *received;
    }

private:
    std::unique_ptr<LoopbackHandoff> m_handoff;
};

class DesktopBrowserSignIn : public BrowserSignIn {
public:
    // A session is handed out only when its listener is bound, so callers do not get one with port
    // 0. The error text is copied into the exception before the session is destroyed.
    std::unique_ptr<BrowserSignInSession> open() override
    {
        auto session = std::make_unique<DesktopBrowserSignInSession>();
        if (!session->listening())
            throw PlatformError(QStringLiteral("listen_failed"), session->errorString());
        return session;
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
        // The values fill the fields of DeviceInfo by position, so their order has to follow the
        // declaration. The machine id can be empty on systems that have none.
        return {QSysInfo::machineHostName(), QSysInfo::productType(), QSysInfo::productVersion(),
                QSysInfo::prettyProductName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
    }
    QString localTimeZone() const override
    {
        // The id can be empty when the system's zone cannot be determined. UTC then stands in, so
        // callers get a usable name.
        const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        return id.isEmpty() ? QStringLiteral("UTC") : id;
    }
    bool isKnownTimeZone(const QString &name) const override
    {
        // Takes IANA names such as "Europe/Berlin". The empty name is turned down before the
        // lookup.
        return !name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
    }
    bool hasBackgroundServiceHost() const override { return false; }
};

} // namespace

// The classes above are local to this file; these functions hand them out by their interfaces,
// with ownership passing to the caller.
std::unique_ptr<FileDialogs> makeDesktopFileDialogs() { return std::make_unique<DesktopFileDialogs>(); }
std::unique_ptr<Launcher> makeDesktopLauncher() { return std::make_unique<DesktopLauncher>(); }
std::unique_ptr<Clipboard> makeDesktopClipboard() { return std::make_unique<DesktopClipboard>(); }
std::unique_ptr<BrowserSignIn> makeDesktopBrowserSignIn() { return std::make_unique<DesktopBrowserSignIn>(); }
std::unique_ptr<SystemInfo> makeDesktopSystemInfo() { return std::make_unique<DesktopSystemInfo>(); }

} // namespace platform
