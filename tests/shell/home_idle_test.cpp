// The signed-in home left alone: the application's own root and widget registry against the fake
// backend and the fake exchange, with the price alert engine on a clock the test moves. Twenty
// seconds of an idle home may fetch the all-symbols price list once per 3 s check and build the
// Market Brief card not once more; a control focused inside the card keeps its focus across the
// engine's updates, a new benchmark price shows in place, and the pages that listen to the engine
// (the ticker bar, Recent Alerts, the coin's price alerts) build nothing for a check that changes
// no alert.
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/alert_ticker_bar.h"
#include "alerts/price_alert_screens.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/overview_page.h"
#include "dashboard/recent_alerts_page.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace testsupport;

namespace {

const QString kPriceList = QStringLiteral("/fapi/v1/ticker/price");
constexpr qint64 kIdleMs = 20000;
constexpr qint64 kCheckMs = 3000;

QByteArray priceList(const char *btc)
{
    return QByteArray(R"([{"symbol":"BTCUSDT","price":")") + btc + R"(","time":1},{"symbol":"ETHUSDT","price":"3120.55","time":1}])";
}

} // namespace

class HomeIdleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeExchange> exchange;
    ManualClock clock;

    shell::AppContext &context() { return *f->context; }
    alerts::PriceAlertMonitor &monitor() { return context().priceAlerts; }

