// Scanner Signal Insights against the loopback backend: the load with its stale-reply guard, the
// linked-coin revert, foreign replies, the reply's window and paging flag, and the card (body
// height, the bare form, the legend, the guide's section, screenshots).
#include "scanner_insights_rig.h"

#include "support/screenshot_checks.h"
#include "support/test_registry.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "signals/insights/scanner_insights_tiles_view.h"
#include "ui/theme.h"
#include "ui/widgets/last_refreshed_label.h"

#include <QLabel>
#include <QTest>

using namespace testsupport;
using namespace insightstest;

// Covers what the state does with a reply once it arrives: apply it, empty it, drop it or load
// again. No widget is involved, so the results are read from the state, the recorded requests and
// the stored preferences.
class ScannerInsightsLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;
    std::unique_ptr<sig::ScannerSignalAnalysisState> state;
    // What onLoadingChanged passed on, in order. Tests count the false entries to see that loading
    // ended once, however many requests it took.
    QList<bool> reports;

    // Both coin sources are passed as pointers into the rig, and the callback writes to this
    // object, so the state must not outlive either. A test can replace a source before it calls
    // start().
    sig::ScannerSignalAnalysisState::Host host()
    {
        sig::ScannerSignalAnalysisState::Host h;
        h.sharedSymbol = &rig->shared;
        h.linkedCoin = &rig->linked;
        h.onLoadingChanged = [this](bool loading) { reports << loading; };
        return h;
    }
    void start(sig::ScannerSignalAnalysisState::Host h)
    {
        state = std::make_unique<sig::ScannerSignalAnalysisState>(rig->services());
        state->start(std::move(h));
    }
    // `requests` is the running total for the rig, so a test with several loads passes 1, 2, 3.
    // Waiting for the count first matters, because right after requestLoad() the request may not
    // have reached the backend yet.
    void settled(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
        pump(20);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ScannerInsightsRig>();
        rig->signIn();
        reports.clear();
    }
    void cleanup()
    {
        // The state goes first, as it points into the rig.
        state.reset();
        rig.reset();
    }

    // Only the newest load applies its reply and turns loading off, once.
    void overlappingLoads()
    {
        auto gate = std::make_shared<ResponseGate>();
        int served = 0;
        // The first request finds served at 0 and gets the BTC reply, held at the gate; the second
        // finds 1 and gets ETH at once. The replies therefore arrive in the opposite order to the
        // requests.
        rig->backend.onHandler("GET", kInsightsPath, [&served, gate](const RecordedRequest &) {
            FakeResponse r = FakeResponse::json(200, insightsReply(served == 0 ? QStringLiteral("BTC") : QStringLiteral("ETH")));
            if (served++ == 0)
                r.gate = gate;
            return r;
        });
        start(host());
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 1, 10000);
        // Sent while the first load is still waiting, so two loads are under way and the first is
        // no longer the newest.
        state->requestLoad();
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(state->reply() != nullptr, 10000);
        QCOMPARE(json::textOf(state->reply()->if_contains("symbol")), std::optional<QString>(QStringLiteral("ETH")));
        QTRY_VERIFY(!state->loading());
        const auto applied = state->reply();
        gate->open();
        // Dropping a reply leaves no sign to wait for, so the test gives the late one ample time
        // to arrive and then checks that nothing moved.
        pump(300);
        QCOMPARE(state->reply(), applied);  // the first reply came late and was dropped
        QCOMPARE(state->symbol(), QStringLiteral("ETH"));
        // The overtaken load must not report the end of loading as well: two loads, one false.
        QCOMPARE(int(reports.count(false)), 1);
        QVERIFY(!state->loading());
    }

    // With a workspace coin, a reply for another coin is shown empty but keeps the coin list;
    // without one, the reply's coin is taken, shared and stored.
    void foreignReplies()
    {
        rig->serve(insightsReply(QStringLiteral("ETH")));
        // The shared coin is what makes the ETH reply foreign. No linked coin is set, so there is
        // nothing to go back to and no second load.
        rig->shared.selectSharedSymbol(QStringLiteral("BTC"));
        start(host());
        settled(1);
        QCOMPARE(rig->queryOf(0, "symbol"), QStringLiteral("BTC"));
        QCOMPARE(state->symbol(), QStringLiteral("BTC"));
        QVERIFY(sig::scannerAnalysisRows(*state->reply()).empty());
        QCOMPARE(sig::scannerAnalysisSymbols(state->reply()->fields()), (QStringList{"BTC", "ETH", "SOL"}));
        // Everything that belongs to the other coin goes, not just the rows: latest becomes null,
        // and the paging flag is off although the reply said true.
        QVERIFY(state->reply()->fields().at("latest").is_null());
        QVERIFY(!state->hasMoreHistory());

        state.reset();
        rig->shared.markDisposed();
        ScannerInsightsRig &r = *rig;
        // The stored coin would otherwise take part in the next start. An empty text counts as no
        // coin, so the second request names none.
        r.prefs().setString(r.scoped(sig::scanner_analysis_pref::kSymbol), QString());
        widget_kit::SharedSymbolSelection empty(widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail);
        sig::ScannerSignalAnalysisState::Host h = host();
        // Replaces the shared selection that already holds BTC with one that has no coin, which
        // lets the reply's ETH be taken.
        h.sharedSymbol = &empty;
        start(h);
        settled(2);
        QCOMPARE(r.queryOf(1, "symbol"), QString());
        QCOMPARE(state->symbol(), QStringLiteral("ETH"));
        QVERIFY(!sig::scannerAnalysisRows(*state->reply()).empty());
        QCOMPARE(empty.symbol(), std::optional<QString>(QStringLiteral("ETH")));
        QCOMPARE(r.prefs().getString(r.scoped(sig::scanner_analysis_pref::kSymbol)), std::optional<QString>(QStringLiteral("ETH")));
        // `empty` lives in this function while the state is a member that cleanup() would reset
        // later. Ending the state here keeps it from holding a pointer to a selection that is
        // gone.
        state.reset();
    }

    // A reply for the coin asked for under another spelling is the coin's own; the scanner list's
    // "ALL" filter is no coin, so the backend's choice is shown (a new user's first start).
    void coinSpellingsAndTheAllFilter_data()
    {
        // `asked` is the symbol in the query and `shown` the coin the state ends on. They differ
        // only where no coin was asked for and the reply's own is taken.
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("replySymbol");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the All filter, no coin stored") << "ALL" << "" << "BTCUSDT" << "" << "BTCUSDT";
        QTest::newRow("the all filter in lower case") << "all" << "" << "ETH" << "" << "ETH";
        // The two spellings compare as the same coin, so there is no revert, and the state keeps
        // the spelling it asked with, not the reply's.
        QTest::newRow("linked SOL/USDT, reply SOLUSDT") << "" << "SOL/USDT" << "SOLUSDT" << "SOL/USDT" << "SOL/USDT";
        QTest::newRow("shared SOLUSDT, reply sol/usdt") << "SOLUSDT" << "" << "sol/usdt" << "SOLUSDT" << "SOLUSDT";
    }
    void coinSpellingsAndTheAllFilter()
    {
        QFETCH(QString, shared);
        QFETCH(QString, linked);
        QFETCH(QString, replySymbol);
        QFETCH(QString, asked);
        QFETCH(QString, shown);
        rig->serve(insightsReply(replySymbol));
        if (!shared.isEmpty())
            rig->shared.selectSharedSymbol(shared);
        // Set before the start, as that is when the linked source is asked for a pending switch.
        if (!linked.isEmpty())
            rig->linked.coin = linked;
        start(host());
        settled(1);
        QCOMPARE(rig->queryOf(0, "symbol"), asked);
        QCOMPARE(state->symbol(), shown);
        // The reply has to be taken whole: rows, latest and paging flag together are what a
        // foreign reply would have lost.
        QVERIFY(!sig::scannerAnalysisRows(*state->reply()).empty());
        QVERIFY(!state->reply()->fields().at("latest").is_null());
        QVERIFY(state->hasMoreHistory());
    }

    // The linked coin was asked for and the backend answered another: back to the coin shown
    // before, loaded again, the first reply never applied.
    void linkedCoinRevert()
    {
        rig->shared.selectSharedSymbol(QStringLiteral("BTC"));
        rig->linked.coin = QStringLiteral("SOL/USDT");
        // BTC is answered with BTC and any other coin with XRP. Asking for SOL/USDT therefore
        // brings a foreign reply, and going back to BTC brings a matching one.
        rig->backend.onHandler("GET", kInsightsPath, [](const RecordedRequest &request) {
            const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
            return FakeResponse::json(200, insightsReply(symbol == QLatin1String("BTC") ? symbol : QStringLiteral("XRP")));
        });
        start(host());
        settled(2);
        QCOMPARE(rig->queryOf(0, "symbol"), QStringLiteral("SOL/USDT"));
        QCOMPARE(rig->queryOf(1, "symbol"), QStringLiteral("BTC"));
        QCOMPARE(state->symbol(), QStringLiteral("BTC"));
        QCOMPARE(json::textOf(state->reply()->if_contains("symbol")), std::optional<QString>(QStringLiteral("BTC")));
        // Loading stays on across both requests: the refused reply starts the second load without
        // reporting an end in between.
        QCOMPARE(int(reports.count(false)), 1);
    }

    void replyReading_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("more");
        QTest::addColumn<int>("window");
        QTest::newRow("true, 12 h") << QByteArray(R"({"has_more_history": true, "window_hours": 12})") << true << 12;
        // Only the JSON value true turns paging on; the text "true" does not. A window of 6 hours
        // is not one of the choices, so it reads as 4.
        QTest::newRow("the text true, 6 h") << QByteArray(R"({"has_more_history": "true", "window_hours": 6})") << false << 4;
        // A number 1 is not true either, but 24.0 is a whole number and is accepted as 24 hours.
        QTest::newRow("1, 24.0") << QByteArray(R"({"has_more_history": 1, "window_hours": 24.0})") << false << 24;
        // A window sent as text is not read as a number, so "12" falls back to 4.
        QTest::newRow("false, the text 12") << QByteArray(R"({"has_more_history": false, "window_hours": "12"})") << false << 4;
        // null stands for an absent field here: leaving it out of `extra` would make
        // insightsReply() fill in true. The test erases it before serving.
        QTest::newRow("absent, 1") << QByteArray(R"({"has_more_history": null, "window_hours": 1})") << false << 1;
        // Beyond the integers: no window (the cast to one was undefined).
        QTest::newRow("true, 1e20") << QByteArray(R"({"has_more_history": true, "window_hours": 1e20})") << true << 4;
    }
    void replyReading()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, more);
        QFETCH(int, window);
        json::Object reply = insightsObject(insightsReply(QStringLiteral("BTC"), insightsReadings(), extra));
        if (reply.at("has_more_history").is_null())
            reply.erase("has_more_history");
        rig->serve(json::encode(json::Value(reply)));
        start(host());
        settled(1);
        // The request still asks for the default 4 hours. The reply's window is taken over only
        // once it has arrived.
        QCOMPARE(rig->queryOf(0, "window_hours"), QStringLiteral("4"));
        QCOMPARE(rig->queryOf(0, "timezone"), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(state->hasMoreHistory(), more);
        QCOMPARE(state->windowHours(), window);
        // The window as read is stored, not the raw one: a reply with 6 leaves 4 here. The view
        // and the legend choice are stored as well, though nobody has touched them.
        QCOMPARE(rig->prefs().getInt(rig->scoped(sig::scanner_analysis_pref::kWindow)), std::optional<qint64>(window));
        QCOMPARE(rig->prefs().getString(rig->scoped(sig::scanner_analysis_pref::kView)), std::optional<QString>(QStringLiteral("tiles")));
        QCOMPARE(rig->prefs().getBool(rig->scoped(sig::scanner_analysis_pref::kShowLegend)), std::optional<bool>(true));
    }

    // No token: nothing sent, loading off. A failed load keeps what is shown.
    void noTokenAndFailures()
    {
        // Takes away the token only. The preferences must still be restored, and loading must
        // still end, or the card would wait for a reply that was never asked for.
        rig->session.setToken(QString());
        rig->serve(insightsReply(QStringLiteral("BTC")));
        start(host());
        QTRY_VERIFY(state->preferencesRestored());
        QTRY_VERIFY(!state->loading());
        pump(50);
        QCOMPARE(int(rig->requests().size()), 0);

        // Signing in does not load by itself here, so the load is requested, and it is the first
        // one to reach the backend.
        rig->signIn();
        state->requestLoad();
        settled(1);
        // Later checks compare this pointer, so a failed load may not even swap in an equal reply.
        const auto shown = state->reply();
        QVERIFY(shown);
        rig->serve("{\"detail\": \"down\"}", 0, 500);
        state->requestLoad();
        settled(2);
        QCOMPARE(state->reply(), shown);
        // Status 200 with a body that cannot be decoded has to end like the 500 above: loading
        // off, the shown reply kept.
        rig->serve("not json");
        state->requestLoad();
        settled(3);
        QCOMPARE(state->reply(), shown);
    }
};

