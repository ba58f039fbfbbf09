/*
 * Builds the JSON replies a test backend answers with and holds the objects that a state or widget
 * under test works on. Data grows from one reading to a set of rows to a whole encoded reply,
 * which a test serves on the insights path and then checks against the recorded requests. A test
 * signs in first, serves a reply, and only then shows the widget or starts a state on the rig's
 * services. Those services and the widget parameters carry plain pointers into the rig, so
 * whatever uses them has to be gone before the rig is.
 */
#pragma once
// What the Scanner Signal Insights tests share: platform doubles, the fake backend serving
// /dashboard/scanner-signal-analysis, a signed-in session, the signals API on a client bound to
// it, the scanner's shared coin, a linked-coin source and a shown window; readings over several
// timeframes with repeated observations and breakout statuses.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/insights/scanner_insights_services.h"
#include "signals/insights/scanner_insights_state.h"
#include "signals/insights/scanner_insights_types.h"
#include "signals/insights/scanner_insights_widget.h"
#include "signals/signals_api.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace insightstest {

inline const QString kInsightsPath = QStringLiteral("/dashboard/scanner-signal-analysis");

// The text has to hold a JSON object, not an array or a bare value, because the result is taken
// with as_object(). The caller gets an object of its own and can add or erase fields.
inline json::Object insightsObject(const QByteArray &text)
{
    return json::decode(text).as_object();
}

// One reading: the timeframe at `minutes` after 2025-12-17 08:00 UTC.
inline json::Object insightsReading(const char *timeframe, int minutes, const char *trend, double confidence)
{
    // One minute is 60000 ms, so minute 75 adds 4500000 and the row is stamped
    // 2025-12-17T09:15:00Z. The cast comes before the multiplication, which keeps it in 64 bits.
    const qint64 ms = 1765958400000 + qint64(minutes) * 60000;
    json::Object row;
    row["timeframe"] = timeframe;
    row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
    row["timestamp_ms"] = ms;
    // A fresh reading is observed in its own slot. A carried-forward row overwrites this with the
    // earlier slot's time.
    row["observed_at"] = row["timestamp"];
    row["trend"] = trend;
    row["confidence_score"] = confidence;
    row["price"] = 45678.9;
    row["rsi_value"] = 61.234;
    row["atr"] = 0.012345;
    row["ema_tag"] = "EMA_BULL";
    row["vwap_above"] = true;
    return row;
}

// 5m readings every 5 minutes, 15m every 15 and 1h and 4h on the hour over `hours` hours; the 15m
// lane repeats the observation of its third slot in the fourth (carried forward), and carries a
// breakout, a watch, a confirmation and a failure.
inline json::Array insightsReadings(int hours = 2)
{
    // Two hours give 24 + 8 + 2 + 1 = 35 rows, grouped by timeframe rather than sorted by time.
    // With one hour the 15m lane ends at slot 3, so the confirmation and the failure drop out.
    json::Array rows;
    for (int m = 0; m < hours * 60; m += 5) {
        // The trend turns every ten minutes: 0 and 5 are bullish, 10 and 15 bearish. Confidence
        // climbs from 30 to 75 and starts again at minute 50.
        json::Object r = insightsReading("5m", m, m % 20 < 10 ? "BULLISH" : "BEARISH", 30 + (m % 50));
        // 25 % 20 is 5, so this row is bullish while its breakout points SHORT: trend and breakout
        // direction differ within one reading.
        if (m == 25) {
            r["breakout_status"] = "BREAKOUT";
            r["breakout_direction"] = "SHORT";
        }
        rows.emplace_back(std::move(r));
    }
    for (int m = 0; m < hours * 60; m += 15) {
        json::Object r = insightsReading("15m", m, "BULLISH", 55 + m % 30);
        const int slot = m / 15;
        if (slot == 2) {
            r["breakout_status"] = "WATCH";
        } else if (slot == 3) {
            // The third slot carried forward: the same observation, its status repeated.
            r["observed_at"] = json::str(QDateTime::fromMSecsSinceEpoch(1765958400000 + 30 * 60000, Qt::UTC).toString(Qt::ISODate));
            r["carried_forward"] = true;
            r["breakout_status"] = "WATCH";
        } else if (slot == 5) {
            // Slot 5 is minute 75, 09:15 UTC, the column that the lanes screenshot hovers. Moving
            // it means changing that test too.
            r["breakout_status"] = "CONFIRMED";
            r["breakout_direction"] = "LONG";
            r["breakout_level"] = 45500.25;
            r["breakout_volume_ratio"] = 1.8;
            r["breakout_aligned_timeframes"] = json::Array{"1h", "4h"};
        } else if (slot == 6) {
            r["breakout_status"] = "FAILED";
        }
        rows.emplace_back(std::move(r));
    }
    for (int m = 0; m < hours * 60; m += 60)
        rows.emplace_back(insightsReading("1h", m, "NEUTRAL", 40));
    rows.emplace_back(insightsReading("4h", 0, "BEARISH", 72));
    return rows;
}