    dashboard::OverviewPage *overview() { return f->window->findChild<dashboard::OverviewPage *>(); }
    dashboard::MarketBriefCard *card()
    {
        dashboard::OverviewPage *page = overview();
        return page ? page->card() : nullptr;
    }
    // One second of the engine's clock, and what that second started on the network.
    void tick()
    {
        clock.advance(1000);
        QTRY_VERIFY(!monitor().checking());
        pump(5);
    }
    int priceListFetches() const { return exchange->countOf(kPriceList); }
    // The window active and `w` holding the keyboard focus, as after a click on it.
    bool focusOn(QWidget *w)
    {
        QWidget *top = w->window();
        top->activateWindow();
        if (!QTest::qWaitForWindowActive(top))
            return false;
        w->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 2000);
    }

    // The signed-in home with its brief loaded and the benchmark's price checked once.
    void openHome()
    {
        FakeBackend &b = f->backend;
        b.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":false}");
        b.onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
        b.onJson("GET", QStringLiteral("/user-coins"), 200, R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"}])");
        b.onJson("GET", QStringLiteral("/company/dashboard"), 200, R"({"restricted":false})");
        b.onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, R"({"alerts":[],"limit_per_symbol":10})");
        b.onJson("GET", QStringLiteral("/dashboard/market-pulse"), 200, FakeBackend::fixture(QStringLiteral("dashboard/market_pulse.json")));
        b.onJson("GET", QStringLiteral("/dashboard/coin-status"), 200, FakeBackend::fixture(QStringLiteral("dashboard/coin_status.json")));
        b.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                 FakeBackend::fixture(QStringLiteral("dashboard/common_announcements.json")));
        b.onJson("GET", QStringLiteral("/dashboard/price-candles"), 200, FakeBackend::fixture(QStringLiteral("dashboard/price_candles_btc.json")));
        exchange->onJson("GET", kPriceList, 200, priceList("60215.40"));
        monitor().setTimerFactory([this] { return clock.makeTimer(); });
        f->showRoot();
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("idle@example.com");
        context().session.setProfile(profile);
        context().session.setToken(QStringLiteral("tok-idle"));
        QTRY_VERIFY_WITH_TIMEOUT(card() && card()->inputs().benchmark, 10000);
        QTRY_VERIFY(monitor().lastCheckedPriceOf(QStringLiteral("BTC")).has_value());
        QTRY_VERIFY(!monitor().checking());
        pump(50);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, QSize(1600, 1000));
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange->streamUrl());
    }
    void cleanup()
    {
        f.reset();
        exchange.reset();
    }

    void idleHomeStaysStill()
    {
        openHome();
        dashboard::OverviewPage *page = overview();
        QVERIFY(page);
        // The page watches the benchmark once, for as long as it lives.
        QCOMPARE(page->benchmarkWatch().symbol(), std::optional<QString>(QStringLiteral("BTC/USDT")));
        const int builds = page->cardBuilds();
        const int fetches = priceListFetches();
        QPointer<dashboard::MarketBriefCard> shown = card();
        auto *refresh = require<QWidget>(shown.data(), QString::fromLatin1(dashboard::brief_key::kRefresh));
        QVERIFY(focusOn(refresh));
        QPointer<QWidget> focused = refresh;

        for (qint64 t = 0; t < kIdleMs; t += 1000)
            tick();

        const int fetched = priceListFetches() - fetches;
        QVERIFY2(fetched <= int(kIdleMs / kCheckMs) + 1, qPrintable(QStringLiteral("%1 price-list fetches in 20 s").arg(fetched)));
        QVERIFY(fetched >= int(kIdleMs / kCheckMs) - 1);  // the engine did check
        QCOMPARE(page->cardBuilds(), builds);
        QCOMPARE(card(), shown.data());
        QVERIFY(focused && focused->hasFocus());
    }

    void newBenchmarkPriceShowsInPlace()
    {
        openHome();
        dashboard::OverviewPage *page = overview();
        const int builds = page->cardBuilds();
        QPointer<dashboard::MarketBriefCard> shown = card();
        auto *explore = require<QWidget>(shown.data(), QString::fromLatin1(dashboard::brief_key::kExplore));
        QVERIFY(focusOn(explore));
        exchange->onJson("GET", kPriceList, 200, priceList("61000.25"));
        const int fetches = priceListFetches();
        while (priceListFetches() == fetches)
            tick();
        QTRY_COMPARE(require<QLabel>(shown.data(), QString::fromLatin1(dashboard::brief_key::kBenchmark))->text(),
                     QStringLiteral("61000.25"));
        QCOMPARE(page->cardBuilds(), builds);
        QCOMPARE(card(), shown.data());
        QVERIFY(explore->hasFocus());
        saveScreenshot(f->window.get(), QStringLiteral("home_idle_live_price_dark"));
    }

    void pagesOnTheEngineBuildNothingForAQuietCheck()
    {
        openHome();
        auto *bar = f->window->findChild<alerts::AlertTickerBar *>();
        QVERIFY(bar);
        const int barBuilds = bar->rebuildCount();

        // The coin's price alerts and Recent Alerts over the home, as a user opens them.
        ui::Navigator *navigator = f->window->findChild<ui::Navigator *>();
        QVERIFY(navigator);
        auto *alertsPage = new alerts::SymbolPriceAlertsScreen(monitor(), QStringLiteral("BTC"), 60000.0, nullptr, {});
        navigator->push(alertsPage, QStringLiteral("price-alerts"));
        QTRY_VERIFY(alertsPage->isVisible());
        pump(20);
        const int tileBuilds = alertsPage->tileBuilds();
        auto *slider = require<QWidget>(alertsPage, QString::fromLatin1(alerts::SymbolPriceAlertsScreen::kSlider));
        QVERIFY(focusOn(slider));
        for (qint64 t = 0; t < kIdleMs / 2; t += 1000)
            tick();
        QCOMPARE(alertsPage->tileBuilds(), tileBuilds);
        QVERIFY(slider->hasFocus());
        navigator->pop();
        pump(20);

        auto *recent = new dashboard::RecentAlertsPage(
            dashboard::RecentAlertsSetup{context().session, context().backend, nullptr, nullptr, 30});
        navigator->push(recent, QStringLiteral("recent-alerts"));
        QTRY_VERIFY(!recent->state().loading());
        pump(20);
        QPointer<QWidget> list = findOrNull<QWidget>(recent, QString::fromLatin1(dashboard::RecentAlertsPage::kList));
        QVERIFY(list);
        auto *window = require<QWidget>(recent, QString::fromLatin1(dashboard::RecentAlertsPage::kWindow));
        QVERIFY(focusOn(window));
        for (qint64 t = 0; t < kIdleMs / 2; t += 1000)
            tick();
        QVERIFY(list);  // the same list, never built again
        QVERIFY(window->hasFocus());
        QCOMPARE(bar->rebuildCount(), barBuilds);
    }
};

QV_TEST_CLASS(HomeIdleTest)
#include "home_idle_test.moc"
