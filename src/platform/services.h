#pragma once
// The platform facilities the application uses, one interface each. The runner registers the
// real implementations by plug-in name; tests install doubles (test_doubles.h).
#include "platform/loopback_handoff.h"
#include "platform/preferences.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace platform {

// A facility that no plug-in provides, or that failed (no keychain answering, no notification service).
class PlatformError : public std::runtime_error {
public:
    PlatformError(const QString &code, const QString &message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code(code), message(message) {}
    QString code;
    QString message;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Nothing when the key has no value. Throws PlatformError when the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void attach(QWidget *window) = 0;
    virtual QWidget *window() const = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Closes the window for good, past the prevent-close setting.
    virtual void destroy() = 0;
    virtual void focus() = 0;
    virtual void bringToFront() = 0;
    virtual QRect screenGeometry() const = 0;
    virtual double screenScale() const = 0;

Q_SIGNALS:
    void closeRequested();
    void focused();
    void blurred();
    void minimized();
    void restored();
};

class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<bool> show(int id, QString title, QString body, QString payload) = 0;

Q_SIGNALS:
    // A tap on one of the application's notifications.
    void tapped(const QString &payload);
};

// One play of one sound: a fresh playback for every play, released by deleting it.
class SoundPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts the sound file from its beginning; throws PlatformError when it cannot start.
    virtual void play(const QString &filePath) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The sound played to its end.
    void completed();
    // The sound could not be played after it started (an unreadable or unsupported file).
    void failed(const QString &message);
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // A local file path; throws PlatformError when it cannot be played.
    virtual QCoro::Task<void> play(QString filePath, double volume = 1.0) = 0;
    virtual void stop() = 0;
    // A new playback that the caller owns.
    virtual std::unique_ptr<SoundPlayback> createPlayback() = 0;
};

// The platform's open and save dialogs, opened in `startFolder` (features go through
// platform/file_choice.h, which chooses that folder and remembers the last one used).
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters, QString startFolder) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QStringList nameFilters,
                                                         QString startFolder) = 0;
    virtual QString appSupportDir() const = 0;
    virtual QString documentsDir() const = 0;
    virtual QString tempDir() const = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
    // The system's share sheet. The desktop has none: it shares nothing and reports false
    // ("unavailable"), so the caller runs its own fall-back.
    virtual bool share(const QString &text, const QString &subject = {}) = 0;
};

// One browser sign-in. Its loopback listener is bound when the session is opened and held until
// the result, so the port the backend is told about cannot be taken in between.
class BrowserSignInSession {
public:
    virtual ~BrowserSignInSession() = default;
    // The loopback port of the callback address "http://localhost:<port>".
    virtual quint16 port() const = 0;
    // Opens `url` in the browser through the launcher and waits for the callback: a GET to the
    // port whose query carries a non-empty `handoff` or `error` (other requests get a 404). Then
    // serves `page`, closes the listener, brings the window to the front and gives the full
    // callback address. Throws PlatformError "CANCELED" when `timeout` passes first and
    // "launch_failed" when the browser cannot be opened.
    virtual QCoro::Task<QUrl> waitForCallback(QUrl url, LandingPage page, std::chrono::milliseconds timeout) = 0;
};

class BrowserSignIn {
public:
    virtual ~BrowserSignIn() = default;
    // Binds a fresh loopback port (IPv4 and, where present, IPv6). Throws PlatformError
    // "listen_failed" when no port can be bound.
    virtual std::unique_ptr<BrowserSignInSession> open() = 0;
};

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

struct DeviceInfo {
    QString deviceName;
    QString osName;
    QString osVersion;
    QString model;
    QString machineId;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual PackageInfo packageInfo() const = 0;
    virtual DeviceInfo deviceInfo() const = 0;
    // The device's IANA zone name ("UTC" when it gives none).
    virtual QString localTimeZone() const = 0;
    virtual bool isKnownTimeZone(const QString &name) const = 0;
    // False on the desktop.
    virtual bool hasBackgroundServiceHost() const = 0;
};

// The registered facilities. Accessors throw PlatformError("missing_plugin") when nothing is registered.
PreferenceStore &preferences();
SecureStore &secureStore();
WindowManager &windowManager();
Notifications &notifications();
AudioPlayer &audio();
FileDialogs &fileDialogs();
Launcher &launcher();
Clipboard &clipboard();
BrowserSignIn &browserSignIn();
SystemInfo &systemInfo();
bool hasWindowManager();

void install(std::unique_ptr<PreferenceStore> p);
void install(std::unique_ptr<SecureStore> p);
void install(std::unique_ptr<WindowManager> p);
void install(std::unique_ptr<Notifications> p);
void install(std::unique_ptr<AudioPlayer> p);
void install(std::unique_ptr<FileDialogs> p);
void install(std::unique_ptr<Launcher> p);
void install(std::unique_ptr<Clipboard> p);
void install(std::unique_ptr<BrowserSignIn> p);
void install(std::unique_ptr<SystemInfo> p);
void uninstallAll();

// The plug-in names the runner registers, in its order.
QStringList pluginNames();
// Installs the real implementation of each named plug-in and the facilities that need none.
void installRealImplementations(const QStringList &registeredPlugins);

// Pure helpers.
QByteArray sha256(const QByteArray &data);
QByteArray secureRandomBytes(int count);

struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;  // row-major, size * size
    bool at(int x, int y) const { return dark[size_t(y * size + x)]; }
};
// How much of a damaged symbol can be restored: about 7 %, 15 %, 25 % or 30 %.
enum class QrErrorCorrection { L, M, Q, H };
// The smallest symbol version that holds `text` (UTF-8, byte mode) at `level`.
std::optional<QrMatrix> encodeQr(const QString &text, QrErrorCorrection level = QrErrorCorrection::M);
// The QR code of `text` as an image of `px` square pixels with a 4-module quiet zone; null when it cannot be encoded.
QImage renderQr(const QString &text, int px, QColor foreground = Qt::black, QColor background = Qt::white);
// The QR code of `text` as an image of `px` square pixels: the modules fill the square inside a
// margin of `marginPx` (in pixels, of `background`); null when it cannot be encoded or does not fit.
QImage renderQr(const QString &text, int px, int marginPx, QrErrorCorrection level, QColor foreground = Qt::black,
                QColor background = Qt::white);

} // namespace platform