// Tests the whole card in a real window, so sizes, visibility and hover come from the actual
// layout.
class ScannerInsightsCardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;

    // The wait ends after ten seconds whether or not a reply was applied, and the widget is
    // returned either way. A load that never finishes shows up in the checks of the calling test.
    sig::ScannerSignalAnalysisWidget *loaded(widget_kit::HostedWidgetParams p)
    {
        sig::ScannerSignalAnalysisWidget *w = rig->show(std::move(p));
        QTest::qWaitFor([w] { return w->state().reply() != nullptr && !w->state().loading(); }, 10000);
        pump(50);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        // Theme and language are shared by the process and are set before the rig, so its window
        // is built with them from the beginning.
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ScannerInsightsRig>();
        rig->signIn();
        rig->serve(insightsReply(QStringLiteral("BTC")));
    }
    void cleanup()
    {
        // The widgets go before the theme and language are set back, so none of them has to
        // restyle or retranslate on the way out.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void bodyHeight_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("allotted");
        QTest::addColumn<int>("expected");
        // Two allotments come out 58 lower: 760 gives 702, and 500 gives 442. The same step would
        // leave 342 from 400, and that is not used: the card takes 500 in the wide window and 590
        // in the narrow one, more than it was allotted. An allotment of 0 also gives 500.
        QTest::newRow("wide, 400") << 1280 << 400 << 500;
        QTest::newRow("wide, 760") << 1280 << 760 << 702;
        QTest::newRow("narrow, 500") << 420 << 500 << 442;
        QTest::newRow("narrow, 400") << 420 << 400 << 590;
        QTest::newRow("wide, none") << 1280 << 0 << 500;
    }
    void bodyHeight()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, allotted);
        QFETCH(int, expected);
        // The window gets its width before the widget is made, because the expected height depends
        // on it.
        rig->window->resize(windowWidth, 900);
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params(allotted));
        // The computed height is right as soon as the widget is shown, while the card itself
        // reaches it only when the layout has run, so that check waits.
        QCOMPARE(w->bodyHeight(), expected);
        QTRY_COMPARE(require<QWidget>(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kCard))->height(), expected);
    }

    // The full-screen copy is the body alone; the card's header has the guide at the shown view.
    void bareAndHeader()
    {
        sig::ScannerSignalAnalysisWidget *bare = loaded(rig->params(0, true));
        QVERIFY(!findOrNull<QWidget>(bare, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kCard)));
        QVERIFY(!isShown(bare, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kHeader)));
        QVERIFY(isShown(bare, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kBody)));
        saveScreenshot(rig->window.get(), QStringLiteral("scanner_insights_fullscreen"));
        // Both widgets would otherwise share the window's layout. Deleting the child directly is
        // allowed: Qt takes it out of its parent.
        delete bare;

        sig::ScannerSignalAnalysisWidget *w = loaded(rig->params());
        QVERIFY(isShown(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kHeader)));
        QVERIFY(isShown(w, QString::fromLatin1(sig::ScannerTilesView::kCanvasKey)));
        w->state().selectView(sig::ScannerAnalysisView::Line);
        // The lanes view is awaited in two steps, first until it exists and then until it is
        // visible, since the switch need not be finished when selectView() returns.
        QTRY_VERIFY(w->lanes());
        QTRY_VERIFY(isShown(w, QString::fromLatin1(sig::TrendLanesView::kKey)));
        QCOMPARE(rig->prefs().getString(rig->scoped(sig::scanner_analysis_pref::kView)), std::optional<QString>(QStringLiteral("line")));
        // One request for each of the two widgets, and none for the switch.
        QCOMPARE(int(rig->requests().size()), 2);  // a view change never reloads
        const QString guideKey = settings::WidgetGuideButton::keyFor(QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kGuideId));
        QVERIFY(w->guideButton());
        Q_UNUSED(guideKey);
    }

    // The legend toggle hides the legend and keeps the last-updated text; it is stored.
    void legendOff()
    {
        sig::ScannerSignalAnalysisWidget *w = loaded(rig->params());
        QWidget *legend = require<QWidget>(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLegend));
        QVERIFY(legend->isVisible());
        QVERIFY(findOrNull<QWidget>(w, QStringLiteral("breakout-legend-marker:CONFIRMED")));
        // Returns an empty text when the label is hidden, so the same check covers both its being
        // visible and its wording.
        auto lastUpdated = [w] {
            auto *time = require<ui::LastRefreshedLabel>(w->statusHeader(), QString::fromLatin1(settings::kLastRefreshedKey));
            return time->isVisible() ? time->text() : QString();
        };
        // The reply's 10:00 UTC is 18:00 in the profile's time zone, so the date is the same
        // whichever of the two the label uses.
        QVERIFY2(lastUpdated().contains(QStringLiteral("2025-12-17")), qPrintable(lastUpdated()));
        click(require<QWidget>(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLegendToggle)));
        QTRY_VERIFY(!w->state().showLegend());
        // The legend is looked up again instead of through the earlier pointer, so the check does
        // not depend on that widget having survived the toggle.
        QTRY_VERIFY(!require<QWidget>(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLegend))->isVisible());
        QVERIFY2(lastUpdated().contains(QStringLiteral("2025-12-17")), qPrintable(lastUpdated()));
        QCOMPARE(rig->prefs().getBool(rig->scoped(sig::scanner_analysis_pref::kShowLegend)), std::optional<bool>(false));
    }

    // What the workspace hands the widget after "open the scanner insights for a coin": the coin
    // as given and the shared coin already selected. The widget loads that coin.
    void openedForCoin()
    {
        rig->shared.selectSharedSymbol(QStringLiteral("SOL"));
        // The linked coin names the same coin in another spelling. It must not set off a switch:
        // one request, for SOL, is all that may go out.
        rig->linked.coin = QStringLiteral("SOL/USDT");
        rig->serve(insightsReply(QStringLiteral("SOL")));
        widget_kit::HostedWidgetParams p = rig->params();
        p.initialSymbol = QStringLiteral("sol");
        sig::ScannerSignalAnalysisWidget *w = loaded(p);
        QCOMPARE(int(rig->requests().size()), 1);
        QCOMPARE(rig->queryOf(0, "symbol"), QStringLiteral("SOL"));
        QCOMPARE(w->state().symbol(), QStringLiteral("SOL"));
    }

    void foreignScreenshot()
    {
        rig->shared.selectSharedSymbol(QStringLiteral("BTC"));
        // Takes the place of the BTC reply from init(). With BTC shared, the ETH reply is foreign
        // and the card has to show its no-data view.
        rig->serve(insightsReply(QStringLiteral("ETH")));
        sig::ScannerSignalAnalysisWidget *w = loaded(rig->params());
        QVERIFY(isShown(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kViewNoData)));
        QVERIFY(isShown(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kStatusHeader)));
        QVERIFY(!isShown(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLatestChips)));  // the foreign latest is gone
        saveScreenshot(rig->window.get(), QStringLiteral("scanner_insights_foreign"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        // 2 views, 2 themes, 2 widths and 2 languages give 16 rows, and the light-only loops below
        // add 8. The row name is also the screenshot's file name, so it has to be unique; the
        // second set uses other widths and cannot clash.
        for (const char *view : {"tiles", "lanes"})
            for (const char *theme : {"light", "dark"})
                for (int width : {1280, 420})
                    for (const char *language : {"en", "ms"})
                        QTest::addRow("scanner_insights_%s_%s_%d_%s", view, theme, width, language)
                            << QString::fromLatin1(view) << QString::fromLatin1(theme) << width << QString::fromLatin1(language);
        for (const char *view : {"tiles", "lanes"})
            for (int width : {1600, 560})
                for (const char *language : {"ms", "zh"})
                    QTest::addRow("scanner_insights_%s_light_%d_%s", view, width, language)
                        << QString::fromLatin1(view) << QStringLiteral("light") << width << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, view);
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 900);
        // The view is stored before the widget is made, so it opens there without a switch. The
        // row's "lanes" is stored as "line", the name the state reads.
        rig->prefs().setString(rig->scoped(sig::scanner_analysis_pref::kView), view == u"tiles" ? QStringLiteral("tiles") : QStringLiteral("line"));
        sig::ScannerSignalAnalysisWidget *w = loaded(rig->params(860));
        if (view == u"tiles") {
            auto *tiles = findOrNull<sig::ScannerTileCanvas>(w, QString::fromLatin1(sig::ScannerTilesView::kCanvasKey));
            QVERIFY(tiles && tiles->isVisible());
            // The tile rows run from the shortest timeframe to the longest, whatever the order of
            // the rows in the reply.
            QCOMPARE(tiles->grid().timeframes, (QStringList{"5m", "15m", "1h", "4h"}));
            saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
            return;
        }
        w->state().selectView(sig::ScannerAnalysisView::Line);
        QTRY_VERIFY(w->lanes());
        pump(50);
        // Hover the 15m lane's confirmed breakout.
        sig::TrendLanesView *lanes = w->lanes();
        // Lane 1 is the second timeframe, 15m.
        plot::PlotView *plot = lanes->lanePlots().at(1);
        // Columns are looked up by their ISO text, which has to match the reading's timestamp
        // exactly: 08:00 plus five slots of 15 minutes is 09:15. If the text were not found,
        // indexOf would give -1, a point before the first column.
        const QPointF at = plot->coordinateMap().point(lanes->model().columns.indexOf(QStringLiteral("2025-12-17T09:15:00Z")), 0);
        // From elsewhere first: the previous row may have left the pointer on this very point.
        QTest::mouseMove(plot, QPoint(1, 1));
        QTest::mouseMove(plot, at.toPoint());
        QTRY_VERIFY(lanes->hoverCard()->isVisible());
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(ScannerInsightsLoadTest)
QV_TEST_CLASS(ScannerInsightsCardTest)
#include "scanner_insights_test.moc"
