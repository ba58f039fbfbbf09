/*
 * Reads the frontend configuration, judges server addresses and stores the session record for the
 * data-sync service. Configuration bytes are decoded, split into lines and reduced to a key/value
 * map, whose key names rejectSecretConfigKeys() can then check. baseUrlProblem() words the reason
 * an address is unusable, and requireServerConfigured() turns that reason into an exception.
 * Configuration and address faults leave as StartupStateError, whereas a standard exception raised
 * while storing the session is printed and goes no further.
 */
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
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace shell {
namespace {

// The configuration's text: UTF-8 (a byte-order mark allowed), or UTF-16 or UTF-32 announced by
// their byte-order mark. Anything else, and text holding NUL characters, is refused: a key
// hidden from this reader must not reach another one.
QString configText(const QByteArray &bytes)
{
    struct Mark {
        QByteArrayView bytes;
        QStringConverter::Encoding encoding;
    };
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    static const Mark marks[] = {
        {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
        {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
        {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
        {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
        {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
    };
    QByteArrayView body(bytes);
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    for (const Mark &mark : marks) {
        if (body.startsWith(mark.bytes)) {
            body = body.sliced(mark.bytes.size());
            encoding = mark.encoding;
            break;
        }
    }
    // Stateless makes a sequence cut off at the end of the input an error instead of a remainder
    // kept for a next call. The decoding itself runs when the result becomes a QString, so
    // hasError() has to be asked after that line.
    QStringDecoder decode(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decode(body);
    if (decode.hasError())
        throw StartupStateError(QStringLiteral("Frontend configuration is not valid text (UTF-8, or UTF-16 or UTF-32 with a byte-order mark)"));
    // This also stops most UTF-16 text that lacks its mark: "A" in little-endian form is the bytes
    // 41 00, which pass as UTF-8 but leave a NUL.
    if (text.contains(QChar(u'\0')))
        throw StartupStateError(QStringLiteral("Frontend configuration contains a NUL character"));
    return text;
}

} // namespace

// Blank lines, lines starting with # and lines without a key are skipped, and a repeated key keeps
// its last value. For example, export NAME = "a=b" is cut at its first equals sign, loses the
// export word and the outer quotes, and gives NAME the value a=b.
QMap<QString, QString> parseFrontendConfig(const QByteArray &bytes)
{
    // Every line end that some reader honours ends a line here too: CR alone, LF, CR LF, vertical
    // tab, form feed, NEL and the Unicode line and paragraph separators.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QMap<QString, QString> config;
    for (const QString &raw : configText(bytes).split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both no equals sign (-1) and nothing before it (0).
        if (eq <= 0)
            continue;
        QString key = line.left(eq).trimmed();
        if (key.startsWith(QLatin1String("export ")))
            key = key.mid(7).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The length test keeps a lone quote character from counting as its own closing quote. One
        // matching pair is removed, and spaces inside it stay.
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
    try {
        return parseFrontendConfig(file.readAll());
    } catch (const StartupStateError &e) {
        // The parser knows bytes only, so the file's name is added here, without its directory.
        throw StartupStateError(e.message() + QStringLiteral(": ") + QFileInfo(filePath).fileName());
    }
}

// A fragment counts anywhere in the key and in any letter case: telegram_url is refused because
// TELEGRAM_URL contains TELEGRAM. Values are neither examined nor put in the message, which lists
// the keys as they were written.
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

namespace {

// Whether a host names this device, however it is spelt: "localhost" and its sub-names, with or
// without the root's trailing dot, and any form of a loopback, unspecified or emulator-host
// address, IPv4 inside IPv6 included.
bool namesThisDevice(QString host)
{
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // The comparisons are exact because the host is already in lower case. The 127. test works on
    // the text alone, before any address is parsed.
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) || host.startsWith(QLatin1String("127.")))
        return true;
    QHostAddress address;
    // An ordinary host name is not an address and ends here; no name lookup is made.
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        const bool compatible = std::all_of(v6.c, v6.c + 12, [](quint8 b) { return b == 0; });
        if (mapped)
            address = QHostAddress(v4);
        else if (compatible && !address.isLoopback())
            address = QHostAddress(qFromBigEndian<quint32>(v6.c + 12));
    }
    if (address.isLoopback() || address == QHostAddress::AnyIPv6)
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return (v4 >> 24) == 0 || address == QHostAddress(QStringLiteral("10.0.2.2"));  // 0.0.0.0/8: this host
    }
    return false;
}

} // namespace

std::optional<QString> baseUrlProblem(const QString &address)
{
    const QString head = QStringLiteral("BASE_URL \"") + address + QStringLiteral("\"");
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return head + QStringLiteral(" is not a valid server address");
    // QUrl::host() gives an IPv6 address without its brackets, the form QHostAddress can parse.
    if (namesThisDevice(url.host()))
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
    // An override is recognised by differing from the built-in address, so one equal to it is
    // still checked. Without test hooks the address in use is not consulted at all.
    if (endpoints::testHooksEnabled() && endpoints::base(endpoints::Service::Backend) != builtIn)
        return std::nullopt;
    return builtIn;
}

bool isBackgroundServiceSupported()
{
    // A failure to reach the platform's information counts as having no host, so callers get a
    // plain answer and need no handler for standard exceptions.
    try {
        return platform::systemInfo().hasBackgroundServiceHost();
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<void> writeDataSyncSession(const auth::SessionState &session, QString token)
{
    auto &prefs = platform::preferences();
    // The full locale tag wins over the bare language code, and English is used when neither is
    // stored.
    const QString language = prefs.getString(QStringLiteral("locale_tag"))
                                 .value_or(prefs.getString(QStringLiteral("language_code")).value_or(QStringLiteral("en")));
    const QString zone = session.timezone();
    // Everything needed from the session has been read by now, so the store works on its own
    // copies and not on the session reference.
    co_await storeDataSyncSession(std::move(token), language, zone);
}

QCoro::Task<void> storeDataSyncSession(QString token, QString languageTag, QString timeZone)
{
    try {
        // Without a background host the token is not written anywhere.
        if (!isBackgroundServiceSupported())
            co_return;
        json::Object record;
        record["auth_token"] = json::str(token);
        record["base_url"] = json::str(api::currentApiBaseUrl());
        record["binance_url"] = json::str(market::futuresRestBaseUrl());
        record["locale"] = json::str(languageTag);
        record["timezone"] = json::str(timeZone);
        // The whole record goes under one key as a single JSON text, so token, addresses, language
        // and time zone are replaced together.
        co_await platform::secureStore().write(QStringLiteral("data_sync_notification_session_v1"),
                                               json::encodeText(json::Value(std::move(record))));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Data-sync notification session start failed: " + QString::fromUtf8(e.what());
    }
}

} // namespace shell
