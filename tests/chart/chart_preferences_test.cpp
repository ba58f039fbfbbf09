// Chart preferences: what one chart saves another reads back from disk, the clean-up of saved
// lists, saves in call order, the shortcut merge with the account's setting, the drawing sync
// timers, the watch-list sort and the stored liquidity settings.
#include "chart_state_rig.h"
#include "support/fake_ui_preference.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/indicators/liquidity/liquidity_settings_json.h"
#include "chart/model/chart_indicator_ids.h"
#include "chart/model/chart_preferences.h"
#include "chart/price_panel/liquidity_settings_sheet.h"
#include "chart/price_panel/price_panel.h"
#include "platform/preferences.h"
#include "ui/async.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace chart;
using namespace charttest;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

// Returns the strings under "value" in the order they were sent, which lets a test check the
// upload order as well as the content. It expects a list of strings there, so it fits the uploaded
// bodies and not the malformed replies used elsewhere in these tests.
QStringList jsonTexts(const QByteArray &body)
{
    QStringList out;
    const json::Value v = json::decode(body);
    for (const json::Value &e : v.at("value").as_array())
        out.append(json::toQString(e.as_string()));
    return out;
}

} // namespace

// Most tests follow one order: sign in, fill the store and the fake server's replies, make the
// chart, then wait for preferencesLoaded(). Signing in comes first because userKey() builds keys
// for the signed-in user, and the seeding comes before makeChart() because the chart starts
// reading as soon as it exists.
class ChartPreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNewChartReadsWhatTheLastOneSaved()
    {
        // Declared before the rig and the second store, so it is destroyed after them and the
        // folder outlives the objects that use the file.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        ChartRig rig(file);
        QVERIFY(rig.start());
        rig.signIn();
        // A second store on the same file, made before the first chart writes: the new chart must
        // read the file again to see what the first one saved.
        platform::JsonFilePreferenceStore otherStore(file);
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        {
            // The inner block keeps this reference from being used after rig.chart.reset() has
            // destroyed the chart it refers to.
            PriceChartState &chart = rig.makeChart();
            QTRY_VERIFY(chart.preferencesLoaded());
            QCOMPARE(chart.enabledIndicators(), (QStringList{"ma", "volume"}));  // nothing saved: the Simple preset
            chart.selectChartSymbol(QStringLiteral("ETH/USDT"));
            chart.selectChartSymbol(QStringLiteral("SOL/USDT"));
            chart.toggleValuesHidden();
            // Passed as rsi, ma but expected back as ma, rsi: the stored list has its own fixed
            // order and does not keep the order of the call.
            chart.setIndicatorShortcuts({QStringLiteral("rsi"), QStringLiteral("ma")});
            // The saves have to be on disk before the second chart reads the file, because the two
            // stores share nothing else.
            rig.doubles.preferences->flush();
            rig.chart.reset();
        }
        // The services are the rig's own except for the preference store, so whatever the second
        // chart knows of the first one's choices came through the file.
        PriceChartServices services{rig.session, rig.client, rig.priceCandles, rig.tickers, rig.activity, otherStore, rig.drawingChanges, nullptr, nullptr, {}, {}, {}, {}};
        PriceChartState second(services);
        QTRY_VERIFY(second.preferencesLoaded());
        QCOMPARE(second.symbol(), std::optional<QString>(QStringLiteral("SOL/USDT")));
        QCOMPARE(second.coinTabs(), (QStringList{"ETH/USDT", "SOL/USDT"}));
        QVERIFY(!second.showReadout());
        QCOMPARE(second.indicatorShortcuts(), std::optional<QStringList>(QStringList{"ma", "rsi"}));
        QCOMPARE(second.enabledIndicators(), (QStringList{"ma", "volume"}));
        // The panel order lists only indicators with a panel of their own, so ma is enabled
        // without appearing here.
        QCOMPARE(second.panelOrder(), QStringList{"volume"});
        // The first chart wrote the preset's indicators to the store, as the checks below show. To
        // the second chart they are an ordinary saved choice, so it does not apply the preset
        // again.
        QVERIFY(!second.presetDefaultsApplied());
        QCOMPARE(otherStore.getStringList(rig.userKey(prefkey::kIndicators)), std::optional<QStringList>(QStringList{"ma", "volume"}));
        QCOMPARE(otherStore.getStringList(rig.userKey(prefkey::kPanelOrder)), std::optional<QStringList>(QStringList{"volume"}));
    }

    void savedValuesAreCleaned_data()
    {
        QTest::addColumn<QStringList>("indicators");
        QTest::addColumn<QStringList>("panelOrder");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("panels");
        // oiDelta is renamed to oi, zigzag is dropped and ma is kept. The saved panel order is
        // empty, so the panel of oi is added to it.
        QTest::newRow("old id, unknown id") << QStringList{"oiDelta", "zigzag", "ma"} << QStringList{} << QStringList{"oi", "ma"}
                                            << QStringList{"oi"};
        // rsi still stands in the saved panel order but is not enabled, so its panel is removed.
        QTest::newRow("panel switched off") << QStringList{"oi", "ma"} << QStringList{"oi", "rsi"} << QStringList{"oi", "ma"}
                                            << QStringList{"oi"};
        // Both repairs at once: rsi leaves because it is off, and volume, enabled but not in the
        // saved order, goes to the end after oi.
        QTest::newRow("missing panel appended") << QStringList{"oi", "volume"} << QStringList{"oi", "rsi"}
                                                << QStringList{"oi", "volume"} << QStringList{"oi", "volume"};
        // oiDelta becomes oi and meets the oi already in the list, so only one stays. In the panel
        // order the second rsi and the panel-less ma go, rsi and macd keep their places, and the
        // missing oi is appended.
        QTest::newRow("saved order kept, repeats once") << QStringList{"rsi", "macd", "oiDelta", "oi"}
                                                        << QStringList{"rsi", "rsi", "ma", "macd"}
                                                        << QStringList{"rsi", "macd", "oi"} << QStringList{"rsi", "macd", "oi"};
        // A saved empty list means that everything was switched off, which differs from having no
        // saved list: the preset must not come back. The volume panel goes too, since its
        // indicator is not enabled.
        QTest::newRow("an empty list stays empty") << QStringList{} << QStringList{"volume"} << QStringList{} << QStringList{};
    }
    void savedValuesAreCleaned()
    {
        QFETCH(QStringList, indicators);
        QFETCH(QStringList, panelOrder);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, panels);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), indicators);
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kPanelOrder), panelOrder);
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.preferencesLoaded());
        QCOMPARE(chart.enabledIndicators(), enabled);
        QCOMPARE(chart.panelOrder(), panels);
        QVERIFY(!chart.presetDefaultsApplied());
        // With indicators saved but no shortcuts, neither here nor on the server, the shortcuts
        // stay unset. The preset's shortcuts are not filled in beside a saved indicator list.
        QCOMPARE(chart.indicatorShortcuts(), std::nullopt);
    }

    void savedSwitchesAndLists()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        platform::PreferenceStore &store = *rig.doubles.preferences;
        // An empty saved symbol has to read as no symbol at all, not as a symbol with an empty
        // name.
        store.setString(rig.userKey(prefkey::kSymbol), QString());
        store.setString(rig.userKey(prefkey::kTimeframe), QStringLiteral("3M"));
        QStringList tabs;
        for (int i = 0; i < 12; ++i)
            tabs.append(QStringLiteral("C%1/USDT").arg(i));
        store.setStringList(rig.userKey(prefkey::kTabs), tabs);
        // The unknown id stands first on purpose. Cleaning comes before the cut to 20: the other
        // way round, zigzag would use up one place and only 19 known ids would be left.
        QStringList shortcuts{QStringLiteral("zigzag")};
        shortcuts += knownIndicatorIds().mid(0, 24);
        store.setStringList(rig.userKey(prefkey::kShortcuts), shortcuts);
        store.setBool(rig.userKey(prefkey::kWatchPanel), false);
        store.setBool(rig.userKey(prefkey::kTakerDivergences), true);
        // The reply is valid JSON, but its value is an object where a list belongs. It must not
        // replace the local shortcuts.
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":{\"not\":\"a list\"}}");
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.preferencesLoaded());
        QCOMPARE(chart.symbol(), std::nullopt);
        QCOMPARE(chart.timeframe(), std::optional<QString>(QStringLiteral("1w")));
        // The chart shows 1w in place of the saved 3M, yet the store still holds 3M: loading
        // replaces the value in memory and does not write it back.
        QCOMPARE(store.getString(rig.userKey(prefkey::kTimeframe)), std::optional<QString>(QStringLiteral("3M")));
        // Twelve tabs were saved and the first ten are kept, in their saved order.
        QCOMPARE(chart.coinTabs(), tabs.mid(0, 10));
        QCOMPARE(chart.indicatorShortcuts(), std::optional<QStringList>(knownIndicatorIds().mid(0, 20)));
        QVERIFY(!chart.watchPanelVisible());
        QVERIFY(chart.takerDivergencesOn());
        // The readout switch was not saved above, so this is its default, while the two switches
        // before it show their saved values.
        QVERIFY(chart.showReadout());
        // Nothing saved of the indicators: the Simple preset, but the saved shortcuts stay.
        QVERIFY(chart.presetDefaultsApplied());
        QCOMPARE(chart.panelOrder(), QStringList{"volume"});
    }

    void simplePresetShortcutsWhenNothingIsSaved()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.preferencesLoaded());
        QCOMPARE(chart.enabledIndicators(), (QStringList{"ma", "volume"}));
        QCOMPARE(chart.panelOrder(), QStringList{"volume"});
        // Neither indicators nor shortcuts are saved, so the preset supplies both. Compare
        // savedValuesAreCleaned(), where a saved indicator list leaves the shortcuts unset.
        QCOMPARE(chart.indicatorShortcuts(), std::optional<QStringList>(QStringList{"ma", "ema", "boll", "volume", "macd", "rsi"}));
        QVERIFY(chart.presetDefaultsApplied());
        QCOMPARE(chart.userKeySuffix(), QString());
        // A request sent by mistake would need a moment to reach the server. Without this wait a
        // count of 0 would prove little.
        testsupport::pump(50);
        QCOMPARE(rig.backend.countOf(kShortcutsPath), 0);  // signed out: no sync
    }

    void savesRunInCallOrder()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.preferencesLoaded());
        QStringList written;
        // Connected after loading, so that the list holds what the two selections write. A symbol
        // is recorded with the value in the store at that moment, the readout switch only by name,
        // and other keys are ignored.
        connect(rig.doubles.preferences, &platform::PreferenceStore::changed, &chart, [&](const QString &key) {
            if (key == rig.userKey(prefkey::kSymbol))
                written.append(*rig.doubles.preferences->getString(key));
            else if (key == rig.userKey(prefkey::kShowReadout))
                written.append(QStringLiteral("readout"));
        });
        chart.selectChartSymbol(QStringLiteral("ETH/USDT"));
        chart.selectChartSymbol(QStringLiteral("XRP/USDT"));
        QTRY_COMPARE(written.size(), 4);
        // Each selection saves the readout switch and then the symbol. The second call comes
        // without waiting for the first one's saves, so a save that overtook another would change
        // this order.
        QCOMPARE(written, (QStringList{"readout", "ETH/USDT", "readout", "XRP/USDT"}));
    }

    void shortcutsFollowTheAccount_data()
    {
        QTest::addColumn<QByteArray>("serverReply");
        QTest::addColumn<int>("getStatus");
        QTest::addColumn<bool>("unsynced");
        QTest::addColumn<QStringList>("shortcuts");  // after the sync
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("uploaded");   // empty: nothing uploaded
        // zigzag is unknown and 7 is not a string, so both are dropped. The chart shows the
        // server's order, rsi then ma, while the store receives ma then rsi, and nothing is sent
        // back.
        QTest::newRow("server list wins") << QByteArray("{\"value\":[\"rsi\",\"ma\",\"zigzag\",7]}") << 200 << false
                                          << QStringList{"rsi", "ma"} << QStringList{"ma", "rsi"} << QStringList{};
        // A null value means that the account has no list yet, so the local one is uploaded. It
        // travels as ema, volume, rsi although the chart and the store keep ema, rsi, volume.
        QTest::newRow("no list on the server: local goes up")
            << QByteArray("{\"value\":null}") << 200 << false << QStringList{"ema", "rsi", "volume"}
            << QStringList{"ema", "rsi", "volume"} << QStringList{"ema", "volume", "rsi"};
        // The pending flag makes the chart upload without asking first, so the server's kdj is not
        // read and cannot replace the local change.
        QTest::newRow("pending local change goes up")
            << QByteArray("{\"value\":[\"kdj\"]}") << 200 << true << QStringList{"ema", "rsi", "volume"}
            << QStringList{"ema", "rsi", "volume"} << QStringList{"ema", "volume", "rsi"};
        // A failed fetch is not the same as an empty setting: the local list stays, but it is not
        // uploaded.
        QTest::newRow("setting not found: local kept") << QByteArray("{\"detail\":\"Not found\"}") << 404 << false
                                                       << QStringList{"ema", "rsi", "volume"}
                                                       << QStringList{"ema", "rsi", "volume"} << QStringList{};
    }
    void shortcutsFollowTheAccount()
    {
        QFETCH(QByteArray, serverReply);
        QFETCH(int, getStatus);
        QFETCH(bool, unsynced);
        QFETCH(QStringList, shortcuts);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, uploaded);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // A saved indicator list keeps the chart from applying the Simple preset, so the shortcuts
        // under test come from the local list or the server.
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("ma")});
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kShortcuts), {"ema", "rsi", "volume"});
        if (unsynced)
            rig.doubles.preferences->setBool(rig.userKey(prefkey::kShortcutsUnsynced), true);
        rig.backend.onJson("GET", kShortcutsPath, getStatus, serverReply);
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        PriceChartState &chart = rig.makeChart();
        // A pending change sends one PUT and no GET. A null reply leads to a GET and then a PUT,
        // so two requests. In the remaining rows the GET is the only one.
        if (unsynced || !uploaded.isEmpty())
            QTRY_COMPARE(rig.backend.countOf(kShortcutsPath), unsynced ? 1 : 2);
        else
            QTRY_COMPARE(rig.backend.countOf(kShortcutsPath), 1);
        QTRY_COMPARE(chart.indicatorShortcuts(), std::optional<QStringList>(shortcuts));
        // Leaves time for a surplus upload or a late store write to show up before both are
        // checked.
        testsupport::pump(50);
        QCOMPARE(rig.doubles.preferences->getStringList(rig.userKey(prefkey::kShortcuts)), std::optional<QStringList>(stored));
        QList<RecordedRequest> puts;
        for (const RecordedRequest &r : rig.backend.requestsTo(kShortcutsPath))
            if (r.method == "PUT")
                puts.append(r);
        QCOMPARE(puts.size(), uploaded.isEmpty() ? 0 : 1);
        if (!uploaded.isEmpty()) {
            QCOMPARE(jsonTexts(puts.front().body), uploaded);
            QCOMPARE(puts.front().header("Authorization"), QByteArray("Bearer tok-1"));
        }
        // Holds for each row: the flag was either not set or removed once the upload succeeded.
        // Left behind, it would make the next chart upload again without reading the server.
        QVERIFY(!rig.doubles.preferences->contains(rig.userKey(prefkey::kShortcutsUnsynced)));
    }

    void aFailedUploadGoesUpNextTime()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kShortcuts), {"macd"});
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        // The GET finds no list, so the chart tries to upload and is refused. That makes the two
        // requests awaited below.
        rig.backend.onJson("PUT", kShortcutsPath, 500, "{\"detail\":\"down\"}");
        rig.makeChart();
        QTRY_COMPARE(rig.backend.countOf(kShortcutsPath), 2);
        testsupport::pump(50);
        // The failure is noted in the store, not just in the chart, so it survives the chart being
        // destroyed.
        QCOMPARE(rig.doubles.preferences->getBool(rig.userKey(prefkey::kShortcutsUnsynced)), std::optional<bool>(true));

        // The next chart uploads its list instead of taking the server's.
        rig.chart.reset();
        // The requests of the first chart are removed, so the counts below belong to the next
        // chart alone.
        rig.backend.clearRequests();
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":[\"kdj\"]}");
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        PriceChartState &next = rig.makeChart();
        QTRY_VERIFY(!rig.doubles.preferences->contains(rig.userKey(prefkey::kShortcutsUnsynced)));
        // Exactly one request, and it is a PUT: the server's kdj was not fetched, and the local
        // macd stays in force.
        QCOMPARE(rig.backend.countOf(kShortcutsPath), 1);
        QCOMPARE(rig.backend.requestsTo(kShortcutsPath).front().method, QByteArray("PUT"));
        QCOMPARE(next.indicatorShortcuts(), std::optional<QStringList>(QStringList{"macd"}));
    }

    void anEditDuringTheFetchKeepsTheLocalList()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kShortcuts), {"macd"});
        FakeResponse slow = FakeResponse::json(200, "{\"value\":[\"kdj\"]}");
        // The delay keeps the fetch open long enough for the edit below to fall between the
        // request and its reply.
        slow.delayMs = 200;
        rig.backend.on("GET", kShortcutsPath, slow);
        rig.backend.onJson("PUT", kShortcutsPath, 200, "{}");
        PriceChartState &chart = rig.makeChart();
        // Waits until the server has seen the GET. An edit made before that would not test a reply
        // that arrives late.
        QTRY_COMPARE(rig.backend.countOf(kShortcutsPath), 1);
        chart.setIndicatorShortcuts({QStringLiteral("boll"), QStringLiteral("td")});
        // One edit, one step: loading the saved list does not count as an edit, so the revision is
        // 1 here.
        QCOMPARE(chart.shortcutsRevision(), 1);
        QTRY_COMPARE(rig.backend.countOf(kShortcutsPath), 2);  // the edit's own upload
        // 300 ms outlasts the 200 ms delay, so the reply with kdj is in by now. The checks below
        // show that it changed neither the chart nor the store.
        testsupport::pump(300);
        QCOMPARE(chart.indicatorShortcuts(), std::optional<QStringList>(QStringList{"boll", "td"}));
        QCOMPARE(rig.doubles.preferences->getStringList(rig.userKey(prefkey::kShortcuts)),
                 std::optional<QStringList>(QStringList{"boll", "td"}));
    }

    void uploadOrder()
    {
        // The result follows a fixed order and not the order of the argument. It also differs from
        // the order kept in the store, where the same three ids stand as ema, rsi, volume.
        QCOMPARE(shortcutUploadList({"rsi", "volume", "ema"}), (QStringList{"ema", "volume", "rsi"}));
        QCOMPARE(shortcutUploadList({"liquidity", "oi", "ma", "takerFlow", "swing"}),
                 (QStringList{"ma", "swing", "liquidity", "takerFlow", "oi"}));
    }

    void drawingSyncTimers()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        testsupport::FakeUiPreference server(rig.backend, QStringLiteral("price_action.drawings"));
        // The symbol and timeframe are saved before the chart is made, so it has a market whose
        // drawings can be loaded.
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("1h"));
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.preferencesLoaded());
        drawings::DrawingController &drawing = chart.drawingController();
        chart.scheduleDrawingsLoad();
        QTRY_VERIFY(!drawing.isLoading());
        QTRY_COMPARE(chart.drawingSyncCount(), 1);  // every load ends in a sync
        QTRY_VERIFY(!chart.drawingsSyncing());
        // The load and the sync that ends it read the server once between them.
        QCOMPARE(server.getCount(), 1);
        QVERIFY(!chart.timerActive(ChartTimer::DrawingSyncDebounce));  // the load itself is no change

        drawings::ChartDrawing line;
        line.id = QStringLiteral("1");
        line.tool = drawings::DrawingTool::Horizontal;
        // A horizontal line needs a single point, given as time and price. This one uses the first
        // candle's open time and a price of 100.
        line.points = {{double(kFirstOpenMs), 100.0}};
        QVERIFY(drawing.addDrawing(line));
        QVERIFY(chart.timerActive(ChartTimer::DrawingSyncDebounce));
        // The timers are manual, so the 600 ms after the change are checked as a deadline and no
        // real time has to pass.
        QCOMPARE(rig.timers.at(ChartTimer::DrawingSyncDebounce)->deadline(), rig.now + 600);
        rig.timers.at(ChartTimer::DrawingSyncDebounce)->advanceTo(rig.now + 600);
        // The count rises as soon as the timer fires, while the upload reaches the server later,
        // which is why only the next check waits.
        QCOMPARE(chart.drawingSyncCount(), 2);
        QTRY_COMPARE(server.puts.size(), std::size_t(1));
        QCOMPARE(chart.lastSyncedDrawings(), std::optional<QString>(drawing.encodeDrawingsJson()));

        // The 60 s sync skips a paused application and a hidden chart, and keeps running.
        bool visible = false;
        // The scope reads the local variable by reference, so changing visible below changes the
        // answer without setting the scope again.
        chart.setVisibilityScope([&] { return visible; });
        testsupport::ManualTimer &periodic = *rig.timers.at(ChartTimer::DrawingSync);
        // The chart is hidden, so this round does not sync and the count stays at 2. The timer
        // still has to set itself a new deadline, or the round below, with the chart visible,
        // could not raise the count to 3.
        periodic.advanceTo(periodic.deadline());
        QCOMPARE(chart.drawingSyncCount(), 2);
        visible = true;
        periodic.advanceTo(periodic.deadline());
        QCOMPARE(chart.drawingSyncCount(), 3);
        QVERIFY(chart.timerActive(ChartTimer::DrawingSync));

        // A tool other than the cross hides the crosshair.
        chart.setCrosshairIndex(4);
        drawing.setTool(drawings::DrawingTool::TrendLine);
        QCOMPARE(chart.crosshairIndex(), std::nullopt);
    }

    void watchListSort_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<QString>("after");  // empty: unsorted
        // Price goes from unsorted to descending, then ascending, then back to unsorted. The three
        // price rows each test one step of that cycle.
        QTest::newRow("price, first tap") << QString() << int(WatchListSortColumn::Price) << QStringLiteral("price:desc");
        QTest::newRow("price, second tap") << QStringLiteral("price:desc") << int(WatchListSortColumn::Price)
                                           << QStringLiteral("price:asc");
        QTest::newRow("price, third tap") << QStringLiteral("price:asc") << int(WatchListSortColumn::Price) << QString();
        // A saved column without a direction counts as ascending, so the tap moves on to
        // descending. Symbol starts with ascending, unlike price and change.
        QTest::newRow("symbol alone reads ascending") << QStringLiteral("symbol") << int(WatchListSortColumn::Symbol)
                                                      << QStringLiteral("symbol:desc");
        // Tapping a different column starts that column's own cycle and does not carry over the
        // old direction.
        QTest::newRow("another column") << QStringLiteral("symbol:desc") << int(WatchListSortColumn::Change)
                                        << QStringLiteral("change:desc");
        // volume is not a column to sort by, so the saved text counts as unsorted, and the tap
        // gives symbol its first direction.
        QTest::newRow("unknown column") << QStringLiteral("volume:asc") << int(WatchListSortColumn::Symbol)
                                        << QStringLiteral("symbol:asc");
    }
    void watchListSort()
    {
        QFETCH(QString, stored);
        QFETCH(int, tapped);
        QFETCH(QString, after);
        platform::MemoryPreferenceStore store;
        const WatchListSort next = cycleWatchListSort(parseWatchListSort(stored), WatchListSortColumn(tapped));
        storeWatchListSort(store, next);
        // Unsorted is stored as no entry at all and not as an empty text, so the expected value is
        // nullopt.
        QCOMPARE(store.getString(QString::fromLatin1(prefkey::kWatchListSort)),
                 after.isEmpty() ? std::nullopt : std::optional<QString>(after));
    }

    void storedLiquiditySettings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("changes");
        QTest::newRow("not JSON") << QStringLiteral("{heatmap") << false;
        QTest::newRow("a JSON list") << QStringLiteral("[1,2]") << false;
        // One field of the wrong kind rejects the whole object: heatmap is valid here, yet the
        // settings stay at their defaults.
        QTest::newRow("custom colours as a number") << QStringLiteral("{\"heatmap\":false,\"custom\":5}") << false;
        // Accepted as a whole and then tidied field by field: band 2.0 becomes the whole number 2,
        // and a clip of 0 is not kept but comes out as 2.0.
        QTest::newRow("an object") << QStringLiteral("{\"heatmap\":false,\"opacity\":0.8,\"band\":2.0,\"clip\":0}") << true;
    }
    void storedLiquiditySettings()
    {
        QFETCH(QString, stored);
        QFETCH(bool, changes);
        ChartRig rig;
        QVERIFY(rig.start());
        // This key is used without userKey(), so the liquidity settings belong to the installation
        // and not to one account. The test therefore does not sign in.
        rig.doubles.preferences->setString(QString::fromLatin1(prefkey::kLiquiditySettings), stored);
        PriceChartState &chart = rig.makeChart();
        testsupport::run(chart.loadLiquiditySettings());
        if (!changes) {
            QCOMPARE(chart.liquiditySettings(), indicators::defaultLiquiditySettings());
            return;
        }
        QVERIFY(!chart.liquiditySettings()->heatmap);
        QCOMPARE(chart.liquiditySettings()->opacity, 0.8);
        QCOMPARE(chart.liquiditySettings()->band, 2);
        QCOMPARE(chart.liquiditySettings()->clip, 2.0);
    }

    void liquiditySettingsSheetOverThePricePanel()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        // Declared after the rig, so the window and the panel inside it are destroyed first, while
        // the chart that was given the panel still exists.
        QWidget window;
        window.resize(1280, 720);
        auto *panel = new QWidget(&window);
        window.show();
        chart.setPricePanel(panel);
        installLiquiditySettingsSheet(chart, panel);
        bool finished = false;
        // The task does not finish until the sheet is closed. It is started detached because
        // waiting for it here would keep the clicks below from being reached, so finished reports
        // its end instead.
        ui::startDetached(&window, chart.openLiquiditySettings(), "sheet: ", [&] { finished = true; });
        const QString done = QString::fromLatin1(indicators::LiquiditySettingsSheet::kDone);
        QTRY_VERIFY(testsupport::isShown(&window, done));
        // The heatmap is on by default, so one click has to switch it off. The value is read from
        // the chart after the sheet has closed.
        testsupport::click(testsupport::require(&window, QString::fromLatin1(indicators::LiquiditySettingsSheet::kHeatmapSwitch)));
        testsupport::click(testsupport::require(&window, done));
        QTRY_VERIFY(finished);
        QVERIFY(!chart.liquiditySettings()->heatmap);
        QVERIFY(rig.doubles.preferences->getString(QString::fromLatin1(prefkey::kLiquiditySettings)));
    }

    void liquiditySettingsFromTheSheet()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        // Stands in for the real sheet and answers at once, so the task can be run to its end in
        // one call. It edits a copy, since the settings passed in are the ones the chart is using.
        chart.setLiquiditySettingsSheet([](indicators::LiquiditySettingsPtr current, std::optional<double>)
                                            -> QCoro::Task<std::optional<indicators::LiquiditySettings>> {
            indicators::LiquiditySettings edited = *current;
            edited.ladder = false;
            edited.pulledMultiple = 10.0;
            co_return edited;
        });
        testsupport::run(chart.openLiquiditySettings());
        QVERIFY(!chart.liquiditySettings()->ladder);
        const std::optional<QString> stored = rig.doubles.preferences->getString(QString::fromLatin1(prefkey::kLiquiditySettings));
        QVERIFY(stored);
        // Reads the stored text back through the parser and compares whole settings. A field that
        // is lost or altered on the way to JSON fails here, not only the two that were edited.
        const indicators::LiquiditySettings back = indicators::parseLiquiditySettings(json::decode(stored->toUtf8()).as_object());
        QCOMPARE(back, *chart.liquiditySettings());
    }

    void chartTourForANewUser()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        // No tour flag is saved yet, so the chart counts the user as new. The answer is expected
        // right after the chart is made, without waiting for the preferences to load.
        QVERIFY(rig.makeChart().tourVisible());
        rig.chart.reset();
        // Set under a plain key without the user's suffix, although a user is signed in: a tour
        // seen once is seen for each account on this store. The old chart is dropped first so that
        // a new one reads the flag.
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kTourSeen), true);
        QVERIFY(!rig.makeChart().tourVisible());
    }
};

QV_TEST_CLASS(ChartPreferencesTest)
#include "chart_preferences_test.moc"
