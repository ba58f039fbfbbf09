// The market confirmation view's life: the first refresh within its jittered period, silent ticks,
// a tick while the dashboard is hidden, pause and resume with the 300 ms load and a new period,
// the host's tick (a new query not applied), the shared coin filtering without a request, and the
// two preferences restored under the user's scoped keys.
#include "confirmation_rig.h"

#include "support/test_registry.h"

#include "widget_kit/preference_scope.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QTest>

#include <cmath>

using namespace confirmationtest;
using namespace testsupport;
using widget_kit::MarketConfirmationView;

namespace {

qint64 periodFor(double r) { return std::llround(67000.0 * (1.0 + (2.0 * r - 1.0) * 0.2)); }

} // namespace

class ConfirmationLifecycleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

    analytics::MarketConfirmationWidget *loadedView(widget_kit::HostedWidgetParams p)
    {
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"}])"));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(std::move(p));
        if (rig->backend.countOf(kPath) != 1)
            qWarning("The first load was not the only one");
        return view;
    }

private Q_SLOTS:
    void init() { rig = std::make_unique<ConfirmationRig>(); }
    void cleanup() { rig.reset(); }

    void firstTick_data()
    {
        QTest::addColumn<double>("draw");
        QTest::newRow("lowest draw: 53.6 s") << 0.0;
        QTest::newRow("middle: 67 s") << 0.5;
        QTest::newRow("highest draw: just below 80.4 s") << 0.9999;
    }
    // The first tick comes after the drawn period, silently; the period holds between ticks.
    void firstTick()
    {
        QFETCH(double, draw);
        rig->draw = draw;
        analytics::MarketConfirmationWidget *view = loadedView(rig->params());
        const qint64 period = periodFor(draw);
        QVERIFY(period >= 53600 && period <= 80400);
        QCOMPARE(qint64(view->state().ticker()->period().count()), period);
        rig->clock.advance(period - 1);
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 1);
        rig->clock.advance(1);
        QVERIFY(view->state().refreshing());  // silent: the rows stay, the ring turns
        QVERIFY(!view->state().loading());
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
        QTRY_VERIFY(!view->state().refreshing());
        rig->draw = 0.1;  // a later draw does not change this timer's period
        rig->clock.advance(period);
        QVERIFY(rig->backend.waitForRequest(kPath, 3));
    }

    // A tick while the dashboard reports hidden loads nothing; the next one does.
    void hiddenTick()
    {
        analytics::MarketConfirmationWidget *view = loadedView(rig->params());
        const qint64 period = view->state().ticker()->period().count();
        rig->dashboardShown = false;
        rig->clock.advance(period);
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kPath), 1);
        rig->dashboardShown = true;
        rig->clock.advance(period);
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
    }

    // Paused: no timer. Resumed: a silent load 300 ms later, then a timer with a new period; a
    // pause within those 300 ms cancels the load.
    void pauseAndResume()
    {
        rig->draw = 0.5;
        analytics::MarketConfirmationWidget *view = loadedView(rig->params());
        rig->pause();
        QVERIFY(!view->state().ticker()->isActive());
        rig->clock.advance(200000);
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 1);

        rig->resume();
        rig->clock.advance(299);
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 1);
        rig->pause();  // inside the 300 ms: the resume load is cancelled
        rig->clock.advance(1000);
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 1);

        rig->draw = 0.0;
        rig->resume();
        rig->clock.advance(300);
        QVERIFY(view->state().refreshing());
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
        QTRY_COMPARE(qint64(view->state().ticker()->period().count()), periodFor(0.0));
        rig->clock.advance(periodFor(0.0));
        QVERIFY(rig->backend.waitForRequest(kPath, 3));
    }

    // A new tick reloads (not silently); a new query is not applied.
    void hostTick()
    {
        widget_kit::HostedWidgetParams p = rig->params();
        analytics::MarketConfirmationWidget *view = loadedView(p);
        p.refreshTick = 1;
        p.viewState = widget_kit::marketConfirmationQueryToVariant(widget_kit::newMarketConfirmationQuery(
            "BULLISH", "ALL", "ETH", 9, widget_kit::MarketConfirmationSort::strongest, MarketConfirmationView::candidates));
        view->setHostParams(p);
        QVERIFY(view->state().loading());
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
        QTRY_VERIFY(!view->state().loading());
        QCOMPARE(rig->backend.requestsTo(kPath).last().query.queryItemValue("min_confirmations"), QStringLiteral("3"));
        QCOMPARE(view->state().filters().symbol, QStringLiteral("ALL"));
        view->setHostParams(p);  // the same tick: nothing
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 2);
    }

    // The shared coin: taken at set-up, offered when unset, followed without a request.
    void sharedCoin_data()
    {
        QTest::addColumn<QString>("held");  // empty: none
        QTest::addColumn<QString>("symbolAfterSetUp");
        QTest::newRow("held coin wins over the query") << "SOL/USDT" << "SOL/USDT";
        QTest::newRow("no coin: the query's offered") << "" << "BTC";
    }
    void sharedCoin()
    {
        QFETCH(QString, held);
        QFETCH(QString, symbolAfterSetUp);
        widget_kit::SharedSymbolSelection shared;
        if (!held.isEmpty())
            shared.selectSharedSymbol(held);
        widget_kit::HostedWidgetParams p = rig->params(widget_kit::newMarketConfirmationQuery(
            "ALL", "ALL", "BTC", 3, widget_kit::MarketConfirmationSort::symbol, std::nullopt));
        p.sharedSymbol = &shared;
        analytics::MarketConfirmationWidget *view = loadedView(p);
        QTRY_COMPARE(view->state().filters().symbol, symbolAfterSetUp);
        QCOMPARE(shared.symbol().value_or(QString()), symbolAfterSetUp);
        shared.selectSharedSymbol(QStringLiteral("ETH/USDT"));
        QCOMPARE(view->state().filters().symbol, QStringLiteral("ETH/USDT"));
        QCOMPARE(view->shownIdentities(), QStringList{"market-confirmation:ETHUSDT:null"});
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), 1);
    }

    void preferences_data()
    {
        QTest::addColumn<QVariant>("storedLegend");
        QTest::addColumn<QString>("storedView");
        QTest::addColumn<bool>("queryHasView");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<int>("view");
        QTest::newRow("nothing stored") << QVariant() << "" << false << true << int(MarketConfirmationView::summary);
        QTest::newRow("both stored") << QVariant(false) << "candidates" << false << false
                                     << int(MarketConfirmationView::candidates);
        QTest::newRow("a query's view wins") << QVariant(false) << "summary" << true << false
                                             << int(MarketConfirmationView::candidates);
        QTest::newRow("an unknown name") << QVariant(true) << "table" << false << true << int(MarketConfirmationView::summary);
    }
    void preferences()
    {
        QFETCH(QVariant, storedLegend);
        QFETCH(QString, storedView);
        QFETCH(bool, queryHasView);
        QFETCH(bool, legend);
        QFETCH(int, view);
        rig->signIn();
        platform::PreferenceStore &store = *rig->doubles.preferences;
        if (storedLegend.isValid())
            store.setBool(widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_show_legend"), storedLegend.toBool());
        if (!storedView.isEmpty())
            store.setString(widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_view"), storedView);
        // An unscoped value is another account's: never read.
        store.setBool(QStringLiteral("dashboard_market_confirmation_show_legend"), !legend);
        widget_kit::MarketConfirmationQuery q = widget_kit::homeMarketConfirmationQuery();
        if (queryHasView)
            q.view = MarketConfirmationView::candidates;
        analytics::MarketConfirmationWidget *w = loadedView(rig->params(q));
        QCOMPARE(w->state().showLegend(), legend);
        QCOMPARE(int(w->state().view()), view);
        // The toggle saves after the redraw.
        w->state().toggleLegend();
        QCOMPARE(w->state().showLegend(), !legend);
        QTRY_COMPARE(store.getBool(widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_show_legend")),
                     std::optional<bool>(!legend));
    }
};

QV_TEST_CLASS(ConfirmationLifecycleTest)
#include "confirmation_lifecycle_test.moc"
