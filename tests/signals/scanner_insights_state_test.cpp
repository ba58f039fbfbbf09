// The start-up of Scanner Signal Insights against the loopback backend: the stored choices and
// their read rules, the caller's coin against the workspace's, the shared coin followed after the
// start, and the choices made in the filter bar; the latest reading's chips.
#include "scanner_insights_rig.h"

#include "support/test_registry.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "signals/insights/scanner_insights_hover.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/quick_pick.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace insightstest;

// Drives the state object directly, without a widget, except for the filter tests further down,
// which have a class of their own. Each test gets a new rig and builds its state on it.
class ScannerInsightsStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;
    std::unique_ptr<sig::ScannerSignalAnalysisState> state;

    // A given coin also raises focusRequested. The restore rows show both effects: the coin beats
    // the stored one, and the view becomes the line view.
    sig::ScannerSignalAnalysisState::Host host(const std::optional<QString> &focus = std::nullopt)
    {
        sig::ScannerSignalAnalysisState::Host h;
        h.sharedSymbol = &rig->shared;
        h.linkedCoin = &rig->linked;
        h.initialSymbol = focus;
        h.focusRequested = focus.has_value();
        return h;
    }
    // `requests` is the total since the rig was made, not the number this start adds. The count is
    // awaited first, because loading can also be off before a request has gone out. The short pump
    // lets work queued behind the reply run.
    void started(int requests, sig::ScannerSignalAnalysisState::Host h)
    {
        state = std::make_unique<sig::ScannerSignalAnalysisState>(rig->services());
        state->start(std::move(h));
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
        pump(20);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ScannerInsightsRig>();
        rig->signIn();
        rig->backend.onHandler("GET", kInsightsPath, [](const RecordedRequest &request) {
            // Echoes the coin that was asked for, and answers BTC when none was, so a start
            // without a coin ends on BTC.
            const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
            return FakeResponse::json(200, insightsReply(symbol.isEmpty() ? QStringLiteral("BTC") : symbol));
        });
    }
    void cleanup()
    {
        // The state holds pointers to the rig's api, session and coin sources, so it has to go
        // first.
        state.reset();
        rig.reset();
    }

    void restore_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("concrete");
        QTest::addColumn<QString>("symbolQuery");
        QTest::addColumn<QString>("windowQuery");
        QTest::addColumn<QString>("view");
        // An empty symbolQuery means that the request names no coin and leaves the choice to the
        // backend.
        QTest::newRow("nothing at all") << QVariantMap{} << "" << "" << "" << "4" << "tiles";
        // Stored values outside the accepted set fall back to the defaults: 6 hours becomes 4, and
        // "grid" becomes "tiles".
        QTest::newRow("window 6 reads 4, grid reads tiles") << QVariantMap{{"w", 6}, {"v", "grid"}} << "" << "" << "" << "4" << "tiles";
        QTest::newRow("stored line, 12 h, coin") << QVariantMap{{"w", 12}, {"v", "line"}, {"s", "SOL"}} << "" << "" << "SOL" << "12" << "line";
        // The focus coin is trimmed and put in upper case, so " eth " asks for ETH instead of the
        // stored SOL. The stored "tiles" gives way to the line view.
        QTest::newRow("focus eth with blanks") << QVariantMap{{"v", "tiles"}, {"s", "SOL"}} << " eth " << "" << "ETH" << "4" << "line";
        // The shared detail coin XRP beats both the focus coin and the stored SOL, but the focus
        // still opens the line view.
        QTest::newRow("a detail coin wins") << QVariantMap{{"s", "SOL"}} << " eth " << "XRP" << "XRP" << "4" << "line";
    }
    void restore()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, focus);
        QFETCH(QString, concrete);
        QFETCH(QString, symbolQuery);
        QFETCH(QString, windowQuery);
        QFETCH(QString, view);
        // Preferences have to be in place before the start, which is when they are read. Their
        // keys depend on the signed-in user, and init() has signed in by now.
        if (stored.contains("w"))
            rig->prefs().setInt(rig->scoped(sig::scanner_analysis_pref::kWindow), stored.value("w").toInt());
        if (stored.contains("v"))
            rig->prefs().setString(rig->scoped(sig::scanner_analysis_pref::kView), stored.value("v").toString());
        if (stored.contains("s"))
            rig->prefs().setString(rig->scoped(sig::scanner_analysis_pref::kSymbol), stored.value("s").toString());
        // Selecting "ALL" after a real coin sets the list filter back but has to leave the detail
        // coin: the row expects XRP in the query, not an empty symbol.
        if (!concrete.isEmpty()) {
            rig->shared.selectSharedSymbol(concrete);
            rig->shared.selectSharedSymbol(QStringLiteral("ALL"));
        }
        started(1, host(focus.isEmpty() ? std::nullopt : std::optional<QString>(focus)));
        QCOMPARE(rig->queryOf(0, "symbol"), symbolQuery);
        QCOMPARE(rig->queryOf(0, "window_hours"), windowQuery);
        QCOMPARE(sig::scannerAnalysisViewName(state->view()), view);
        QVERIFY(state->preferencesRestored());
    }

    // After the start, a new detail coin empties the shown readings at once and reloads.
    void sharedCoinFollowed()
    {
        auto gate = std::make_shared<ResponseGate>();
        rig->shared.selectSharedSymbol(QStringLiteral("BTC"));
        state = std::make_unique<sig::ScannerSignalAnalysisState>(rig->services());
        state->start(host());
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 1, 10000);
        QTRY_VERIFY(!state->loading());
        // Gives a second load time to show up: taking over the reply for a coin that is already
        // shared must not count as a new choice.
        pump(50);
        QCOMPARE(int(rig->requests().size()), 1);
        QVERIFY(!sig::scannerAnalysisRows(*state->reply()).empty());
        // From here on replies wait at the gate, so rows that appear after it opens can only come
        // from the ETH reply. The handler captures the gate by value and so keeps it alive.
        rig->backend.onHandler("GET", kInsightsPath, [gate](const RecordedRequest &request) {
            FakeResponse r = FakeResponse::json(200, insightsReply(request.query.queryItemValue(QStringLiteral("symbol"))));
            r.gate = gate;
            return r;
        });
        rig->shared.selectSharedSymbol(QStringLiteral("ETH"));
        // Checked without running the event loop in between: the coin changes and the rows go
        // within the selection call itself. The list of coins stays, so the picker still has its
        // three entries.
        QCOMPARE(state->symbol(), QStringLiteral("ETH"));
        QVERIFY(sig::scannerAnalysisRows(*state->reply()).empty());  // emptied at once
        QCOMPARE(sig::scannerAnalysisSymbols(state->reply()->fields()).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 2, 10000);
        QCOMPARE(rig->queryOf(1, "symbol"), QStringLiteral("ETH"));
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!sig::scannerAnalysisRows(*state->reply()).empty(), 10000);
        QCOMPARE(rig->prefs().getString(rig->scoped(sig::scanner_analysis_pref::kSymbol)), std::optional<QString>(QStringLiteral("ETH")));
    }

    // The filter bar's choices: the shown coin only selects it again, another coin empties and
    // reloads; the shown window does nothing, another one keeps the rows until the reply.
    void choices()
    {
        started(1, host());
        QCOMPARE(state->symbol(), QStringLiteral("BTC"));
        state->selectScannerAnalysisSymbol(QStringLiteral("BTC"));
        pump(50);
        QCOMPARE(int(rig->requests().size()), 1);
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("BTC")));
        // One entry in all: taking BTC from the first reply and then selecting it by hand tell the
        // linked source about it once, not twice.
        QCOMPARE(rig->linked.setCoins, QStringList{"BTC"});

        state->selectWindow(4);
        pump(50);
        QCOMPARE(int(rig->requests().size()), 1);
        // Holds the reply pointer itself, so the comparison after selectWindow(12) shows that the
        // same reply is still in place, not merely an equal one.
        const auto shown = state->reply();
        state->selectWindow(12);
        QCOMPARE(state->reply(), shown);  // kept until the reply
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 2, 10000);
        QCOMPARE(rig->queryOf(1, "window_hours"), QStringLiteral("12"));
        QTRY_VERIFY(!state->loading());

        state->selectScannerAnalysisSymbol(QStringLiteral("SOL"));
        // A new coin makes the old rows wrong at once, whereas a new window only changes how far
        // back they reach. That is why this choice empties them and the one above did not.
        QVERIFY(sig::scannerAnalysisRows(*state->reply()).empty());
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 3, 10000);
        QCOMPARE(rig->queryOf(2, "symbol"), QStringLiteral("SOL"));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("SOL")));
        QTRY_VERIFY_WITH_TIMEOUT(!sig::scannerAnalysisRows(*state->reply()).empty(), 10000);
    }

    // A reply that leaves the choices as they were writes no preference; a changed choice is
    // written.
    void unchangedChoicesNotWritten()
    {
        started(1, host());
        QCOMPARE(rig->prefs().getString(rig->scoped(sig::scanner_analysis_pref::kSymbol)), std::optional<QString>(QStringLiteral("BTC")));
        // Attached after the start, so the defaults and the coin written then are not counted.
        QSignalSpy writes(&rig->prefs(), &platform::PreferenceStore::changed);
        run(state->loadScannerSignalAnalysis());
        QCOMPARE(int(rig->requests().size()), 2);
        QCOMPARE(writes.count(), 0);
        state->selectScannerAnalysisSymbol(QStringLiteral("SOL"));
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!sig::scannerAnalysisRows(*state->reply()).empty(), 10000);
        // Counted after the SOL rows have arrived, so it covers both the selection and the reply.
        // Only the coin's key was written; window, view and legend were left alone.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(writes.at(0).at(0).toString(), rig->scoped(sig::scanner_analysis_pref::kSymbol));
        QCOMPARE(rig->prefs().getString(rig->scoped(sig::scanner_analysis_pref::kSymbol)), std::optional<QString>(QStringLiteral("SOL")));
    }
};

class ScannerInsightsFiltersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The locale is shared by the whole process, so it is set back for the tests that run after
    // this one.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(u"en"); }

    // `texts` lists chips that must be present, not the full set, so further chips do not fail a
    // row. `warningColour` is left empty where no early-warning chip is expected.
    void latestChips_data()
    {
        QTest::addColumn<QByteArray>("latest");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("warningColour");
        // Pins the rounding: price 45678.9 reads 45679, confidence and RSI keep two decimals, and
        // ATR 0.01234 keeps four and reads 0.0123.
        QTest::newRow("short warning, counts") << QByteArray(R"({"timeframe": "1h", "trend": "BULLISH", "price": 45678.9,
            "confidence_score": 71.5, "rsi_value": 55, "atr": 0.01234, "early_warning_direction": "SHORT",
            "early_warning_reason": "RSI fading"})")
            << QStringList{"1h: Bullish", "Price: 45679", "Confidence Score: 71.50", "RSI Value: 55.00", "ATR: 0.0123",
                           "Early-warning Direction: Short", "Bullish: 2", "Bearish: 1", "Neutral: 1"}
            << "down";
        QTest::newRow("LONG") << QByteArray(R"({"timeframe": "5m", "trend": "bearish", "early_warning_direction": "LONG"})")
                              << QStringList{"5m: Bearish", "Early-warning Direction: Long"} << "up";
        // The label is read in either case, but the up colour goes to the exact text "LONG" alone,
        // so "long" reads Long in the down colour.
        QTest::newRow("long in lower case") << QByteArray(R"({"timeframe": "5m", "early_warning_direction": "long"})")
                                            << QStringList{"Early-warning Direction: Long"} << "down";
        // Status and direction merge into one wording: a breakout with direction SHORT becomes a
        // bearish breakdown, even with the status in lower case.
        QTest::newRow("a breakout") << QByteArray(R"({"timeframe": "4h", "breakout_status": "breakout", "breakout_direction": "SHORT",
            "breakout_level": 1.5})")
                                    << QStringList{"Bearish breakdown"} << "";
    }
    void latestChips()
    {
        QFETCH(QByteArray, latest);
        QFETCH(QStringList, texts);
        QFETCH(QString, warningColour);
        // Counts to two bullish, one bearish and one neutral: case does not matter, MIXED falls
        // under neutral, and the 1d entry is skipped because it is not an object.
        const json::Object byTimeframe = insightsObject(R"({"5m": {"trend": "BULLISH"}, "15m": {"trend": "bullish"},
            "1h": {"trend": "BEARISH"}, "4h": {"trend": "MIXED"}, "1d": "not an object"})");
        const std::optional<sig::ScannerLatestReading> read =
            sig::readScannerLatestReading(json::Object{{"latest", insightsObject(latest)}, {"latest_by_timeframe", byTimeframe}});
        QVERIFY(read);
        const std::vector<sig::LatestChip> chips = sig::latestReadingChips(l10n::CurrentCatalogue::instance().catalogue(), *read);
        QStringList got;
        for (const sig::LatestChip &chip : chips)
            got << chip.text;
        for (const QString &text : texts)
            QVERIFY2(got.contains(text), qPrintable(text + QStringLiteral(" in ") + got.join(QStringLiteral(" | "))));
        for (const sig::LatestChip &chip : chips) {
            if (!chip.text.startsWith(QStringLiteral("Early-warning")))
                continue;
            // Compared with the resolved colours rather than fixed values, because up and down
            // follow the user's colour convention.
            QCOMPARE(chip.color, warningColour == u"up" ? settings::resolvedUpColor() : settings::resolvedDownColor());
            if (chip.text.endsWith(QStringLiteral("Short")))
                QCOMPARE(chip.tooltip, QStringLiteral("RSI fading"));
        }
        for (const sig::LatestChip &chip : chips)
            if (chip.text == QLatin1String("Bearish breakdown"))
                QCOMPARE(chip.tooltip, QStringLiteral("Bearish breakdown: Short\nBreakout level: 1.50"));
    }

    // The filter bar: the coin picker offers the reply's coins and the shown one, the look-back
    // drop-down is keyed by its hours, the summary reads "BTC · 4h".
    void filterBar()
    {
        ScannerInsightsRig rig;
        rig.signIn();
        // DOGE is not among the reply's available coins, which makes this the case where the shown
        // coin has to be added to the picker.
        rig.serve(insightsReply(QStringLiteral("DOGE")));
        sig::ScannerSignalAnalysisWidget *w = rig.show(rig.params());
        QTRY_VERIFY_WITH_TIMEOUT(w->state().reply() != nullptr && !w->state().loading(), 10000);
        pump(50);
        QCOMPARE(w->symbolPicker()->objectName(), QStringLiteral("scanner-insights-symbol-selector"));
        QStringList offered;
        for (const ui::QuickPickOption &option : w->symbolPicker()->spec().options)
            offered << option.value.toString();
        // The reply's order is kept, its blank entry is dropped and the shown coin comes last.
        QCOMPARE(offered, (QStringList{"BTC", "ETH", "SOL", "DOGE"}));
        QCOMPARE(w->windowDropdown()->objectName(), QStringLiteral("scanner-analysis-window:4"));
        QVERIFY(isShown(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLatestChips)));
        QCOMPARE(w->filterBar()->summary(), QStringLiteral("DOGE · 4h"));
    }
};

// The .moc include below has to follow the complete classes: it defines their meta-objects,
// through which Qt Test finds the private slots.
QV_TEST_CLASS(ScannerInsightsStateTest)
QV_TEST_CLASS(ScannerInsightsFiltersTest)
#include "scanner_insights_state_test.moc"
