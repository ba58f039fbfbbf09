#include "shell/start_up.h"

#include "api/api_client.h"
#include "market_data/binance_access.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "platform/services.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace shell {

QMap<QString, QString> parseFrontendConfig(const QByteArray &text)
{
    QMap<QString, QString> config;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QString key = line.left(eq).trimmed();
        if (key.startsWith(QLatin1String("export ")))
            key = key.mid(7).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (!key.isEmpty())
            config.insert(key, value);
    }
    return config;
}

QMap<QString, QString> loadFrontendConfig(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw StartupStateError(QStringLiteral("Frontend configuration cannot be read: ") + QFileInfo(filePath).fileName());
    return parseFrontendConfig(file.readAll());
}

void rejectSecretConfigKeys(const QMap<QString, QString> &config)
{
    static const QStringList fragments{QStringLiteral("PASSWORD"), QStringLiteral("SECRET"), QStringLiteral("TOKEN"),
                                       QStringLiteral("WEBHOOK"),  QStringLiteral("SMTP"),   QStringLiteral("MYSQL"),
                                       QStringLiteral("JWT"),      QStringLiteral("TOTP"),   QStringLiteral("TELEGRAM"),
                                       QStringLiteral("API_KEY")};
    QStringList kept;
    for (auto it = config.keyBegin(); it != config.keyEnd(); ++it) {
        const QString upper = it->toUpper();
        if (std::any_of(fragments.begin(), fragments.end(), [&upper](const QString &f) { return upper.contains(f); }))
            kept << *it;
    }
    if (kept.isEmpty())
        return;
    // Ascending order of the UTF-16 code units: upper-case letters come before lower-case ones.
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    throw StartupStateError(QStringLiteral("Frontend configuration must not contain secrets: ") + kept.join(QStringLiteral(", ")));
}

std::optional<QString> baseUrlProblem(const QString &address)
{
    const QString head = QStringLiteral("BASE_URL \"") + address + QStringLiteral("\"");
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return head + QStringLiteral(" is not a valid server address");
    const QString host = url.host().toLower();
    static const QStringList local{QStringLiteral("localhost"), QStringLiteral("0.0.0.0"), QStringLiteral("::1"),
                                   QStringLiteral("10.0.2.2")};
    if (local.contains(host) || host.startsWith(QLatin1String("127.")) || host.endsWith(QLatin1String(".localhost")))
        return head + QStringLiteral(" points at this device");
    if (url.scheme().toLower() == QLatin1String("https"))
        return std::nullopt;
    return head + QStringLiteral(" is not an HTTPS address");
}

void requireServerConfigured(const QString &address)
{
    if (const auto problem = baseUrlProblem(address))
        throw StartupStateError(*problem
                                + QStringLiteral(". Release builds must set the build setting BASE_URL to the "
                                                 "HTTPS address of the server."));
}

std::optional<QString> addressToCheck()
{
    const QString builtIn = endpoints::builtIn(endpoints::Service::Backend);
    if (endpoints::testHooksEnabled() && endpoints::base(endpoints::Service::Backend) != builtIn)
        return std::nullopt;
    return builtIn;
}

bool isBackgroundServiceSupported()
{
    try {
        return platform::systemInfo().hasBackgroundServiceHost();
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<void> writeDataSyncSession(const auth::SessionState &session, QString token)
{
    auto &prefs = platform::preferences();
    const QString language = prefs.getString(QStringLiteral("locale_tag"))
                                 .value_or(prefs.getString(QStringLiteral("language_code")).value_or(QStringLiteral("en")));
    const QString zone = session.timezone();
    co_await storeDataSyncSession(std::move(token), language, zone);
}

QCoro::Task<void> storeDataSyncSession(QString token, QString languageTag, QString timeZone)
{
    try {
        if (!isBackgroundServiceSupported())
            co_return;
        json::Object record;
        record["auth_token"] = json::str(token);
        record["base_url"] = json::str(api::currentApiBaseUrl());
        record["binance_url"] = json::str(market::futuresRestBaseUrl());
        record["locale"] = json::str(languageTag);
        record["timezone"] = json::str(timeZone);
        co_await platform::secureStore().write(QStringLiteral("data_sync_notification_session_v1"),
                                               json::encodeText(json::Value(std::move(record))));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Data-sync notification session start failed: " + QString::fromUtf8(e.what());
    }
}

} // namespace shell
