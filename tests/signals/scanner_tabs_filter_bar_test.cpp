// The section tabs and the filter bar of Scanner Intelligence: the tabs per role, what a section
// change sends, the coin, timeframe and window changes, what the bar offers and sums up, and the
// dot of the filters button.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_theme.h"
#include "signals/intelligence/scanner_filter_bar.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/segmented_choice.h"

#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

// Drives the section and filter logic in two ways: through a bare state object, whose values and
// requests are read directly, and through a whole page in the rig's window, where widgets are
// looked up by name. The rig supplies the fake backend, the session, the shared symbol and the
// window, and each test gets a new one. Tests that count requests load once, clear the recorded
// ones and then act, so the counts start from zero. State and page are handed parts of the rig, so
// neither may be used after it is gone.
class ScannerTabsFilterBarTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

    // Makes a state without a page. Its host carries only the shared symbol, which is how
    // coinChanges() can see a chosen coin published outside the state. The caller's local pointer
    // destroys the state before cleanup() resets the rig.
    std::unique_ptr<sig::ScannerIntelligenceState> state()
    {
        auto s = std::make_unique<sig::ScannerIntelligenceState>(rig->api, rig->session);
        sig::ScannerIntelligenceState::Host host;
        host.sharedSymbol = &rig->shared;
        s->setHost(host);
        return s;
    }

    // The page is parented to the rig's window, which owns it, so the raw pointer is valid until
    // the rig is reset and must not be deleted by a test.
    sig::ScannerIntelligencePage *page(bool canSee)
    {
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        // Captured by value, because the callback is kept beyond this function, where the
        // parameter no longer exists.
        services.canSeeShadowBookSections = [canSee] { return canSee; };
        auto *p = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        rig->window->layout()->addWidget(p);
        return p;
    }

