#pragma once
// A signed-in home for the probes that run the real program against the fake backend and the fake
// exchange of tests/support: the site information, /login, the dashboard's start reads, the
// Market Brief's reads (market pulse, coin status, announcements, the benchmark's candles) and
// hourly candles for every chart; the exchange answers the all-symbols price list with fixed
// prices and records every request, so a probe can count them.
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "wave_candles.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>

namespace e2e {

inline constexpr char kPriceListPath[] = "/fapi/v1/ticker/price";

class FakeHomeSite {
public:
    testsupport::FakeBackend backend;
    testsupport::FakeExchange exchange;

    // Starts both servers and scripts them for `company`, signing in with any e-mail and password
    // as a user with `token` in `timeZone`. False when a server cannot listen.
    bool start(const QByteArray &company, const QByteArray &token, const QByteArray &timeZone = "UTC")
    {
        if (!backend.start() || !exchange.start())
            return false;
        using testsupport::FakeBackend;
        backend.onJson("GET", QStringLiteral("/app-site-info"), 200, "{\"company_name\":\"" + company + "\"}");
        backend.onJson("POST", QStringLiteral("/login"), 200,
                       "{\"access_token\":\"" + token + "\",\"name\":\"Hana Lim\",\"timezone\":\"" + timeZone + "\"}");
        backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":false}");
        backend.onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
        backend.onJson("GET", QStringLiteral("/user-coins"), 200,
                       R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"},{"symbol":"SOLUSDT"}])");
        backend.onJson("GET", QStringLiteral("/tenants"), 200, R"([{"id":1,"name":"Hana","tenant_type":"PERSONAL"}])");
        backend.onJson("GET", QStringLiteral("/company/dashboard"), 200, R"({"restricted":false})");
        backend.onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, R"({"alerts":[],"limit_per_symbol":10})");
        backend.onJson("GET", QStringLiteral("/dashboard/market-pulse"), 200, FakeBackend::fixture(QStringLiteral("dashboard/market_pulse.json")));
        backend.onJson("GET", QStringLiteral("/dashboard/coin-status"), 200, FakeBackend::fixture(QStringLiteral("dashboard/coin_status.json")));
        backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                       FakeBackend::fixture(QStringLiteral("dashboard/common_announcements.json")));
        backend.onHandler("GET", QStringLiteral("/dashboard/price-candles"), [](const testsupport::RecordedRequest &r) {
            return testsupport::FakeResponse::json(200, candlePage(r));
        });
        exchange.onJson("GET", QString::fromLatin1(kPriceListPath), 200,
                        R"([{"symbol":"BTCUSDT","price":"60215.40","time":1589437530011},)"
                        R"({"symbol":"ETHUSDT","price":"3120.55","time":1589437530011},)"
                        R"({"symbol":"SOLUSDT","price":"142.10","time":1589437530011}])");
        return true;
    }

    // Points the program's backend at the fake backend and its market data at the fake exchange.
    void pointAt(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), backend.baseUrl());
        for (const char *name : {"QUORVANE_TEST_FUTURES_REST_URL", "QUORVANE_TEST_SPOT_REST_URL", "QUORVANE_TEST_BYBIT_URL",
                                 "QUORVANE_TEST_OKX_URL"})
            env.insert(QString::fromLatin1(name), exchange.baseUrl());
        env.insert(QStringLiteral("QUORVANE_TEST_FUTURES_STREAM_URL"), exchange.streamUrl());
    }

    bool sawLogin() const { return backend.countOf(QStringLiteral("/login")) > 0; }
    int priceListRequests() const { return exchange.countOf(QString::fromLatin1(kPriceListPath)); }
    int candleRequests() const { return backend.countOf(QStringLiteral("/dashboard/price-candles")); }

private:
    // A page of hourly candles of the asked symbol: the newest hours, or the hours before
    // before_time_ms (the backend has none older than that page).
    static QByteArray candlePage(const testsupport::RecordedRequest &r)
    {
        const qint64 nowHour = QDateTime::currentMSecsSinceEpoch() / kHourMs * kHourMs;
        const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
        const qint64 newest = older ? r.query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong() / kHourMs * kHourMs - kHourMs
                                    : nowHour;
        const int asked = r.query.queryItemValue(QStringLiteral("limit")).toInt();
        const int limit = asked > 0 ? std::min(asked, 1000) : 300;
        const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
        QJsonArray timeframes;
        for (const char *code : {"1m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "12h", "1d", "3d", "5d", "1w"})
            timeframes.append(QString::fromLatin1(code));
        const QJsonObject page{{QStringLiteral("symbol"), symbol.isEmpty() ? QStringLiteral("BTCUSDT") : symbol},
                               {QStringLiteral("timeframe"), QStringLiteral("1h")},
                               {QStringLiteral("available_symbols"), QJsonArray{QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT")}},
                               {QStringLiteral("available_timeframes"), timeframes},
                               {QStringLiteral("data"), waveCandles(newest, limit)},
                               {QStringLiteral("last_updated"), QDateTime::fromMSecsSinceEpoch(newest, Qt::UTC).toString(Qt::ISODate)},
                               {QStringLiteral("has_more_history"), !older}};
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }
};

} // namespace e2e
