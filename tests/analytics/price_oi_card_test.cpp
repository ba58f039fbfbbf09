// The Price / OI card: its body forms (spinner, "No data available", the views), the body height,
// the notices, the filter bar and the Overview's insight header, against the loopback backend;
// and its screenshots.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_insight_card.h"
#include "analytics/price_oi/price_oi_widget.h"
#include "l10n/catalogue.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

using namespace testsupport;
using namespace priceoitest;
using analytics::PriceOiWidget;

// Each test builds a PriceOiWidget in the rig's window, lets it load a reply served by the rig,
// then compares what is visible and what the state holds with the expected values. The usual order
// is stored view, served reply, show(), loaded(), checks: the preference and the reply must be in
// place before the widget exists, because showing it starts the first load. The helpers stand
// outside the private slots, since Qt Test runs each private slot as a test apart from its init,
// cleanup and _data functions.
class PriceOiCardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // Adds a new card to the rig's window and returns it. The layout makes the window its parent,
    // so the pointer is borrowed and must not be deleted by the test. The default height of 700 is
    // what the card is told is available; it doesn't resize the window.
    PriceOiWidget *show(bool fullScreen = false, int height = 700)
    {
        widget_kit::HostedWidgetParams params;
        params.fullScreen = fullScreen;
        params.availableHeight = height;
        params.linkedCoin = &rig->linked;
        // Only the embedded card gets a way to open full screen; a card that is already full
        // screen is left without the callback.
        if (!fullScreen)
            params.onOpenFullScreen = [](const QVariant &) {};
        auto *w = new PriceOiWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        w->show();
        return w;
    }
    // Writes the view under the rig's scoped key, as the upper-case code the state uses
    // ("SUMMARY", "OVERVIEW", "CHART"). Call it before show(), so that the widget finds the view
    // already stored when it is built.
    void storeView(const char *view)
    {
        rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiView), QString::fromLatin1(view));
        rig->prefs().setBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced), true);
    }
    // Waits until a reply has been applied and no request is running. Both halves are needed:
    // before the first request nothing is in flight yet, and during a reload the earlier analysis
    // is still there.
    void loaded(PriceOiWidget *w)
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->state().analysis() && !w->state().inFlight(), 10000);
        // Runs the event loop a little longer, so that layout and other posted work left by the
        // reply is done before the test looks at the widgets.
        QTest::qWait(20);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the preferences, replies or widgets of another. A test that needs a different reply calls
    // serve() again before show().
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
        rig->serve(analysisFixture());
    }
    // Runs after each row, also when the row failed. The theme mode and the locale belong to the
    // whole process, so a dark or Chinese row would leak into the next one without the reset. The
    // rig goes first, so its widgets are gone before the theme and the language change back.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Two rows come out 58 below the configured height: compact 500 gives 442 and wide 700 gives
    // 642. The others show where that does not hold: wide 500 gives 500 instead of 442, compact
    // 380 gives 570, and a height of 0 gives the same 500 as the wide row.
    void bodyHeight_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("configured");
        QTest::addColumn<int>("body");
        QTest::newRow("compact 380") << true << 380 << 570;
        QTest::newRow("compact 500") << true << 500 << 442;
        QTest::newRow("wide 500") << false << 500 << 500;
        QTest::newRow("wide 700") << false << 700 << 642;
        QTest::newRow("no height") << false << 0 << 500;
    }
    void bodyHeight()
    {
        QFETCH(bool, compact);
        QFETCH(int, configured);
        QFETCH(int, body);
        QCOMPARE(analytics::priceOiBodyHeight(configured, compact), body);
    }

    // While the first load runs "No data available" fills the body and the header shows the ring;
    // a failed first load leaves it so, with Refresh to try again.
    void firstLoadForms()
    {
        // The gate holds the answer back, which keeps the load in flight for as long as the test
        // needs to look at the card. It has to be attached and registered before show(), as the
        // first request would otherwise get the good reply from init().
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse failing = FakeResponse::json(500, "{}");
        failing.gate = gate;
        rig->backend.on("GET", kAnalysisPath, failing);
        PriceOiWidget *w = show();
        QTRY_VERIFY(w->state().inFlight());
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kNoData)));
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kHeaderRing)));
        QVERIFY(!isShown(w, QString::fromLatin1(PriceOiWidget::kRefresh)));
        gate->open();
        QTRY_VERIFY(!w->state().inFlight());
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kNoData)));
        // The text must already be there when the load ends, so it is checked at once, while the
        // button is given time to appear in the ring's place.
        QTRY_VERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kRefresh)));
        // The good reply replaces the failing one before the click; the retry would otherwise meet
        // the same 500 and loaded() would time out.
        rig->serve(analysisFixture());
        click(require(w, QString::fromLatin1(PriceOiWidget::kRefresh)));
        loaded(w);
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kViewSwitch)));
    }

    // `extra` is laid over the fixture by analysisWith(), so a row names only the keys it changes.
    // `lastRefreshed` is compared only in rows where `stale` is true, and `recoveryText` only
    // where `recovery` is true; elsewhere their values have no effect.
    void views_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("lastRefreshed");
        QTest::addColumn<QString>("recoveryText");
        const QByteArray stale = R"({"collection_health": {"status": "STALE", "last_successfully_synchronized": "2025-12-17 09:40"}})";
        // The same stale reply as the next row, with the Summary view: the notice depends on the
        // view as well as on the collection's status.
        QTest::newRow("summary shows no notice") << "SUMMARY" << stale << false << false << false << "";
        QTest::newRow("overview, stale") << "OVERVIEW" << stale << true << false << true << "";
        QTest::newRow("stale without a sync time")
            << "OVERVIEW" << QByteArray(R"({"collection_health": {"status": "STALE"}})") << true << false << false << "";
        // With show_notice true the box appears even though the only count, two unexamined
        // candles, yields no text. Being shown and having something to say are separate
        // conditions.
        QTest::newRow("show_notice true, nothing to say: an empty box")
            << "OVERVIEW"
            << QByteArray(R"({"collection_health": {"historical_repair": {"show_notice": true, "unexamined_candles": 2}}})")
            << false << true << false << "";
        QTest::newRow("show_notice false hides it")
            << "OVERVIEW"
            << QByteArray(R"({"collection_health": {"historical_repair": {"show_notice": false, "status": "CATCHING_UP"}}})")
            << false << false << false << "";
        // The expected times are in the rig user's zone, eight hours ahead of UTC: 10:00Z reads
        // 18:00 and 10:20Z reads 18:20.
        QTest::newRow("gaps in the window")
            << "OVERVIEW"
            << QByteArray(R"({"collection_health": {"historical_repair": {"show_notice": true, "window_expired_gap_candles": 5,
                 "window_first_gap_time": "2024-05-01T10:00:00Z", "window_last_gap_time": "2024-05-01T10:20:00Z"}}})")
            << false << true << false
            << "No OI for 5 candles from 05-01 18:00 to 05-01 18:20: Binance keeps 30 days, so they cannot be recovered.";
        // Without the show_notice key the card falls back to the general counts: unexamined 4,
        // pending 1 and expired 3 fill the sentence in that order.
        QTest::newRow("without show_notice: one line")
            << "CHART"
            << QByteArray(R"({"collection_health": {"historical_repair": {"status": "INCOMPLETE", "unexamined_candles": 4,
                 "pending_gap_candles": 1, "expired_gap_candles": 3}}})")
            << false << true << false
            << "Historical recovery: 4 windows to check, 1 gaps to retry, 3 gaps beyond exchange retention. Latest readings "
               "are collected separately.";
    }
    void views()
    {
        QFETCH(QString, view);
        QFETCH(QByteArray, extra);
        QFETCH(bool, stale);
        QFETCH(bool, recovery);
        QFETCH(bool, lastRefreshed);
        QFETCH(QString, recoveryText);
        storeView(view.toLatin1().constData());
        rig->serve(analysisWith(extra));
        PriceOiWidget *w = show();
        loaded(w);
        QCOMPARE(w->state().view(), view);
        QCOMPARE(isShown(w, QString::fromLatin1(PriceOiWidget::kStaleNotice)), stale);
        QCOMPARE(isShown(w, QString::fromLatin1(PriceOiWidget::kRecoveryNotice)), recovery);
        // The status header is expected in every view but the Summary, whether or not a notice is
        // shown.
        QCOMPARE(isShown(w, QString::fromLatin1(PriceOiWidget::kStatusHeader)), view != QLatin1String("SUMMARY"));
        if (stale)
            QCOMPARE(bool(require(w, QString::fromLatin1(PriceOiWidget::kStaleNotice))->findChild<ui::LastRefreshedLabel *>()),
                     lastRefreshed);
        if (recovery) {
            QWidget *box = require(w, QString::fromLatin1(PriceOiWidget::kRecoveryNotice));
            QStringList texts;
            // A label that carries a pixmap is an icon and is left out. The remaining texts are
            // joined with nothing between them, so an empty box gives an empty string and a second
            // line of text would make the comparison fail.
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->pixmap().isNull())
                    texts << label->text();
            QCOMPARE(texts.join(QString()), recoveryText);
        }
    }

    // Every time of the analysis in the user's zone (New York here), whatever form the backend
    // wrote it in: the last update, the last synchronisation and the gaps.
    void timesInUserZone()
    {
        // The profile is changed before show(), so the card formats its first reply in the new
        // zone.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        storeView("OVERVIEW");
        // The inputs mix offsets and seasons. 17:40+08:00 is 09:40Z, which is 04:40 in New York in
        // December (UTC-5); the synchronisation at 09:41Z is one minute later, so the two labels
        // can't be mistaken for each other. In May the offset is UTC-4: 10:00Z becomes 06:00, and
        // 18:20+08:00, which is 10:20Z, becomes 06:20.
        rig->serve(analysisWith(R"({"last_updated": "2025-12-17T17:40:00+08:00",
            "collection_health": {"status": "STALE", "last_successfully_synchronized": "2025-12-17T09:41:00Z",
            "historical_repair": {"show_notice": true, "window_expired_gap_candles": 5,
            "window_first_gap_time": "2024-05-01T10:00:00Z", "window_last_gap_time": "2024-05-01T18:20:00+08:00"}}})"));
        PriceOiWidget *w = show();
        loaded(w);
        auto *header = require<settings::WidgetStatusHeader>(w, QString::fromLatin1(PriceOiWidget::kStatusHeader));
        QCOMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 2025-12-17 04:40:00"));
        auto *synced = require(w, QString::fromLatin1(PriceOiWidget::kStaleNotice))->findChild<ui::LastRefreshedLabel *>();
        QVERIFY(synced);
        QCOMPARE(synced->text(), QStringLiteral("Last refreshed: 2025-12-17 04:41:00"));
        QStringList texts;
        for (QLabel *label : require(w, QString::fromLatin1(PriceOiWidget::kRecoveryNotice))->findChildren<QLabel *>())
            if (label->pixmap().isNull())
                texts << label->text();
        QVERIFY2(texts.join(QString()).contains(QStringLiteral("from 05-01 06:00 to 05-01 06:20")), qPrintable(texts.join('|')));
    }

    // The filter bar: the Summary offers the timeframe alone; the other views all three, the
    // symbols once each, the window's summary in hours.
    void filterBar()
    {
        storeView("OVERVIEW");
        PriceOiWidget *w = show();
        loaded(w);
        ui::CollapsibleFilterBar *bar = w->filterBar();
        QCOMPARE(bar->summary(), QStringLiteral("BTC · 15m · 6h"));
        QCOMPARE(w->timeframeDropdown()->value(), QVariant(QStringLiteral("15m")));
        QCOMPARE(w->timeframeDropdown()->objectName(), QStringLiteral("Select timeframe:15m"));
        const QList<ui::QuickPickSpec> &items = w->quickSpecs();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].options.size(), 3);  // BTC, ETH, SOL: BTC once
        // A new window starts a load, hence the wait before the summary is read. The 168 hours
        // stay "168h" and are not turned into seven days.
        w->state().selectPriceOiWindow(168);
        QTRY_VERIFY(!w->state().inFlight());
        QCOMPARE(bar->summary(), QStringLiteral("BTC · 15m · 168h"));
        w->state().selectPriceOiView(QStringLiteral("SUMMARY"));
        // No wait here: the bar has to follow a change of view at once, without a reply.
        QCOMPARE(bar->summary(), QStringLiteral("15m"));
        QCOMPARE(w->quickSpecs().size(), 1);
        QCOMPARE(w->quickSpecs()[0].field, QStringLiteral("timeframe"));
        // A timeframe the reply does not list: nothing selected, the summary still names it.
        rig->serve(analysisWith(R"({"timeframe": "2h", "available_timeframes": []})"));
        w->state().requestLoad();
        // Waiting for the reply's own timeframe proves that the new reply was applied, since the
        // state held 15m until then. With an empty list the dropdown has no entry for 2h, so its
        // value is an invalid QVariant and it is disabled.
        QTRY_COMPARE(w->state().timeframe(), QStringLiteral("2h"));
        QTRY_VERIFY(!w->state().inFlight());
        QCOMPARE(w->timeframeDropdown()->value(), QVariant());
        QVERIFY(!w->timeframeDropdown()->isEnabled());
        QCOMPARE(bar->summary(), QStringLiteral("2h"));
        QVERIFY(w->quickSpecs()[0].options.isEmpty());
    }

    // The labels show beside the icons once the row is 520 px wide, and the row takes the card's
    // width (not the width of its icon segments).
    void viewSwitchLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("labels");
        QTest::newRow("1280 px") << 1280 << true;
        QTest::newRow("400 px") << 400 << false;
    }
    void viewSwitchLabels()
    {
        QFETCH(int, width);
        QFETCH(bool, labels);
        // The window gets its width before the card is added, so the first layout already decides
        // for or against the labels.
        rig->window->resize(width, 800);
        PriceOiWidget *w = show(true);
        loaded(w);
        QTRY_COMPARE(w->viewSwitch()->showsLabels(), labels);
        for (const ui::SegmentButton *b : w->viewSwitch()->segments())
            QCOMPARE(b->showsLabel(), labels);
        // Allows one medium spacing on each side. A row only as wide as its icons would fall far
        // short of this at 1280 px.
        QVERIFY(w->viewSwitch()->width() >= width - 2 * ui::kSpacingM);
    }

    // Around the narrow-window threshold, at the moment a reply is applied, the card already shows
    // its view switch and the Summary's rankings: nothing waits for a later turn of the event loop
    // to appear (a picture or a paint at that moment showed an empty card).
    void narrowWindowShowsTheBody_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (int width : {560, 599, 600, 640})
            for (int height : {500, 700})
                QTest::addRow("%d px wide, %d px high", width, height) << width << height;
    }
    // The checks run inside the notification itself, not after it, because anything shown by a
    // later event would pass a check made once loaded() returns. Findings are collected in
    // `hidden` and compared afterwards, so a failure lists each part that was missing.
    void narrowWindowShowsTheBody()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        storeView("SUMMARY");
        rig->window->resize(width, 800);
        PriceOiWidget *w = show(false, height);
        QStringList hidden;
        int applied = 0;
        // After the widget's own listener: what a paint at the moment of the reply would show.
        connect(&w->state(), &ui::Notifier::changed, w, [&] {
            // The state also notifies when a load starts; only the notifications with an analysis
            // and no request running stand for an applied reply.
            if (!w->state().analysis() || w->state().inFlight())
                return;
            ++applied;
            if (!w->viewSwitch()->isVisible())
                hidden << QStringLiteral("view switch");
            for (const ui::SegmentButton *b : w->viewSwitch()->segments())
                if (!b->isVisible())
                    hidden << QStringLiteral("segment");
            if (!w->content() || !w->content()->isVisible())
                hidden << QStringLiteral("content");
        });
        loaded(w);
        // Without this an empty `hidden` would prove nothing, as the listener might never have got
        // past its guard.
        QVERIFY(applied > 0);
        QCOMPARE(hidden, QStringList());
        // A second reply (Refresh) builds the rankings again: shown at once as well.
        applied = 0;
        click(require(w, QString::fromLatin1(PriceOiWidget::kRefresh)));
        // The first analysis is still held during the refresh, so the wait is on the counter,
        // which rises again only once the second request has ended.
        QTRY_VERIFY(applied > 0);
        QCOMPARE(hidden, QStringList());
        QVERIFY(w->content()->height() > 0);
    }

    // Each record is a complete `latest` object, so a missing key shows its fallback: "Neutral",
    // "+0", "0.00%", "-" or "Normal". The lists run in the order of the model's chips and tiles.
    // `neutralChips` tells whether the first chip has the neutral grey.
    void insightHeader_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("subtitles");
        QTest::addColumn<bool>("neutralChips");
        QTest::newRow("no keys") << QByteArray("{}")
                                 << QStringList{"Neutral", "Market Action: Neutral", "Composite Score: +0"}
                                 << QStringList{"0.00%", "0.00%", "-", "+0.0000%"} << QStringList{"", "", "", "Normal"} << true;
        QTest::newRow("confirmed without a direction")
            << QByteArray(R"({"cvd_confirmed": true})") << QStringList{"Neutral", "Market Action: Neutral", "Composite Score: +0"}
            << QStringList{"0.00%", "0.00%", "- ✓", "+0.0000%"} << QStringList{"", "", "", "Normal"} << true;
        // Only the JSON value true adds the tick. The text "true" leaves plain "Bullish", without
        // it.
        QTest::newRow("confirmation as text does not count")
            << QByteArray(R"({"cvd_confirmed": "true", "cvd_direction": "BULLISH"})")
            << QStringList{"Neutral", "Market Action: Neutral", "Composite Score: +0"}
            << QStringList{"0.00%", "0.00%", "Bullish", "+0.0000%"} << QStringList{"", "", "", "Normal"} << true;
        // A change of 0 is a value and gets its subtitle "USDT value: 0.00%"; the null in the last
        // row and a missing key give none.
        QTest::newRow("USDT value 0 and null")
            << QByteArray(R"({"oi_value_change_pct": 0, "funding_rate_pct": -0.0025, "funding_risk": "crowded_short"})")
            << QStringList{"Neutral", "Market Action: Neutral", "Composite Score: +0"}
            << QStringList{"0.00%", "0.00%", "-", "-0.0025%"} << QStringList{"", "USDT value: 0.00%", "", "Crowded Short"} << true;
        // Codes match in either case, and a number sent as text is read and rounded: "17.6" gives
        // +18. In the next row "many" is not a number and gives +0.
        QTest::newRow("lower-case code") << QByteArray(R"({"market_action": "new_longs", "composite_score": "17.6"})")
                                         << QStringList{"Neutral", "Market Action: New Longs", "Composite Score: +18"}
                                         << QStringList{"0.00%", "0.00%", "-", "+0.0000%"} << QStringList{"", "", "", "Normal"}
                                         << false;
        QTest::newRow("a leading blank matches nothing")
            << QByteArray(R"({"market_action": " NEW_LONGS", "composite_score": "many"})")
            << QStringList{"Neutral", "Market Action: Neutral", "Composite Score: +0"}
            << QStringList{"0.00%", "0.00%", "-", "+0.0000%"} << QStringList{"", "", "", "Normal"} << true;
        // The first chip takes its text from the regime but its colour from the market action, so
        // a bearish text appears in the New Longs colour. Changes are rounded to two places and
        // the arrow replaces the sign: 1.234 gives ▲1.23% and -0.456 gives ▼0.46%.
        QTest::newRow("regime in the action's colour")
            << QByteArray(R"({"regime": "BEARISH_CONTINUATION", "market_action": "NEW_LONGS", "price_change_pct": 1.234,
                            "oi_change_pct": -0.456, "oi_value_change_pct": null, "composite_score": -3.2})")
            << QStringList{"Bearish Continuation", "Market Action: New Longs", "Composite Score: -3"}
            << QStringList{"▲1.23%", "▼0.46%", "-", "+0.0000%"} << QStringList{"", "", "", "Normal"} << false;
    }
    void insightHeader()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, values);
        QFETCH(QStringList, subtitles);
        QFETCH(bool, neutralChips);
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        // An arbitrary colour passed in as the muted one, so that a tile having it can only have
        // taken it from this argument.
        const QColor muted(0x12, 0x34, 0x56);
        const analytics::InsightHeaderModel model = analytics::buildInsightHeaderModel(l, analytics::readPriceOiInsight(objectOf(record)), muted);
        QStringList chipTexts, valueTexts, subtitleTexts;
        for (const analytics::InsightChipModel &chip : model.chips)
            chipTexts << chip.text;
        for (const analytics::MetricTileModel &tile : model.tiles) {
            valueTexts << tile.value;
            // A missing subtitle becomes an empty string, so the rows can write "" for it.
            subtitleTexts << tile.subtitle.value_or(QString());
        }
        QCOMPARE(chipTexts, chips);
        QCOMPARE(valueTexts, values);
        QCOMPARE(subtitleTexts, subtitles);
        QCOMPARE(model.chips[0].color == QColor(0xFF9E9E9E), neutralChips);
        QCOMPARE(model.chips[0].color, model.chips[1].color);
        const json::Object r = objectOf(record);
        const bool confirmed = analytics::isJsonTrue(r.if_contains("cvd_confirmed"));
        // The third tile is muted unless the confirmation is the JSON value true, even when it has
        // a direction to show.
        QCOMPARE(model.tiles[2].color == muted, !confirmed);
        // None of the rows has composite_bias, so the score's chip is neutral in all of them, also
        // at +18 and -3: its colour doesn't follow the sign of the score.
        if (!r.contains("composite_bias"))
            QCOMPARE(model.chips[2].color, settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0xFF9E9E9E)));
        if (chipTexts[1] == QLatin1String("Market Action: New Longs"))
            QCOMPARE(model.chips[0].color, settings::newLongsColor());
    }

    // Checks the limit first in the plain function and then in a real header: 520 px still gives
    // four columns, 519 px gives two.
    void tileColumns()
    {
        QCOMPARE(analytics::insightTileColumns(520), 4);
        QCOMPARE(analytics::insightTileColumns(519), 2);
        const analytics::PriceOiInsight latest = analytics::readPriceOiInsight(objectOf(analysisFixture())["latest"].as_object());
        analytics::PriceOiInsightHeader header(latest);
        // Shown before it is resized, because Qt holds back the resize event of a hidden widget
        // until it is shown.
        header.show();
        header.resize(520, 200);
        QCoreApplication::processEvents();
        QCOMPARE(header.columns(), 4);
        header.resize(519, 200);
        QCoreApplication::processEvents();
        QCOMPARE(header.columns(), 2);
    }

    // Two views, two widths, two themes and two languages make 16 rows. The row's name is also the
    // name given to its picture, for example price_oi_summary_1280_light_en, so renaming a row
    // renames the picture.
    void screenshots_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const char *view : {"summary", "overview"})
            for (int width : {1280, 400})
                for (const char *theme : {"light", "dark"})
                    for (const char *language : {"en", "zh_Hans"})
                        QTest::addRow("price_oi_%s_%d_%s_%s", view, width, theme, language)
                            << QString::fromLatin1(view) << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, view);
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme, language, width and view are all set before show(), so the card is built in its
        // final form and not switched over just before the picture. cleanup() puts theme and
        // language back.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language == u"en" ? u"en" : u"zh");
        rig->window->resize(width, 800);
        storeView(view.toUpper().toLatin1().constData());
        PriceOiWidget *w = show(false, 760);
        loaded(w);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    void noticeScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("price_oi_notices_light") << "light";
        QTest::newRow("price_oi_notices_dark") << "dark";
    }
    void noticeScreenshots()
    {
        QFETCH(QString, theme);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        storeView("OVERVIEW");
        // One reply that raises both notices: the STALE status with a synchronisation time, and a
        // repair record with show_notice and gaps in the window.
        rig->serve(analysisWith(R"({"collection_health": {"status": "STALE", "last_successfully_synchronized": "2025-12-17 09:40",
            "historical_repair": {"show_notice": true, "unexamined_candles": 8, "pending_gap_candles": 2,
            "window_expired_gap_candles": 5, "window_first_gap_time": "2024-05-01T10:00:00Z",
            "window_last_gap_time": "2024-05-01T10:20:00Z"}}})"));
        PriceOiWidget *w = show(false, 760);
        loaded(w);
        // Makes sure the recovery notice is really in the picture; saving alone would also succeed
        // with a card that shows none.
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kRecoveryNotice)));
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// The moc include has to stay below the class: Q_OBJECT in a .cpp file needs its generated code
// compiled into this same unit.
QV_TEST_CLASS(PriceOiCardTest)
#include "price_oi_card_test.moc"