// A field given in `extra` wins over its default, even when it is null, because only contains() is
// asked. To send a reply without a field, a test has to erase it afterwards.
inline QByteArray insightsReply(const QString &symbol, const json::Array &rows = insightsReadings(), const QByteArray &extra = "{}")
{
    json::Object reply = insightsObject(extra);
    if (!reply.contains("symbol"))
        reply["symbol"] = json::str(symbol);
    if (!reply.contains("window_hours"))
        reply["window_hours"] = 4;
    if (!reply.contains("data"))
        reply["data"] = rows;
    if (!reply.contains("has_more_history"))
        reply["has_more_history"] = true;
    if (!reply.contains("last_updated"))
        reply["last_updated"] = "2025-12-17T10:00:00Z";
    // Both latest fields hang on this one check: a caller that passes its own "latest" gets no
    // "latest_by_timeframe" unless `extra` has that as well.
    if (!reply.contains("latest")) {
        json::Object latest = insightsReading("15m", 105, "BULLISH", 78);
        latest["early_warning_direction"] = "LONG";
        latest["early_warning_reason"] = "Momentum building";
        latest["breakout_status"] = "CONFIRMED";
        latest["breakout_direction"] = "LONG";
        latest["breakout_level"] = 45500.25;
        reply["latest"] = latest;
        reply["latest_by_timeframe"] = json::Object{{"5m", json::Object{{"trend", "BEARISH"}}},
                                                    {"15m", json::Object{{"trend", "BULLISH"}}},
                                                    {"1h", json::Object{{"trend", "NEUTRAL"}}}};
    }
    // Four entries, one of them blank: the tests expect the coin reader to give back three names,
    // BTC, ETH and SOL.
    if (!reply.contains("available_symbols"))
        reply["available_symbols"] = json::Array{"BTC", "", "ETH", "SOL"};
    return json::encode(json::Value(reply));
}

// A linked-coin source whose store is loaded and linking on.
class InsightsLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    std::optional<QString> coin;
    // The coins handed to setLinkedCoin, in call order. They are kept apart from `coin`, so a
    // choice made by the code under test does not change what this source answers next.
    QStringList setCoins;

    bool linkingEnabled() const override { return true; }
    const std::optional<QString> &linkedSymbol() const override { return coin; }
    bool isLinkedCoinSuspended() const override { return false; }
    // Offers a switch only when a coin is set and differs from the current one, compared by exact
    // text: SOL and SOL/USDT count as different here. The request then holds both the new coin and
    // the one to go back to, blank if there was none.
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> current) override
    {
        if (!coin || current == coin)
            co_return std::nullopt;
        request.pendingSymbol = coin;
        request.previousSymbol = current.value_or(QString());
        co_return coin;
    }
    void setLinkedCoin(const QString &symbol) override { setCoins << symbol; }
};

struct ScannerInsightsRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};
    InsightsLinkedCoin linked;
    testsupport::ManualClock clock;  // the older-history throttle's clock

    explicit ScannerInsightsRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    // The window belongs to the base class and would otherwise be destroyed after this struct's
    // own members, leaving its widgets with pointers to a dead api, colour store and linked
    // source.
    ~ScannerInsightsRig() { window.reset(); }  // the screens before the services they hold

    // Hides the base class's signIn. The time zone set here is the one the load tests expect in
    // the request's query.
    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-insights"));
    }

    // The clock is read through `this` at each call, so a test can move clock.now after the
    // services were handed out.
    sig::ScannerInsightsServices services() { return {&api, &session, [this] { return clock.now; }}; }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kInsightsPath, response);
    }
    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kInsightsPath); }
    // `index` counts the requests on this path from the rig's creation and must be in range. A
    // parameter that was not sent reads as an empty string, just like one sent empty.
    QString queryOf(int index, const char *name) const
    {
        return requests().at(index).query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }
    QString scoped(const char *key) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(key)); }
    platform::PreferenceStore &prefs() { return platform::preferences(); }

    widget_kit::HostedWidgetParams params(int height = 760, bool fullScreen = false)
    {
        widget_kit::HostedWidgetParams p;
        p.availableHeight = height;
        p.fullScreen = fullScreen;
        p.sharedSymbol = &shared;
        p.linkedCoin = &linked;
        p.onOpenFullScreen = [](const QVariant &) {};
        return p;
    }
    // The widget in the window, shown.
    sig::ScannerSignalAnalysisWidget *show(widget_kit::HostedWidgetParams p)
    {
        // Adding the widget to the layout makes it a child of the window, which then owns it. A
        // test may still delete it earlier.
        auto *w = new sig::ScannerSignalAnalysisWidget(services(), p);
        window->layout()->addWidget(w);
        w->show();
        return w;
    }
};

} // namespace insightstest
