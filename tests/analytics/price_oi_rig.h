/*
 * Builds canned analysis replies and the environment in which a Price / OI state runs. The JSON
 * helpers decode the BTC fixture, change members and encode it again; PriceOiRig::serve puts such
 * a body behind the analysis path, and requests() and lastQuery() read back what was asked. One
 * ManualClock drives the activity state and, through services(), the timers and clock of the state
 * under test. The working order is sign in, store preferences, set the reply, start the state.
 * That state must be gone before the rig, because services() hands out pointers into it.
 */
#pragma once
// What the Price / OI Insights tests share: platform doubles, the fake backend serving
// /dashboard/price-oi-analysis, a signed-in session and its client, the activity state and the
// refresh ticker on one manual clock, a linked-coin source and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "analytics/price_oi/price_oi_api.h"
#include "analytics/price_oi/price_oi_services.h"
#include "analytics/price_oi/price_oi_state.h"
#include "analytics/price_oi/price_oi_types.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/app_activity_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/widget_preference_keys.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace priceoitest {

inline const QString kAnalysisPath = QString::fromLatin1(analytics::kPriceOiAnalysisPath);

// Returned by value because the decoded document is a temporary; it also lets a range-for loop
// directly over the call, as analysisWith does.
inline json::Object objectOf(const QByteArray &text)
{
    return json::decode(text).as_object();
}

inline QByteArray analysisFixture()
{
    return testsupport::FakeBackend::fixture(QStringLiteral("analytics/price_oi/analysis_btc.json"));
}

// The fixture with some members replaced (a member given null is removed).
inline QByteArray analysisWith(const QByteArray &extra)
{
    // Members are replaced whole, not merged: a new `summary_rankings` drops everything the
    // fixture held under that name.
    json::Object reply = objectOf(analysisFixture());
    for (const auto &entry : objectOf(extra)) {
        if (entry.value().is_null())
            reply.erase(entry.key());
        else
            reply[entry.key()] = entry.value();
    }
    return json::encode(json::Value(reply));
}

// `n` history rows 5 min apart ending at 2025-12-17 10:00 UTC (or `lastMs`), with price and OI
// changes from `change(i)` (price, OI), a regime change on every tenth row.
inline json::Array historyRows(int n, qint64 lastMs = 1765965600000,
                               std::function<std::pair<double, double>(int)> change = {})
{
    json::Array rows;
    static const char *actions[] = {"NEW_LONGS", "NEW_SHORTS", "SHORT_COVERING", "LONG_LIQUIDATION"};
    for (int i = 0; i < n; ++i) {
        // Oldest row first: for n = 3 the offsets are 600000, 300000 and 0 ms, so the rows fall at
        // 09:50, 09:55 and 10:00. With n = 0 the array stays empty.
        const qint64 ms = lastMs - qint64(n - 1 - i) * 300000;
        const auto [price, oi] = change ? change(i) : std::pair<double, double>{std::sin(i / 5.0) * 1.5, std::cos(i / 7.0) * 2.0};
        json::Object row;
        row["timestamp_ms"] = ms;
        row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
        row["price_change_pct"] = price;
        row["oi_change_pct"] = oi;
        row["market_action"] = actions[i % 4];
        // True for rows 3, 13, 23 and so on, so a history of three rows or fewer has no regime
        // change.
        row["regime_changed"] = i % 10 == 3;
        row["cvd_direction"] = i % 2 ? "BULLISH" : "BEARISH";
        row["cvd_confirmed"] = i % 3 == 0;
        rows.emplace_back(std::move(row));
    }
    return rows;
}

// The fixture with these rows as its history.
inline QByteArray analysisWithRows(const json::Array &rows, bool hasMore = true)
{
    json::Object reply = json::decode(testsupport::FakeBackend::fixture(QStringLiteral("analytics/price_oi/analysis_btc.json"))).as_object();
    reply["data"] = rows;
    reply["has_more_history"] = hasMore;
    return json::encode(json::Value(reply));
}

inline qint64 utc(const char *text)
{
    // `text` needs its trailing Z: Qt reads an ISO time without an offset as local time, and the
    // result would then depend on the machine's zone.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// A linked-coin source whose store is loaded and linking on.
class FixedLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    bool enabled = true;
    std::optional<QString> coin;
    // The coins passed to setLinkedCoin, in call order. That call leaves `coin` alone, so what a
    // state links never changes what it is offered.
    QStringList setCoins;

    bool linkingEnabled() const override { return enabled; }
    const std::optional<QString> &linkedSymbol() const override { return coin; }
    bool isLinkedCoinSuspended() const override { return false; }
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> current) override
    {
        // The comparison is exact: a current SOL and a linked SOL/USDT differ and count as a
        // pending switch.
        if (!enabled || !coin || current == coin)
            co_return std::nullopt;
        request.pendingSymbol = coin;
        request.previousSymbol = current.value_or(QString());
        co_return coin;
    }
    void setLinkedCoin(const QString &symbol) override { setCoins << symbol; }
};

struct PriceOiRig : testsupport::ScreenFixture {
    // Declared before `activity`, whose timer is made from this clock during member
    // initialisation.
    testsupport::ManualClock clock;
    settings::ColorPreferences colors{*doubles.preferences};
    settings::AppActivityState activity{clock.makeTimer()};
    FixedLinkedCoin linked;

    explicit PriceOiRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        // 2025-12-17 10:00:00 UTC.
        clock.now = 1765965600000;
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    // Members of this struct are destroyed before those of its base, so without the reset the
    // window would outlive `colors`, to which its scope was given a pointer.
    ~PriceOiRig() { window.reset(); }  // the screens before the services they hold

    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-price-oi"));
    }

    analytics::PriceOiServices services()
    {
        analytics::PriceOiServices s;
        s.client = &client;
        s.session = &session;
        s.activity = &activity;
        s.timers = [this] { return clock.makeTimer(); };
        s.clock = [this] { return clock.now; };
        return s;
    }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kAnalysisPath, response);
    }

    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kAnalysisPath); }
    QString lastQuery(const char *name) const
    {
        // Needs at least one recorded request. A missing item reads as an empty string, just like
        // an empty one; use hasQueryItem to tell them apart.
        return requests().last().query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }

    QString scoped(const char *key) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(key)); }
    platform::PreferenceStore &prefs() { return platform::preferences(); }

    // The application leaves the foreground and counts as paused a minute later.
    void pause()
    {
        // The app has to leave the foreground first, since the delay advanced below counts from
        // that moment.
        activity.setAppForeground(false);
        clock.advance(settings::AppActivityState::kPauseAfter.count());
    }
    void resume() { activity.setAppForeground(true); }
};

} // namespace priceoitest
