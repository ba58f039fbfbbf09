#pragma once
// The start-up checks and services: the frontend configuration, the built-in server address and
// the hand-over to the data-sync service.
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace auth { class SessionState; }

namespace shell {

// A configuration fault found at start-up; its message is shown on the not-configured screen.
class StartupStateError : public std::runtime_error {
public:
    explicit StartupStateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The frontend configuration: key=value lines of the assets' `.env`. A missing or empty file is
// an empty configuration; a file that exists but cannot be read is a StartupStateError, and so
// is text that is not UTF-8 (UTF-16 and UTF-32 are read by their byte-order mark) or that holds
// a NUL character. Any line end ends a line: CR alone as well as LF.
QMap<QString, QString> loadFrontendConfig(const QString &filePath);
QMap<QString, QString> parseFrontendConfig(const QByteArray &text);
// Throws StartupStateError naming the keys (sorted) that contain a secret fragment.
void rejectSecretConfigKeys(const QMap<QString, QString> &config);

// The reason an address is unusable as the backend, or nothing. Every spelling of this device
// is refused: "localhost." and "x.localhost.", IPv4 loopback in any notation, "::", "::1" and
// IPv4 addresses inside IPv6 ("::ffff:127.0.0.1").
std::optional<QString> baseUrlProblem(const QString &address);
// Throws StartupStateError (the reason and what release builds must set) when `address` is unusable.
void requireServerConfigured(const QString &address);
// The address start-up checks: the built-in one. In a build with test hooks an override that a
// test or the end-to-end run set stands in for it and is not checked (it is a loopback address).
std::optional<QString> addressToCheck();

// Whether the platform has a background service host (never on the desktop).
bool isBackgroundServiceSupported();
// Hands the session to the data-sync notification service; failures are printed.
QCoro::Task<void> writeDataSyncSession(const auth::SessionState &session, QString token);
QCoro::Task<void> storeDataSyncSession(QString token, QString languageTag, QString timeZone);

} // namespace shell