private Q_SLOTS:
    // Qt Test runs this before each data row as well, so no row sees the requests or the stored
    // record of the row before it.
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    // Runs even when a check fails and returns early from the test, so the window and its page
    // never leak into the next row.
    void cleanup() { rig.reset(); }

    // The two counts differ by one section, recentBreakouts, which tabsPerRole() also checks by
    // its value.
    void tabsPerRole_data()
    {
        QTest::addColumn<bool>("canSee");
        QTest::addColumn<int>("tabs");
        QTest::newRow("member or sub-administrator") << true << 7;
        QTest::newRow("administrator without the sub-administrator flag") << false << 6;
    }
    void tabsPerRole()
    {
        QFETCH(bool, canSee);
        QFETCH(int, tabs);
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligencePage *p = page(canSee);
        QTRY_VERIFY(!p->state().loading());
        // The name kTabs belongs to the widget around the tabs, so the choice itself is looked up
        // as its child.
        auto *scroll = require<QWidget>(p, QString::fromLatin1(sig::ScannerFilterBar::kTabs));
        const QList<ui::SegmentButton *> segments = scroll->findChild<ui::SegmentedChoice *>()->segments();
        QCOMPARE(segments.size(), tabs);
        QCOMPARE(sig::scannerTabs(canSee).first(), sig::IntelligenceView::leaders);
        QCOMPARE(sig::scannerTabs(canSee).contains(sig::IntelligenceView::recentBreakouts), canSee);
    }

    // Counts requests after the first load. The shown section has its data already and the
    // breakout feed loads separately, so both expect 0; the others ask once.
    void sectionChange_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("requests");
        QTest::newRow("the shown section") << "leaders" << 0;
        QTest::newRow("funnel") << "funnel" << 1;
        QTest::newRow("confluence") << "confluence" << 1;
        QTest::newRow("rotation") << "rotation" << 1;
        QTest::newRow("breakout lifecycle") << "recentBreakouts" << 0;
    }
    void sectionChange()
    {
        QFETCH(QString, to);
        QFETCH(int, requests);
        rig->serve(fixture(QStringLiteral("leaders")));
        auto s = state();
        run(s->load());
        rig->backend.clearRequests();
        // The feed's count is taken before the change, so the later check compares against it and
        // does not assume that it starts at 0.
        const int feed = s->breakoutFeedRefreshCount();
        // The lookup result is dereferenced without a check, so each name in the table has to be
        // one the function knows.
        s->selectView(*sig::intelligenceViewFromName(to));
        QTRY_VERIFY(!s->loading());
        // A count of 0 proves something only after a pause: a surplus request could still be
        // waiting in the event loop.
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), requests);
        // The rows that expect no request have no first entry to read.
        if (requests)
            QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("view")), to);
        QCOMPARE(s->breakoutFeedOpened(), to == QLatin1String("recentBreakouts"));
        // Choosing the feed's section only opens it: the feed loads when it first shows.
        QCOMPARE(s->breakoutFeedRefreshCount(), feed);
        // The stored record must name the chosen section in the rows without a request too.
        QCOMPARE(json::string(json::decode(rig->storedRecord().toUtf8()), QStringLiteral("view")), std::optional<QString>(to));
    }

    // One state goes through a market-wide section and then a coin section, and the steps build on
    // each other: the ETHUSDT chosen while leaders is shown is the symbol that the replay request
    // later carries.
    void coinChanges()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        auto s = state();
        run(s->load());
        rig->backend.clearRequests();
        // A market-wide section only redraws.
        s->selectCoin(QStringLiteral("ETHUSDT"));
        QCOMPARE(s->rotationSymbolFilter(), QStringLiteral("ETHUSDT"));
        QCOMPARE(s->symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        // Clearing the coin resets only the filter. The symbol keeps ETHUSDT, so the next coin
        // section still has a coin to ask for.
        s->selectCoin(std::nullopt);
        QCOMPARE(s->rotationSymbolFilter(), QStringLiteral("ALL"));
        QCOMPARE(s->symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), 0);
        // The next coin section uses the coin.
        rig->serve(fixture(QStringLiteral("replay")));
        s->selectView(sig::IntelligenceView::replay);
        QTRY_COMPARE(rig->requests().size(), 1);
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ETHUSDT"));
        QTRY_VERIFY(!s->loading());
        // The coin shown is only published again.
        s->selectCoin(QStringLiteral("ETHUSDT"));
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), 1);
        // A new coin clears the old coin's replay and loads.
        rig->serve(fixture(QStringLiteral("replay")), 300);
        s->selectCoin(QStringLiteral("BTCUSDT"));
        // Checked before control returns to the event loop, so the empty list comes from
        // selectCoin() and not from a reply. The list must still be there as an array: it is
        // emptied, not removed.
        QVERIFY(json::array(json::Value(s->data()->members), QStringLiteral("replay"))->empty());
        QCOMPARE(s->rotationSymbolFilter(), QStringLiteral("BTCUSDT"));
        QTRY_COMPARE(rig->requests().size(), 2);
        QCOMPARE(rig->requests().at(1).query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
    }

    // At 168h, 4h gives 42 candles, but at 6h only 1.5, below the 12 needed. Of the listed
    // timeframes, 1h gives 6 and 15m gives 24, so 15m is the largest that fits; 30m would fit
    // exactly but is not listed. A single request with both new values shows that nothing was sent
    // with 4h.
    void windowReplacesTheTimeframeBeforeItsLoad()
    {
        rig->serve(R"({"view":"leaders","symbol":"ALL","timeframe":"4h","available_timeframes":["5m","15m","1h","4h"]})");
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.windowHours = 168;
        prefs.timeframe = QStringLiteral("4h");
        s->applyPreferences(prefs);
        run(s->load());
        rig->backend.clearRequests();
        // Echoes the timeframe that was asked for. A fixed 4h in the reply would contradict the
        // new choice and blur what a second request means.
        rig->backend.onHandler("GET", kPath, [](const RecordedRequest &request) {
            return FakeResponse::json(200, replyWith(QStringLiteral("leaders"), QStringLiteral("ALL"),
                                                     "{\"timeframe\":\"" + request.query.queryItemValue(QStringLiteral("timeframe")).toUtf8()
                                                         + "\",\"available_timeframes\":[\"5m\",\"15m\",\"1h\",\"4h\"]}"));
        });
        s->selectWindowHours(6);
        // Read right after the call: the timeframe is replaced inside selectWindowHours(), not
        // when the reply arrives.
        QCOMPARE(s->timeframe(), std::optional<QString>(QStringLiteral("15m")));
        QTRY_VERIFY(!s->loading());
        QTest::qWait(100);
        QCOMPARE(rig->requests().size(), 1);
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("15m"));
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("window_hours")), QStringLiteral("6"));
    }

    void barModel()
    {
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.rotationSymbolFilter = QStringLiteral("ADAUSDT");
        prefs.symbol = QStringLiteral("BTCUSDT");
        prefs.windowHours = 168;
        s->applyPreferences(prefs);
        // Before any reply: the filter and the coin, no timeframes.
        sig::ScannerFilterBarModel model = sig::scannerFilterBarModel(*s, QStringLiteral("All"));
        QCOMPARE(model.coins, (QStringList{QStringLiteral("ADAUSDT"), QStringLiteral("BTCUSDT")}));
        QVERIFY(model.timeframes.isEmpty());
        // In a market-wide section the summary leads with the filter, not with the symbol, and a
        // dash holds the place of the unknown timeframe.
        QCOMPARE(model.summary, QStringLiteral("ADAUSDT · — · 168h"));
        // A filter the reply does not list is still offered and selected.
        rig->serve(fixture(QStringLiteral("leaders")));
        run(s->load());
        model = sig::scannerFilterBarModel(*s, QStringLiteral("All"));
        QCOMPARE(model.coins.last(), QStringLiteral("ADAUSDT"));
        QCOMPARE(model.coins.first(), QStringLiteral("BTCUSDT"));
        // The symbol is still BTCUSDT, and it must be offered once however many sources name it.
        QCOMPARE(model.coins.count(QStringLiteral("BTCUSDT")), 1);
        QCOMPARE(model.selectedCoin, std::optional<QString>(QStringLiteral("ADAUSDT")));
        // The preferences set no timeframe, so 15m comes from the reply.
        QCOMPARE(model.selectedTimeframe, std::optional<QString>(QStringLiteral("15m")));
        s->selectCoin(QStringLiteral("ALL"));
        QCOMPARE(sig::scannerFilterBarModel(*s, QStringLiteral("All")).summary, QStringLiteral("ALL · 15m · 168h"));
        // The coin section: the coin, or "All" unset.
        sig::ScannerIntelligencePreferences replay;
        replay.view = sig::IntelligenceView::replay;
        // Applying preferences replaces the earlier ones instead of merging: the symbol and the
        // 168h set above are gone, and the summary falls back to 24h.
        s->applyPreferences(replay);
        model = sig::scannerFilterBarModel(*s, QStringLiteral("All"));
        QVERIFY(!model.marketWide);
        QCOMPARE(model.summary, QStringLiteral("All · — · 24h"));
        // With no coin set, the selection falls on the first entry of the list.
        QCOMPARE(model.selectedCoin, std::optional<QString>(model.coins.first()));
    }

    void filtersDot_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("event");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("dot");
        QTest::newRow("defaults") << "ALL" << "ALL" << 0.0 << "opportunity" << 12 << false;
        QTest::newRow("direction") << "BEARISH" << "ALL" << 0.0 << "opportunity" << 12 << true;
        QTest::newRow("event") << "ALL" << "WATCH" << 0.0 << "opportunity" << 12 << true;
        QTest::newRow("confidence 5") << "ALL" << "ALL" << 5.0 << "opportunity" << 12 << true;
        QTest::newRow("sort and size do not count") << "ALL" << "ALL" << 0.0 << "stability" << 9999 << false;
    }
    // The badge is read without a wait, so the bar has to follow the state within the call. The
    // button itself is offered for leaders and hidden for funnel.
    void filtersDot()
    {
        QFETCH(QString, direction);
        QFETCH(QString, event);
        QFETCH(double, confidence);
        QFETCH(QString, sort);
        QFETCH(int, size);
        QFETCH(bool, dot);
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligencePage *p = page(true);
        QTRY_VERIFY(!p->state().loading());
        // The values are positional, so their order has to match the fields of the settings type.
        p->state().applyLeaderboardSettings({direction, event, confidence, sort, size});
        QCOMPARE(p->filterBar()->filtersBadgeShown(), dot);
        QVERIFY(require<QWidget>(p, QString::fromLatin1(sig::ScannerFilterBar::kFilters))->isVisibleTo(p));
        p->state().selectView(sig::IntelligenceView::funnel);
        QVERIFY(!require<QWidget>(p, QString::fromLatin1(sig::ScannerFilterBar::kFilters))->isVisibleTo(p));
    }

    void foldedBarScreenshot()
    {
        // The old rig is destroyed first. Assignment alone would build the new one while the old
        // one still exists.
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(420, 800));
        rig->signIn();
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligencePage *p = page(true);
        QTRY_VERIFY(!p->state().loading());
        pump(200);
        saveScreenshot(rig->window.get(), QStringLiteral("scanner_filter_bar_folded"));
    }
};

QV_TEST_CLASS(ScannerTabsFilterBarTest)
#include "scanner_tabs_filter_bar_test.moc"
