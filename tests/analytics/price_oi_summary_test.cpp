// The Price / OI Summary: the backend's rankings as cards in the order received, their badge and
// stats, the side colours of the user's convention, backend text shown as typed, and a tap that
// opens the coin's Overview.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_summary_view.h"
#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "ui/widgets/painted_text.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;

// Tests the Summary at two levels. card() feeds single ranking entries to the card builder and
// needs neither session nor backend; view() signs in, loads a reply through a real state and puts
// the finished widget into the rig's window.
class PriceOiSummaryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // The labels compared below are English, so the current catalogue has to be the English one.
    const l10n::AppLocalizations &l() { return l10n::CurrentCatalogue::instance().catalogue(); }

private Q_SLOTS:
    void init() { rig = std::make_unique<PriceOiRig>(); }
    void cleanup()
    {
        // view() switches to RedUp, and the colour functions take no preferences argument, so the
        // preset could reach the next test. It is put back while the rig that owns `colors` still
        // exists.
        rig->colors.applyColorPreset(settings::ColorPreset::GreenUp);
        rig.reset();
    }

    // `values` lists the price change, the open interest change and the score, in card order.
    // Missing numbers read as 0, which shows as "0.00%" without an arrow, or as "+0" for the
    // score.
    void card_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("priceUp");
        QTest::addColumn<bool>("tappable");
        // The score is rounded to a whole number with its sign: 72.4 gives +72, -35.6 gives -36
        // and, further down, 12.5 gives +13.
        QTest::newRow("full entry") << QByteArray(R"({"symbol": "BTC", "market_action": "NEW_LONGS", "price_change_pct": 1.2,
                                                     "oi_change_pct": 2.5, "composite_score": 72.4})")
                                    << "BTC" << QStringList{"▲1.20%", "▲2.50%", "+72"} << true << true;
        QTest::newRow("no symbol: no tap, no chart button")
            << QByteArray(R"({"composite_score": -35.6, "price_change_pct": -0.5})") << "-"
            << QStringList{"▼0.50%", "0.00%", "-36"} << false << false;
        // Zero takes the rising colour but no arrow.
        QTest::newRow("zero is rising") << QByteArray(R"({"symbol": "ETH", "price_change_pct": 0, "composite_score": 0})") << "ETH"
                                        << QStringList{"0.00%", "0.00%", "+0"} << true << true;
        QTest::newRow("numbers as text") << QByteArray(R"({"symbol": "SOL", "price_change_pct": "-1.5", "composite_score": "12.5"})")
                                         << "SOL" << QStringList{"▼1.50%", "0.00%", "+13"} << false << true;
        QTest::newRow("markup stays text") << QByteArray(R"({"symbol": "<b>BTC</b>"})") << "<b>BTC</b>"
                                           << QStringList{"0.00%", "0.00%", "+0"} << true << true;
    }
    void card()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, symbol);
        QFETCH(QStringList, values);
        QFETCH(bool, priceUp);
        QFETCH(bool, tappable);
        QString opened;
        // An arbitrary colour that belongs to neither side, so finding it on the score proves that
        // the builder used its argument.
        const QColor side(0x11, 0x22, 0x33);
        const settings::SummaryCoinCard card = analytics::buildPriceOiRankingCard(
            l(), analytics::readPriceOiRankingEntry(objectOf(entry)), side, QStringLiteral("15m"), [&opened](const QString &s) { opened = s; });
        QCOMPARE(card.symbol, symbol);
        QStringList shown;
        for (const settings::SummaryStat &stat : card.stats)
            shown << stat.value;
        QCOMPARE(shown, values);
        QCOMPARE(card.stats[0].label, QStringLiteral("Price Change"));
        QCOMPARE(card.stats[1].label, QStringLiteral("Open Interest"));
        QCOMPARE(card.stats[2].label, QStringLiteral("Composite Score"));
        // The price stat is coloured by its own sign, whereas the score takes the colour of the
        // side the card is listed on.
        QCOMPARE(card.stats[0].color, priceUp ? analytics::priceOiUpColor() : analytics::priceOiDownColor());
        QCOMPARE(card.stats[2].color, side);
        // Without a symbol there is no coin to open, so both the tap handler and the chart button
        // are left out.
        QCOMPARE(bool(card.onTap), tappable);
        QCOMPARE(card.showChartButton, tappable);
        if (tappable) {
            QCOMPARE(card.chartTimeframe, std::optional<QString>("15m"));
            card.onTap();
            // The handler passes on the symbol exactly as received, markup included.
            QCOMPARE(opened, symbol);
        }
        QCOMPARE(card.tags.size(), 1);
        // A tag is a factory that returns a new widget with no parent here, so the test takes
        // ownership. Most rows have no market_action and still must yield a badge.
        std::unique_ptr<QWidget> badge(card.tags[0]());
        QVERIFY(badge);
    }

    // The view: the order received, both side titles, the empty text, the side switch without a
    // request, the red-up convention, and the symbol drawn as typed.
    void view()
    {
        rig->signIn();
        // SOL with 10 comes before an entry with 70, so sorting by score would show. The bare 5 is
        // not an entry and has to be skipped.
        rig->serve(analysisWith(R"({"summary_rankings": {"bullish": [
            {"symbol": "SOL", "composite_score": 10}, {"symbol": "<b>BTC</b>", "composite_score": 70}, 5],
            "bearish": []}})"));
        analytics::PriceOiWidgetState state(rig->services());
        state.start({});
        QTRY_VERIFY_WITH_TIMEOUT(state.analysis() && !state.inFlight(), 10000);
        auto *view = new settings::BullBearSummaryView(analytics::buildPriceOiSummaryRankings(l(), *state.analysis(), state, {}));
        // The layout gives the view to the window, which then deletes it.
        rig->window->layout()->addWidget(view);
        // Two rows from three array members: the 5 is gone and takes up no rank.
        QTRY_COMPARE(view->rows().size(), 2);
        QCOMPARE(view->rows()[0]->card().symbol, QStringLiteral("SOL"));
        QCOMPARE(view->rows()[0]->rank(), 1);
        QCOMPARE(view->rows()[1]->rank(), 2);
        QCOMPARE(view->params().bullishLabel(2), QStringLiteral("Top Bullish (2)"));
        QCOMPARE(view->params().bearishLabel(0), QStringLiteral("Top Bearish (0)"));
        QVERIFY(view->params().aboutText.startsWith(QStringLiteral("Latest fresh closed 15m readings")));
        QWidget *name = require(view, settings::SummaryRankRow::nameKey(QStringLiteral("<b>BTC</b>")));
        QCOMPARE(name->findChild<ui::PaintedText *>()->text(), QStringLiteral("<b>BTC</b>"));
        // Qt draws a tooltip as rich text when it looks like markup, so one that looks so must not
        // contain the coin's name.
        for (QWidget *child : view->findChildren<QWidget *>())
            QVERIFY2(!Qt::mightBeRichText(child->toolTip()) || !child->toolTip().contains(QStringLiteral("BTC")),
                     qPrintable(child->toolTip()));
        // The bearish side is empty: its text; picking it loads nothing.
        state.selectSummarySide(QStringLiteral("BEARISH"));
        // The view shows the params it was last given, so a change of side in the state needs a
        // rebuilt set.
        view->setParams(analytics::buildPriceOiSummaryRankings(l(), *state.analysis(), state, {}));
        QTRY_VERIFY(isShown(view, settings::BullBearSummaryView::emptyKey(QStringLiteral("price-oi"), QStringLiteral("bearish"))));
        QCOMPARE(view->params().emptyText, QStringLiteral("No fresh directional candidates meet these ranking rules."));
        QCOMPARE(int(rig->requests().size()), 1);
        // Red rising: the bullish scores in red #FF5252, the bearish ones in green.
        rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        // Built from the full fixture because the served reply has no bearish entry, and after the
        // preset change because the cards receive their colours when they are built.
        const settings::BullBearSummaryParams red = analytics::buildPriceOiSummaryRankings(
            l(), analytics::readPriceOiAnalysis(objectOf(analysisFixture())), state, {});
        QCOMPARE(red.bullishCards[0].stats[2].color, QColor(0xFF, 0x52, 0x52));
        QCOMPARE(red.bearishCards[0].stats[2].color, QColor(0x4C, 0xAF, 0x50));
        // No rankings at all: both sides empty.
        const settings::BullBearSummaryParams none = analytics::buildPriceOiSummaryRankings(l(), analytics::PriceOiAnalysisRecord(), state, {});
        // A default record stands for a reply without rankings: the builder returns empty lists.
        QVERIFY(none.bullishCards.isEmpty() && none.bearishCards.isEmpty());
    }
};

QV_TEST_CLASS(PriceOiSummaryTest)
#include "price_oi_summary_test.moc"
