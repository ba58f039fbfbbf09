/*
 * Maps the backend paths that widget kinds ask for to the fixtures that answer them, and puts such
 * routes on a fake backend. kindReplies() and exchangeRoutes() build the lists, allKindRoutes()
 * flattens the first into one list without repeated paths, and serveRoutes() turns each route into
 * a GET handler whose body comes from replyOf(). The lists are built anew on each call, so a test
 * may change its copy without affecting another.
 */
#include "support/kind_replies.h"

#include "support/fake_backend.h"

namespace testsupport {

// The first character alone decides: the text "[{"id":..." is sent as written, while
// "signals/shadow_books.json" is read through FakeBackend::fixture(). White space before inline
// JSON would make it a file name.
QByteArray replyOf(const FixtureRoute &route)
{
    if (route.fixture.startsWith(QLatin1Char('{')) || route.fixture.startsWith(QLatin1Char('[')))
        return route.fixture.toUtf8();
    return FakeBackend::fixture(route.fixture);
}

QList<KindReplies> kindReplies()
{
    // Each entry is complete by itself, so two kinds may repeat a path, as market_confirmation and
    // market_confirmation_page do. The values follow the field order of KindReplies, which is why
    // leverage_flush passes an empty view state to reach showsText.
    return {
        {"strategy_signals", {{"/dashboard/strategy-signals", "signals/strategy_signals.json"}}},
        {"market_confirmation", {{"/dashboard/market-confirmation-summary", "analytics/confirmation_summary.json"}}},
        {"market_confirmation_page", {{"/dashboard/market-confirmation-summary", "analytics/confirmation_summary.json"}}},
        {"multi_source_confirmation", {{"/dashboard/multi-source-confirmation", "analytics/source_agreement/mixed.json"}}},
        {"scanner_intelligence", {{"/dashboard/scanner-intelligence", "signals/scanner_intelligence_leaders.json"}}},
        // The coins as they are: a reply for another coin than the one asked for is not shown.
        {"scanner_signals", {{"/dashboard/scanner-signals-summary", "signals/scanner_signals_summary.json", {"symbol"}}}},
        {"scanner_signal_analysis", {{"/dashboard/scanner-signal-analysis", "signals/scanner_insights.json"}}},
        {"price_oi_analysis", {{"/dashboard/price-oi-analysis", "analytics/price_oi/analysis_btc.json"}}},
        {"trend_tracker", {{"/dashboard/trend-tracker", "analytics/trend_tracker/reply.json"}}},
        {"market_pulse", {{"/dashboard/market-pulse", "analytics/market_pulse/reply.json"}}},
        {"signal_history", {{"/dashboard/scanner-signal-history", "signals/signal_history_macd.json"}}},
        {"macd_shadow_books", {{"/dashboard/macd-shadow-books", "signals/shadow_books.json"}}},
        {"market_forecast", {{"/dashboard/market-forecast", "analytics/forecast_device_23.json"}}},
        {"leverage_flush", {{"/dashboard/leverage-flush", "analytics/leverage_flush.json"}}, {}, false},
        // A table's id and its columns are the names the page is read by.
        {"signal_tables", {{"/generic/tables", "[{\"id\":\"scanner_summary\",\"name\":\"Scanner summary\"}]", {"id"}},
                           {"/generic/data/scanner_summary", "signals/scanner_summary_page.json", {"columns"}}}},
        {"record_details", {{"/generic/data/scanner_summary*", "signals/scanner_summary_page.json", {"columns"}}},
         QVariantMap{{"table", "scanner_summary"}, {"recordId", "41"}}},
        {"users_admin", {{"/admin/users", "company/admin_users.json"}}},
        {"company_coins", {{"/company/coins", "company/company_coins.json"}, {"/company/default-coins", "company/default_coins.json"}}},
        {"request_coin", {{"/company/coin-requests", "company/coin_requests.json"}}},
        {"telegram_subscription", {{"/company/telegram-subscription", "company/telegram_subscription.json"}}},
        {"my_coins", {{"/user-coins/listing", "dashboard/user_coins_listing.json"}}},
        {"recent_alerts", {{"/dashboard/common-announcements", "dashboard/common_announcements.json"}}},
    };
}

FixtureRoutes allKindRoutes()
{
    FixtureRoutes routes;
    QStringList paths;
    // Paths are compared as plain text: "/generic/data/scanner_summary" and
    // "/generic/data/scanner_summary*" both stay, while the second
    // "/dashboard/market-confirmation-summary" is dropped. The order of kindReplies() thus decides
    // which fixture wins.
    for (const KindReplies &kind : kindReplies())
        for (const FixtureRoute &route : kind.backend)
            if (!paths.contains(route.path)) {
                paths << route.path;
                routes << route;
            }
    return routes;
}

// These paths are not part of allKindRoutes(), so a test whose widgets read both kinds of data has
// to serve both lists.
FixtureRoutes exchangeRoutes()
{
    return {{"/fapi/v1/klines", "exchange/binance_fapi_v1_klines.json"},
            {"/fapi/v1/ticker/price", "exchange/binance_fapi_v1_ticker_price.json"},
            {"/fapi/v1/ticker/24hr", "exchange/binance_fapi_v1_ticker_24hr.json"}};
}

void serveRoutes(FakeBackend &server, const FixtureRoutes &routes,
                 const std::function<QByteArray(const FixtureRoute &, const QByteArray &)> &body)
{
    for (const FixtureRoute &route : routes) {
        // The body is worked out once, at registration, and captured by value, because the handler
        // runs after this loop has ended. Repeated requests get the same bytes, and `body` is not
        // called again for them.
        const QByteArray reply = body ? body(route, replyOf(route)) : replyOf(route);
        server.onHandler("GET", route.path, [reply](const RecordedRequest &) { return FakeResponse::json(200, reply); });
    }
}

} // namespace testsupport
