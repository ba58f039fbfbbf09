// Market Pulse's summary by side: unanimity, the dominant side (ties on both), the ranking and
// its cut, the card texts and colours, and the card's tap into one coin's heat map.
#include "market_pulse_rig.h"

#include "support/test_registry.h"

#include "analytics/pulse/market_pulse_state.h"
#include "analytics/pulse/market_pulse_summary.h"
#include "analytics/pulse/market_pulse_widget.h"
#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "ui/theme.h"
#include "widget_kit/widget_preference_keys.h"

#include <QTest>

using namespace testsupport;
using namespace pulsetest;

namespace {

// A reply of rows "symbol timeframe bullish bearish [alignment] [delta] [score]" over three
// profiles unless the text says otherwise.
json::Object summaryReply(const QStringList &rows, const QString &extra = QString())
{
    // Rows are pasted into JSON text and decoded at the end, so the tests feed the reader real
    // JSON. "ETHUSDT 1h 0 3 - -0.2" becomes a row with both counts and a delta but no alignment.
    QStringList objects;
    for (const QString &row : rows) {
        // The first four fields are read without a length check, so a row must have them. "-"
        // holds the place of an optional field that is left out before a later one.
        const QStringList f = row.split(QLatin1Char(' '));
        QString o = QStringLiteral("{\"symbol\": \"%1\", \"timeframe\": \"%2\", \"bullish_profiles\": %3, \"bearish_profiles\": %4")
                        .arg(f[0], f[1], f[2], f[3]);
        // An alignment brings the COMPLETE status with it; "-" leaves out both.
        if (f.size() > 4 && f[4] != u"-")
            o += QStringLiteral(", \"source_status\": \"COMPLETE\", \"alignment\": \"%1\"").arg(f[4]);
        // The delta gets no quotes here: 0.4 arrives as a JSON number, while a row that writes its
        // own quotes sends a text.
        if (f.size() > 5 && f[5] != u"-")
            o += QStringLiteral(", \"macd_histogram_delta\": %1").arg(f[5]);
        if (f.size() > 6)
            o += QStringLiteral(", \"alignment_score\": %1").arg(f[6]);
        objects << o + QLatin1Char('}');
    }
    // A text that brings its own profiles replaces the default three, so the key is not sent
    // twice. The extra text follows the closing bracket of the rows and must start with a comma.
    const QString profiles = extra.contains(QLatin1String("macd_profiles"))
                                 ? QString()
                                 : QStringLiteral("\"macd_profiles\": [\"fast\", \"standard\", \"slow\"], ");
    const QString text = QStringLiteral("{%1\"combined_heatmap\": [%2]%3}").arg(profiles, objects.join(QLatin1Char(',')), extra);
    return json::decode(text.toUtf8()).as_object();
}

// Flattens the ranked records of one side into one line, so a single compare checks membership,
// order and figures. "BTCUSDT 0/2 s1 o1" is no scanner timeframe, two side timeframes, one
// strengthening and one opposing. A side without coins gives an empty text.
QString sideText(const json::Object &reply, const char *side)
{
    QStringList out;
    const analytics::PulseReplyRecord read = analytics::readMarketPulseReply(reply);
    for (const analytics::PulseSideRecord &r : analytics::buildPulseSideRecords(&read, QString::fromLatin1(side)))
        out << QStringLiteral("%1 %2/%3 s%4 o%5").arg(r.symbol).arg(r.scannerTimeframes.size()).arg(r.sideTimeframes.size())
                   .arg(r.strengthening).arg(r.opposing);
    return out.join(QStringLiteral(", "));
}

} // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so no rig is
// shared between cases.
class PulseSummaryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PulseRig> rig;

