// Secure storage in the desktop's keychain. There is no fallback to plain files:
// when no keychain answers, every operation fails.
#include "platform/real_implementations.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace platform {
namespace {

const QString kKeychainService = QStringLiteral("Quorvane");
constexpr std::chrono::seconds kLimit{10};

// Runs a keychain job to completion, at most kLimit.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job, QString *errorText)
{
    job->setAutoDelete(false);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished]() { finished = true; });
    job->start();
    if (!finished) {
        auto result = co_await qCoro(job, &QKeychain::Job::finished, kLimit);
        if (!result.has_value() && !finished) {
            *errorText = QStringLiteral("The keychain did not answer");
            co_return QKeychain::OtherError;
        }
    }
    *errorText = job->errorString();
    co_return job->error();
}

class KeychainSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kKeychainService));
        job->setKey(key);
        QString error;
        const auto e = co_await runJob(job.get(), &error);
        if (e == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (e != QKeychain::NoError)
            throw PlatformError(QStringLiteral("secure_storage_unavailable"), error);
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
            throw PlatformError(QStringLiteral("secure_storage_unavailable"), error);
    }

    QCoro::Task<void> remove(QString key) override
    {
        std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kKeychainService));
        job->setKey(key);
        QString error;
        const auto e = co_await runJob(job.get(), &error);
        if (e != QKeychain::NoError && e != QKeychain::EntryNotFound)
            throw PlatformError(QStringLiteral("secure_storage_unavailable"), error);
    }
};

} // namespace

std::unique_ptr<SecureStore> makeKeychainSecureStore() { return std::make_unique<KeychainSecureStore>(); }

} // namespace platform
