// Secure storage in the desktop's keychain. There is no fallback to plain files:
// when no keychain answers, every operation fails.
#include "platform/real_implementations.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
// Undefined again at the end, so the macro does not reach other sources compiled in the same unit.
#define QV_KEYCHAIN_OVER_DBUS 1
#include <QCoro/QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QLibrary>
#include <QProcessEnvironment>
#endif

namespace platform {
namespace {

const QString kKeychainService = QStringLiteral("Quorvane");
// Counts for each job alone; the D-Bus questions asked after a failure have their own limit.
constexpr std::chrono::seconds kLimit{10};

QString keychainErrorName(QKeychain::Error e)
{
    switch (e) {
    case QKeychain::NoError: return QStringLiteral("no error");
    case QKeychain::EntryNotFound: return QStringLiteral("entry not found");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("entry could not be deleted");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("access denied by the user");
    case QKeychain::AccessDenied: return QStringLiteral("access denied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("no keychain backend available");
    case QKeychain::NotImplemented: return QStringLiteral("not implemented");
    case QKeychain::OtherError: return QStringLiteral("other error");
    }
    // Reached only for a code the switch does not list, such as one added by another release of
    // the library.
    return QStringLiteral("error %1").arg(int(e));
}

#ifdef QV_KEYCHAIN_OVER_DBUS
// What stands behind a failure that the keychain library reports without a cause ("Unknown
// error"): the desktop's keychain is reached over the D-Bus session bus, through the Secret
// Service (by libsecret) or KWallet. Asked without blocking, two seconds at most.
QCoro::Task<QString> keychainCause()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString address = QProcessEnvironment::systemEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        co_return QStringLiteral("no D-Bus session bus: ")
            + (address.isEmpty() ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set") : bus.lastError().message());
    }
    auto ask = [&bus](const char *method) {
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                                 QStringLiteral("org.freedesktop.DBus"),
                                                                 QString::fromLatin1(method));
        return QDBusPendingReply<QStringList>(bus.asyncCall(call, 2000));
    };
    // Both questions are sent before either is awaited, so their two-second limits overlap instead
    // of adding up.
    QDBusPendingReply<QStringList> running = ask("ListNames");
    QDBusPendingReply<QStringList> startable = ask("ListActivatableNames");
    running = co_await running;
    startable = co_await startable;
    if (running.isError())
        co_return QStringLiteral("the D-Bus session bus does not answer: ") + running.error().message();
    // Services the bus can start on demand count as present, even if not running yet. If only that
    // second list fails, the running names alone decide.
    const QStringList names = running.value() + (startable.isError() ? QStringList() : startable.value());
    const bool secretService = names.contains(QStringLiteral("org.freedesktop.secrets"));
    const bool kwallet = names.contains(QStringLiteral("org.kde.kwalletd6")) || names.contains(QStringLiteral("org.kde.kwalletd5"))
        || names.contains(QStringLiteral("org.kde.kwalletd"));
    // Loaded only to learn whether it is installed: version 0 makes QLibrary look for
    // libsecret-1.so.0.
    QLibrary libsecret(QStringLiteral("secret-1"), 0);
    const bool haveLibsecret = libsecret.load();
    if (haveLibsecret)
        libsecret.unload();
    if (!secretService && !kwallet)
        co_return QStringLiteral("no Secret Service (org.freedesktop.secrets) and no KWallet on the D-Bus session bus");
    // The Secret Service is reached through libsecret, so the service without the library is no
    // use; a KWallet on the bus makes up for either.
    if (secretService && !haveLibsecret && !kwallet)
        co_return QStringLiteral("libsecret-1 is not installed, and KWallet is not running");
    // Empty means no cause was found, and keychainFailure then adds nothing in parentheses.
    co_return QString();
}
#endif

// The message of a failed job, with its real cause.
QCoro::Task<QString> keychainFailure(QKeychain::Error e, QString text)
{
    // Built in up to three parts: the name of the code, the library's own text unless it says
    // nothing, and the cause. OtherError with "Unknown error" and no bus address gives "other
    // error (no D-Bus session bus: DBUS_SESSION_BUS_ADDRESS is not set)".
    QString message = keychainErrorName(e);
    const QString given = text.trimmed();
    if (!given.isEmpty() && given.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive) != 0)
        message += QStringLiteral(": ") + given;
#ifdef QV_KEYCHAIN_OVER_DBUS
    // A denial already is the cause, and it shows that a keychain answered, so the bus is not
    // asked.
    if (e != QKeychain::AccessDeniedByUser && e != QKeychain::AccessDenied) {
        const QString cause = co_await keychainCause();
        if (!cause.isEmpty())
            message += QStringLiteral(" (") + cause + QLatin1Char(')');
    }
#endif
    co_return message;
}

// Runs a keychain job to completion, at most kLimit.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job, QString *errorText)
{
    // The caller owns the job through a unique_ptr and reads its result after it has finished;
    // with auto-delete on, the job would also delete itself.
    job->setAutoDelete(false);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished]() { finished = true; });
    job->start();
    // A job may finish inside start(). Awaiting the signal after it was emitted would wait out the
    // whole kLimit and report a timeout, hence the flag.
    if (!finished) {
        auto result = co_await qCoro(job, &QKeychain::Job::finished, kLimit);
        if (!result.has_value() && !finished) {
            *errorText = QStringLiteral("The keychain did not answer");
            co_return QKeychain::OtherError;
        }
    }
    *errorText = job->errorString();
    // EntryNotFound comes back like other codes; read and remove decide that it is no failure.
    co_return job->error();
}

// Throws the platform error of a failed job. (GCC 12 destroys an exception object made inside
// a co_await expression twice: the message is awaited into a local first.)
QCoro::Task<void> failWith(QKeychain::Error e, QString text)
{
    const QString message = co_await keychainFailure(e, std::move(text));
    throw PlatformError(QStringLiteral("secure_storage_unavailable"), message);
}

// Keeps no state: each operation makes its own job, held in the coroutine frame until the
// operation ends. Waiting for a job needs a running event loop. Failures reach the caller as a
// PlatformError with the code secure_storage_unavailable, thrown by failWith.
class KeychainSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kKeychainService));
        job->setKey(key);
        QString error;
        const auto e = co_await runJob(job.get(), &error);
        // An absent key gives no value instead of an exception, so callers can tell "never stored"
        // from "keychain unavailable".
        if (e == QKeychain::EntryNotFound)
            co_return std::nullopt;
        // failWith ends by throwing, so the text below is returned only after a successful read.
        if (e != QKeychain::NoError)
            co_await failWith(e, error);
        co_return job->textData();
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(kKeychainService));
        job->setKey(key);
        job->setTextData(value);
        QString error;
        const auto e = co_await runJob(job.get(), &error);
        if (e != QKeychain::NoError)
            co_await failWith(e, error);
    }

    QCoro::Task<void> remove(QString key) override
    {
        std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kKeychainService));
        job->setKey(key);
        QString error;
        const auto e = co_await runJob(job.get(), &error);
        // Removing a key that is not there counts as done, so the call can be repeated.
        if (e != QKeychain::NoError && e != QKeychain::EntryNotFound)
            co_await failWith(e, error);
    }
};

} // namespace

// Making the store does not contact the keychain, so this succeeds even where none is available;
// the first operation then fails.
std::unique_ptr<SecureStore> makeKeychainSecureStore() { return std::make_unique<KeychainSecureStore>(); }

} // namespace platform

#undef QV_KEYCHAIN_OVER_DBUS