private Q_SLOTS:
    void init()
    {
        // The card labels are compared in English, so the locale is set before anything is built.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<PulseRig>();
    }
    void cleanup()
    {
        // The rig goes first, so what it owns is gone before the locale and the theme change. Both
        // are shared by the whole process and would otherwise carry over into later tests.
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void sides_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("bullish");  // "symbol scanner/side s<strengthening> o<opposing>", ranked
        QTest::addColumn<QString>("bearish");
        // The blank profile name is dropped by the reader, which leaves zero profiles. Counts of 0
        // out of 0 would then match on both sides, yet neither may list the coin.
        QTest::newRow("no profiles: nothing unanimous")
            << QStringList{"BTCUSDT 5m 0 0"} << QStringLiteral(", \"macd_profiles\": [\"\"]") << "" << "";
        QTest::newRow("three of three bullish; two and one on neither side")
            << QStringList{"BTCUSDT 5m 3 0", "ETHUSDT 5m 2 1"} << "" << "BTCUSDT 0/1 s0 o0" << "";
        // Two bullish timeframes beat one bearish, so the coin leaves the bearish side altogether
        // and its 4h row shows up as the one opposing.
        QTest::newRow("more bullish timeframes: bullish only, one opposing")
            << QStringList{"BTCUSDT 5m 3 0", "BTCUSDT 1h 3 0", "BTCUSDT 4h 0 3"} << "" << "BTCUSDT 0/2 s0 o1" << "";
        // One timeframe each way, but the scanner confirms the bullish one: 1 to 0 decides.
        QTest::newRow("a tie broken by the scanner")
            << QStringList{"BTCUSDT 5m 3 0 BULLISH_ALIGNED", "BTCUSDT 1h 0 3"} << "" << "BTCUSDT 1/1 s0 o1" << "";
        QTest::newRow("a full tie: both sides")
            << QStringList{"BTCUSDT 5m 3 0", "BTCUSDT 1h 0 3"} << "" << "BTCUSDT 0/1 s0 o1" << "BTCUSDT 0/1 s0 o1";
        // BTCUSDT has two bullish rows, but the quoted delta does not count, hence s1. For the
        // bearish ETHUSDT a falling histogram, -0.2, is what strengthens.
        QTest::newRow("only a number strengthens")
            << QStringList{"BTCUSDT 5m 3 0 - 0.4", "BTCUSDT 1h 3 0 - \"0.4\"", "BTCUSDT 4h 0 3 - -0.1", "ETHUSDT 1h 0 3 - -0.2"}
            << "" << "BTCUSDT 0/2 s1 o1" << "ETHUSDT 0/1 s1 o0";
        // CCC leads with 80. AAA and BBB are level at 50, so the symbol puts AAA first although
        // BBB was sent first.
        QTest::newRow("equal figures: best score, then symbol")
            << QStringList{"BBB 5m 3 0 BULLISH_ALIGNED - 50", "AAA 5m 3 0 BULLISH_ALIGNED - 50", "CCC 5m 3 0 BULLISH_ALIGNED - 80"}
            << "" << "CCC 1/1 s0 o0, AAA 1/1 s0 o0, BBB 1/1 s0 o0" << "";
        // One confirmed timeframe outranks two unconfirmed ones.
        QTest::newRow("scanner timeframes rank first")
            << QStringList{"AAA 5m 3 0", "AAA 1h 3 0", "BBB 5m 3 0 BULLISH_ALIGNED"} << ""
            << "BBB 1/1 s0 o0, AAA 0/2 s0 o0" << "";
        QTest::newRow("two spellings: two cards")
            << QStringList{"BTC/USDT 5m 3 0", "BTCUSDT 1h 3 0"} << "" << "BTC/USDT 0/1 s0 o0, BTCUSDT 0/1 s0 o0" << "";
        QTest::newRow("a top limit of 3")
            << QStringList{"A 5m 3 0", "B 5m 3 0", "C 5m 3 0", "D 5m 3 0"} << QStringLiteral(", \"summary_top_limit\": 3")
            << "A 0/1 s0 o0, B 0/1 s0 o0, C 0/1 s0 o0" << "";
        // Zero does not mean an empty list: both coins stay.
        QTest::newRow("a top limit of 0 keeps up to 10")
            << QStringList{"A 5m 3 0", "B 5m 3 0"} << QStringLiteral(", \"summary_top_limit\": 0") << "A 0/1 s0 o0, B 0/1 s0 o0" << "";
        // The profile counts alone put the row on the bullish side; the contrary alignment just
        // leaves the scanner figure at 0.
        QTest::newRow("a bearish alignment does not confirm a bullish row")
            << QStringList{"BTCUSDT 5m 3 0 BEARISH_ALIGNED"} << "" << "BTCUSDT 0/1 s0 o0" << "";
    }
    void sides()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, extra);
        QFETCH(QString, bullish);
        QFETCH(QString, bearish);
        const json::Object reply = summaryReply(rows, extra);
        // Both sides are read from one reply, so a coin that turns up on the wrong side fails too.
        QCOMPARE(sideText(reply, "BULLISH"), bullish);
        QCOMPARE(sideText(reply, "BEARISH"), bearish);
    }

    void cardTextsAndColours()
    {
        // Three bullish timeframes against one bearish, sent out of order; 15m alone has the
        // scanner's alignment and a delta.
        const analytics::PulseReplyRecord reply = analytics::readMarketPulseReply(
            summaryReply({"BTCUSDT 15m 3 0 BULLISH_ALIGNED 0.2 70", "BTCUSDT 5m 3 0", "BTCUSDT 4h 0 3", "BTCUSDT 1h 3 0"}));
        const auto records = analytics::buildPulseSideRecords(&reply, QStringLiteral("BULLISH"));
        QCOMPARE(int(records.size()), 1);
        // The timeframes are sorted by length, not by arrival, and the tick marks the one the
        // scanner confirms. The bearish 4h is not listed.
        QCOMPARE(analytics::pulseTimeframesText(records[0]), QStringLiteral("5m · 15m ✓ · 1h"));
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const settings::SummaryCoinCard card = analytics::buildPulseSideCard(l, records[0], QStringLiteral("BULLISH"), {});
        // The confirmed 15m wins over the shorter 5m.
        QCOMPARE(card.chartTimeframe, std::optional<QString>(QStringLiteral("15m")));
        QVERIFY(card.showChartButton);
        QCOMPARE(card.stats.size(), 3);
        QCOMPARE(card.stats[0].label, QStringLiteral("Scanner agrees"));
        QCOMPARE(card.stats[0].value, QStringLiteral("1/3"));
        QCOMPARE(card.stats[0].color, QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(card.stats[1].value, QStringLiteral("1/3"));
        QCOMPARE(card.stats[2].label, QStringLiteral("Opposing"));
        QCOMPARE(card.stats[2].value, QStringLiteral("1"));
        QCOMPARE(card.stats[2].color, QColor(0xFF, 0x98, 0x00));
        QCOMPARE(card.footerStat->label, QStringLiteral("Timeframes"));
        // The same record under the other side name: the colour follows the side passed in, not
        // the record.
        const settings::SummaryCoinCard bear = analytics::buildPulseSideCard(l, records[0], QStringLiteral("BEARISH"), {});
        QCOMPARE(bear.stats[0].color, QColor(0xFF, 0x52, 0x52));
        // No scanner timeframe: the chart opens the first side timeframe, the figures are muted.
        analytics::PulseSideRecord quiet;
        quiet.symbol = QStringLiteral("ETHUSDT");
        quiet.sideTimeframes = {QStringLiteral("5m"), QStringLiteral("1h")};
        const settings::SummaryCoinCard muted = analytics::buildPulseSideCard(l, quiet, QStringLiteral("BULLISH"), {});
        QCOMPARE(muted.chartTimeframe, std::optional<QString>(QStringLiteral("5m")));
        QCOMPARE(muted.stats[0].color, ui::theme().colors().onSurfaceVariant);
        QCOMPARE(muted.stats[2].color, ui::theme().colors().onSurfaceVariant);
    }

    // A card opens that coin's heat map under the filter All; the side is never stored.
    void cardTapOpensTheCoinsHeatmap()
    {
        rig->signIn();
        rig->serve(pulseFixture());
        // BEARISH is stored beforehand so that the ALL read back at the end must have been written
        // by the tap.
        rig->prefs().setString(rig->scoped(analytics::kMarketPulseAlignmentPref), QStringLiteral("BEARISH"));
        widget_kit::HostedWidgetParams params;
        params.sharedSymbol = &rig->selection;
        params.linkedCoin = &rig->linked;
        auto *widget = new analytics::MarketPulseWidget(rig->services(), params);
        // The layout makes the rig's window the widget's parent, which deletes it with the window.
        rig->window->layout()->addWidget(widget);
        QTRY_VERIFY(widget->state().reply() && !widget->state().loading());
        settings::BullBearSummaryView *summary = widget->summaryView();
        QTRY_VERIFY(summary->isVisible());
        // Both spellings of the coin are unanimous bullish; the one the scanner confirms leads.
        QTRY_COMPARE(summary->rows().size(), 2);
        QCOMPARE(summary->rows()[0]->card().symbol, QStringLiteral("BTC/USDT"));
        // The callback is called directly in place of a click. The state changes at once, while
        // the view's parameters may follow later, hence the waiting compare.
        summary->params().onSideChanged(QStringLiteral("BEARISH"));
        QCOMPARE(widget->state().summarySide(), QStringLiteral("BEARISH"));
        QTRY_COMPARE(summary->params().selectedSide, QStringLiteral("BEARISH"));
        summary->params().onSideChanged(QStringLiteral("BULLISH"));
        // The first row is indexed next, so the bullish rows must be back before the tap.
        QTRY_COMPARE(summary->rows().size(), 2);
        summary->rows()[0]->card().onTap();
        QCOMPARE(widget->state().viewMode(), QStringLiteral("heatmap"));
        QCOMPARE(widget->state().alignmentFilter(), QStringLiteral("ALL"));
        // The state keeps the key without "/", while the linked coin further down gets the
        // spelling of the reply.
        QCOMPARE(widget->state().selectedSymbol(), QStringLiteral("BTCUSDT"));
        // The preferences are flushed before they are read back, so a pending write cannot hide
        // the result.
        widget->state().flushMarketPulsePrefs();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseAlignmentPref)), std::optional<QString>(QStringLiteral("ALL")));
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kMarketPulseViewPref)),
                 std::optional<QString>(QStringLiteral("heatmap")));
        // Exactly one entry: changing the side did not set the linked coin, the tap did so once.
        QCOMPARE(rig->linked.setCoins, QStringList{QStringLiteral("BTC/USDT")});
        QTRY_VERIFY(widget->content()->currentWidget()->objectName() == QLatin1String(analytics::MarketPulseWidget::kSymbolHeatmap));
    }
};

QV_TEST_CLASS(PulseSummaryTest)
#include "pulse_summary_test.moc"
