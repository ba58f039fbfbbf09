/*
 * Compares the user's price alerts with current ticker prices and reports firings and re-arms to
 * the backend, which decides whether a notification is shown. A run first honours a rate-limit
 * pause, then passes the check to the shared alert job runner together with the state's busy flag.
 * The check refreshes the cached list, fetches prices for the enabled alerts and handles the
 * alerts one after another. Alerts returned by the backend are written back into the cached list,
 * so later checks see their new armed state without reloading it.
 */
#include "services/data_sync_notification_service/background_price_alert_job.h"

#include "core/http.h"
#include "core/json_coercion.h"
#include "platform/services.h"
#include "services/data_sync_notification_service/alert_job_fields.h"
#include "services/data_sync_notification_service/announcement_memory.h"
#include "services/data_sync_notification_service/background_price_source.h"
#include "ui/async.h"

#include <QDebug>

#include <cmath>

namespace services {

namespace {

void priceJobReplace(QList<json::Value> &alerts, const json::Value &updated)
{
    // Ids are compared by their text form. When the updated alert has no id or no cached alert
    // matches, the list stays as it is and nothing is added.
    const json::Value *id = json::find(updated, QStringLiteral("id"));
    for (json::Value &alert : alerts) {
        const json::Value *current = json::find(alert, QStringLiteral("id"));
        if (id && current && json::textOf(id) == json::textOf(current)) {
            alert = updated;
            return;
        }
    }
}

// One check with the stored session: the list, the prices, then each alert that fired.
QCoro::Task<bool> checkPriceAlerts(DataSyncDeps deps, BackgroundPriceAlertState *state, PriceAlertTextFn texts,
                                   DataSyncSessionRecord session)
{
    const QByteArray authorization = "Bearer " + session.authToken.toUtf8();

    const QString listUrl = session.baseUrl + QStringLiteral("/users/me/price-alerts");
    const std::optional<bool> listAnswer = co_await refreshBackgroundAlertList(
        deps, &state->alerts, &state->lastLoadedAt, listUrl, authorization, session.authToken);
    // A value here is the final answer of the whole job; only an empty result means the list is
    // ready to be checked.
    if (listAnswer)
        co_return *listAnswer;

    // A set, so several alerts on one symbol cost a single price.
    QSet<QString> pairs;
    for (const json::Value &alert : state->alerts)
        if (alertFlag(alert, "enabled") && !alertText(alert, "symbol").isEmpty())
            pairs.insert(alertText(alert, "symbol") + QStringLiteral("USDT"));
    if (pairs.isEmpty())
        co_return false;
    const std::optional<QHash<QString, double>> prices = co_await fetchBackgroundTickerPrices(session.binanceUrl, pairs);
    // An empty result means rate limiting alone; other failed requests merely leave pairs out of
    // the map. The pause is kept in the state and therefore holds for the following runs.
    if (!prices) {
        state->backoffUntil = deps.now().addSecs(kPriceRateLimitPauseSeconds);
        co_return false;
    }

    // The loop needs its own copy because it replaces elements of the cached list and suspends
    // between requests.
    const QList<json::Value> snapshot = state->alerts;
    for (const json::Value &alert : snapshot) {
        if (!alertFlag(alert, "enabled"))
            continue;
        const QString symbol = alertText(alert, "symbol");
        const auto price = prices->constFind(symbol + QStringLiteral("USDT"));
        bool targetOk = false;
        const double target = alertText(alert, "target_price").trimmed().toDouble(&targetOk);
        // An alert without a price in this round, or with a target that is not a finite number, is
        // left untouched: neither triggered nor re-armed.
        if (price == prices->constEnd() || !targetOk || !std::isfinite(target))
            continue;
        const bool rising = alertText(alert, "direction") == QLatin1String("UP");
        // Reaching the target counts as crossing: with target 100, UP fires at 100 and above. Any
        // direction other than UP is treated as falling and fires at 100 and below.
        const bool crossed = rising ? *price >= target : *price <= target;
        const bool armed = alertFlag(alert, "armed");
        const qint64 id = alertId(alert, "price alert");
        // Armed and crossed fires; disarmed, not crossed and EVERY_TIME re-arms. The other
        // combinations need no request, so an alert that stays beyond its target after being
        // disarmed does not fire again.
        if (armed && crossed) {
            net::HttpRequest trigger;
            trigger.method = "POST";
            trigger.url = QUrl(session.baseUrl + QStringLiteral("/users/me/price-alerts/%1/trigger").arg(id));
            trigger.timeout = kDataSyncRequestTimeout;
            trigger.headers.append({"Authorization", authorization});
            trigger.headers.append(net::Header(QByteArray("Content-Type"), QByteArray("application/json")));
            json::Object body;
            body["price"] = json::str(backgroundPriceText(*price));
            trigger.body = json::encode(json::Value(body));
            const net::HttpReply reply = co_await net::send(trigger);
            // The cached alert stays armed, so the next check reports the firing again if the
            // price is still across the target.
            if (reply.status != 200)
                continue;
            const json::Value answer = json::decode(reply.body);
            const json::Value *updated = json::find(answer, QStringLiteral("alert"));
            // Throwing leaves the loop, so the remaining alerts wait for another run.
            if (!updated || !updated->is_object())
                throw std::runtime_error("trigger reply without an alert");
            // Done before the notification and regardless of notify; otherwise the cached copy
            // would still be armed and fire again on the next check.
            priceJobReplace(state->alerts, *updated);
            const json::Value *notify = json::find(answer, QStringLiteral("notify"));
            if (notify && notify->is_bool() && notify->get_bool() && texts) {
                // The count gives each firing its own key: alert 12 fired for the third time
                // yields price-alert:12:3, and the payload adds the symbol, as in
                // price-alert:12:3:BTC.
                const qint64 count = json::coerceInt(json::find(*updated, QStringLiteral("trigger_count"))).value_or(0);
                const QString key = QStringLiteral("price-alert:%1:%2").arg(id).arg(count);
                const QString payload = key + QLatin1Char(':') + symbol;
                const PriceNotificationText shown = texts(alert, *price, session.locale);
                const bool ok = co_await deps.notifications->show(dataSyncNotificationId(key), shown.title, shown.body, payload);
                Q_UNUSED(ok);
            }
        } else if (!armed && !crossed && alertText(alert, "frequency") == QLatin1String("EVERY_TIME")) {
            net::HttpRequest rearm;
            rearm.method = "POST";
            rearm.url = QUrl(session.baseUrl + QStringLiteral("/users/me/price-alerts/%1/rearm").arg(id));
            rearm.timeout = kDataSyncRequestTimeout;
            rearm.headers.append({"Authorization", authorization});
            const net::HttpReply reply = co_await net::send(rearm);
            if (reply.status == 200) {
                const json::Value updated = json::decode(reply.body);
                if (updated.is_object())
                    priceJobReplace(state->alerts, updated);
            }
        }
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> backgroundPriceAlertJob(DataSyncDeps deps, BackgroundPriceAlertState *state, PriceAlertTextFn texts)
{
    // Tested before the runner is entered, so a paused run makes no request at all. The pause ends
    // by time alone and is never cleared.
    if (state->backoffUntil && deps.now() < *state->backoffUntil)
        co_return false;
    // A named local: GCC 12 destroys a lambda built inside a co_await expression twice.
    BackgroundAlertCheck check = [deps, state, texts](DataSyncSessionRecord session) {
        // The state is captured as a raw pointer and must outlive the running job.
        return checkPriceAlerts(deps, state, texts, std::move(session));
    };
    co_return co_await runBackgroundAlertJob(deps, &state->busy, "Background price alert check failed: ",
                                             std::move(check));
}

} // namespace services
