/*
 * Runs a background alert check under a busy flag and supplies what such a check needs.
 * runBackgroundAlertJob loads the stored session, tests it and turns failures into a logged false;
 * a check can call refreshBackgroundAlertList for the current list and read its entries with the
 * field helpers. The caller owns the busy flag, the list and its load time, and they must outlive
 * the coroutines.
 */
#include "services/data_sync_notification_service/alert_job_fields.h"

#include "core/http.h"
#include "core/json_coercion.h"
#include "platform/services.h"
#include "ui/async.h"
#include "services/data_sync_notification_service/background_price_alert_job.h"

#include <QDebug>
#include <QUrl>

#include <cmath>
#include <stdexcept>
#include <string>

namespace services {

bool alertFlag(const json::Value &alert, const char *key)
{
    const json::Value *v = json::find(alert, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

QString alertText(const json::Value &alert, const char *key)
{
    return json::textOf(json::find(alert, QString::fromLatin1(key))).value_or(QString());
}

qint64 alertId(const json::Value &alert, const char *what)
{
    const json::Value *v = json::find(alert, QStringLiteral("id"));
    if (v && v->is_int64())
        return v->get_int64();
    if (v && v->is_uint64())
        return qint64(v->get_uint64());
    // Fractions are cut towards zero, so 42.9 gives 42. NaN and infinity fall through to the
    // throw, as does a number in quotes.
    if (v && v->is_double() && std::isfinite(v->get_double()))
        return qint64(std::trunc(v->get_double()));
    throw std::runtime_error(std::string(what) + " without a numeric id");
}

QCoro::Task<bool> runBackgroundAlertJob(DataSyncDeps deps, bool *busy, const char *failurePrefix,
                                        BackgroundAlertCheck check)
{
    if (*busy)
        co_return false;
    // Held across every co_await below, so a second call that starts while this one is suspended
    // returns at the guard above.
    const ui::BusyScope running(*busy);
    try {
        const std::optional<QString> text = co_await deps.secureStore->read(QString::fromLatin1(kDataSyncSessionKey));
        if (!text || text->isEmpty())
            co_return true;
        std::optional<DataSyncSessionRecord> session = parseDataSyncSession(*text);
        if (!session)
            throw std::runtime_error("unreadable session record");
        if (session->authToken.isEmpty() || session->baseUrl.isEmpty() || session->binanceUrl.isEmpty())
            co_return false;
        // Without an addressAccepted callback every address is refused.
        if (!deps.addressAccepted || !deps.addressAccepted(session->baseUrl))
            throw std::runtime_error("session address refused");
        // Awaited inside the try block so that an exception from the check is caught here.
        co_return co_await check(std::move(*session));
    } catch (const std::exception &error) {
        qWarning().noquote() << QString::fromLatin1(failurePrefix) + QString::fromUtf8(error.what());
    }
    co_return false;
}

QCoro::Task<std::optional<bool>> refreshBackgroundAlertList(DataSyncDeps deps, QList<json::Value> *alerts,
                                                            std::optional<QDateTime> *lastLoadedAt, QString listUrl,
                                                            QByteArray authorization, QString authToken)
{
    if (*lastLoadedAt && (*lastLoadedAt)->secsTo(deps.now()) <= kPriceAlertListMaxAgeSeconds)
        co_return std::nullopt;
    net::HttpRequest list;
    list.url = QUrl(listUrl);
    list.timeout = kDataSyncRequestTimeout;
    list.headers.append({"Authorization", authorization});
    const net::HttpReply reply = co_await net::send(list);
    if (reply.status == 401 || reply.status == 403) {
        alerts->clear();
        // Forgetting the load time makes the next call fetch again; otherwise the emptied list
        // would count as fresh.
        lastLoadedAt->reset();
        const bool stop = co_await readDataSyncSessionToken(deps.secureStore, authToken);
        co_return stop;
    }
    if (reply.status != 200)
        co_return false;
    // Decoded before the list is cleared: if this throws, the previous alerts and their load time
    // stay.
    const json::Value body = json::decode(reply.body);
    alerts->clear();
    if (const json::Array *read = json::array(body, QStringLiteral("alerts")))
        for (const json::Value &alert : *read)
            if (alert.is_object())
                alerts->append(alert);
    *lastLoadedAt = deps.now();
    co_return std::nullopt;
}

} // namespace services
