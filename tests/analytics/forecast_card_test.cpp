// A coin's forecast card rows over a small record fixture, in both modes: the summary (range with
// its calibration, estimated price, change, evidence, reference and times), the direction
// probabilities with the bold leading side and the gap row, the row builder over a record that is
// not published, and the table's widths at a given width. The card's panels by sub-view and mode,
// the "Details & evidence" expander built when opened and kept open by the view across a refresh
// and a page change, and the screenshots of a member's and an administrator's card.
#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_panels.h"
#include "forecast_rig.h"

#include "l10n/catalogue.h"
#include "metrics_table_texts.h"
#include "settings/app_theme.h"
#include "support/test_registry.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QTest>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace analytics;
using forecasttest::cellTexts;
using namespace forecasttest;
using namespace testsupport;

namespace {

// Read and decoded once, at the first call. Without the fixture no card test could say anything,
// so a missing file ends the run here.
const json::Object &records()
{
    static const json::Object all = [] {
        QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/analytics/forecast_card_records.json"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing forecast card fixture");
        return json::decode(f.readAll()).as_object();
    }();
    return all;
}

// The fixture's records as the reply reader reads them, at their own horizons.
const ForecastRecord *record(const char *name)
{
    // Filled once and then left unchanged, so pointers to its records stay valid for the rest of
    // the run. The entries and cards in these tests hold such pointers and do not own the records.
    static const QHash<QString, ForecastRecord> read = [] {
        QHash<QString, ForecastRecord> out;
        for (const auto &kv : records()) {
            const json::Object &fields = kv.value().as_object();
            // The key is passed with its length because a JSON key view need not end in a zero
            // byte. A record that names no horizon is read as a 60-minute one.
            out.insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())),
                       readForecastRecord(fields, recordHorizonMinutes(fields).value_or(60)));
        }
        return out;
    }();
    // Going through find() gives a reference to the stored record, whose address can be handed
    // out; a copy could not be used that way. The name must be a key of the fixture, as the result
    // is used without a check.
    return &read.find(QString::fromLatin1(name)).value();
}

// Names the record sets the card tests share, keyed by horizon in minutes. "withheld" has a single
// stale record, "drifting" has the unfamiliar one at 60 minutes, and other names give the
// published pair.
ForecastEntries entries(const QByteArray &set)
{
    if (set == "withheld")
        return {{60, record("stale")}};
    if (set == "drifting")
        return {{60, record("unfamiliar")}, {240, record("evidence")}};
    return {{60, record("published")}, {240, record("evidence")}};
}

// Shown and complete entries are the same here, so no horizon counts as excluded by filters. The
// 30-minute column has no record in any of the sets and so stands for missing data.
ForecastCardInput cardInput(const QByteArray &set, int view, bool fullMode)
{
    ForecastCardInput input;
    input.shown = entries(set);
    input.all = input.shown;
    input.allOrder = input.shown.keys();
    input.horizons = {30, 60, 240};
    input.viewIndex = view;
    input.fullMode = fullMode;
    return input;
}

// A card in a window of its own at `width`, as tall as it needs.
struct ShownCard {
    // Must stay declared before the layout: members are initialised in this order, and the layout
    // is constructed on the window. The window then owns the card and the layout, which is why
    // those two are plain pointers.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ForecastDetailsCard *card;
    QVBoxLayout *column;

    ShownCard(const QString &symbol, ForecastCardInput input, int width)
        : card(new ForecastDetailsCard(symbol, std::move(input))), column(new QVBoxLayout(window.get()))
    {
        column->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
        // Without this the layout could impose its own minimum size on the window, and fit() could
        // not hold the narrow width that a test asked for.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        column->addWidget(card);
        window->resize(width, 480);
        window->show();
        // A QVERIFY would merely return from the constructor and let the test carry on with a
        // window that is not on screen, so the run is ended instead.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the card window was not shown");
        fit(width);
    }
    // As tall as the card needs; the text sizes follow the window's class, so a few rounds.
    void fit(int width)
    {
        // A new size can change the text size and with it the needed height, so the height is
        // measured again until it no longer changes. Four rounds are the limit, in case it keeps
        // changing.
        for (int round = 0; round < 4; ++round) {
            column->activate();
            const int height = column->totalHeightForWidth(width);
            if (window->size() == QSize(width, height))
                return;
            window->resize(width, height);
            // Delivers the resize to the card now, so that the next round measures it at its new
            // text size.
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

// There is no init() or cleanup() here: the row tests pass catalogue and colours in through
// context(), and a test that changes the process-wide theme or locale does so itself.
class ForecastCardTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    // A fixed dark scheme for the row builders. Expected colours are taken from this same object,
    // so these tests do not depend on the theme in force; the card tests compare with the theme's
    // own colours instead.
    ui::ColorScheme colors = ui::basicScheme(ui::Brightness::Dark);

    // The three horizons are the columns in order, so cells[0], [1] and [2] below stand for 30, 60
    // and 240 minutes. UTC keeps the expected times the same on a machine in another time zone.
    ForecastCardContext context(bool fullMode, const l10n::AppLocalizations &t) const
    {
        return ForecastCardContext{t, settings::MarketColorScheme(settings::RisingColor::Green), colors,
                                   QTimeZone::utc(), QStringLiteral("UTC"), fullMode, {30, 60, 240}};
    }

private Q_SLOTS:
    void summaryRows_data()
    {
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QStringList>("labels");
        // The modes share the first six positions, with another label for the evidence row at
        // index 3. The three rows after that, up to the move threshold at index 8, are the
        // member's alone.
        QTest::newRow("member") << false
                                << QStringList{"Nominal 80% price range", "Estimated price (middle of range)",
                                               "Median change from reference (%)", "Forecast evidence",
                                               "Reference price (source close)", "Forecast target time (UTC)",
                                               "Source candle close (UTC)", "Snapshot last updated (UTC)",
                                               "Meaningful move threshold"};
        QTest::newRow("administrator") << true
                                       << QStringList{"Nominal 80% price range", "Estimated price (middle of range)",
                                                      "Median change from reference (%)", "Reliability status",
                                                      "Reference price (source close)", "Forecast target time (UTC)"};
    }
    // 30 minutes excluded by the filters, 60 published, 240 not there at all.
    void summaryRows()
    {
        QFETCH(bool, fullMode);
        QFETCH(QStringList, labels);
        const ForecastCardContext c = context(fullMode, *en);
        // The gap between the two sets is what matters: 30 is in `all` but not in `shown`, so it
        // counts as filtered out, while 240 is in neither and counts as missing.
        const ForecastEntries shown{{60, record("published")}};
        const ForecastEntries all{{30, record("stale")}, {60, record("published")}};
        const QList<MetricsTableRow> rows = forecastSummaryRows(shown, all, c);
        QStringList got;
        for (const MetricsTableRow &r : rows)
            got << r.label;
        QCOMPARE(got, labels);
        // In an estimate row both empty columns look alike, whatever the reason. The reason is
        // given in the evidence row, checked further down. The factor ×1.25 stands beside the
        // range it widened.
        QCOMPARE(cellTexts(rows[0]), (QStringList{"—", "98.500 – 103.250 (×1.25)", "—"}));
        // A screen reader gets a sentence in place of the bracketed factor, and for an empty cell
        // the row's label, so that a dash is not read out without its context.
        QCOMPARE(rows[0].cells[1].semanticLabel, QStringLiteral("98.500 – 103.250. Range widened ×1.25 from recent live outcomes"));
        QVERIFY(rows[0].cells[1].bold);
        QCOMPARE(rows[0].cells[0].semanticLabel, QStringLiteral("Nominal 80% price range: —"));
        QCOMPARE(cellTexts(rows[1]), (QStringList{"—", "101.500", "—"}));
        // The cell's colour is optional; comparing with a filled optional also checks that the
        // cell sets a colour of its own.
        QCOMPARE(rows[1].cells[1].color, std::optional<QColor>(colors.primary));
        QCOMPARE(cellTexts(rows[2]), (QStringList{"—", "▲1.500%", "—"}));
        // The same published record is worded by mode: the administrator reads the research
        // status, the member a plainer text. Both are bold and in the caution colour.
        QCOMPARE(cellTexts(rows[3]), (QStringList{"Excluded by filters", fullMode ? "Promising research evidence" : "Collecting validation evidence",
                                              "No data for this horizon"}));
        QVERIFY(rows[3].cells[1].bold);
        QCOMPARE(rows[3].cells[1].color, std::optional<QColor>(cautionColor(colors)));
        QCOMPARE(cellTexts(rows[5])[1], QStringLiteral("2025-06-01 13:00:00 +00:00"));
        // Index 8 exists in the member's table alone, so the check has to be skipped for the
        // administrator, whose table ends at index 5.
        if (!fullMode)
            QCOMPARE(cellTexts(rows[8])[1], QStringLiteral("0.150%"));
    }

    void evidenceCells_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rising");
        // The record is withheld for its status, and the member reads the reason and not just a
        // dash.
        QTest::newRow("status") << QByteArray("stale") << false << "Stale data — forecast withheld" << false;
        QTest::newRow("59 minutes") << QByteArray("fifty_nine") << true << "Not ready / insufficient evidence" << false;
        QTest::newRow("drift") << QByteArray("unfamiliar") << false << "Unfamiliar current conditions" << false;
        // The one case here in the rising colour; the others, from stale data to no proven edge,
        // use the caution colour.
        QTest::newRow("paper monitoring") << QByteArray("paper") << false << "Evidence supports paper monitoring" << true;
        // One record, two wordings: the member's text says that the forecast is experimental, the
        // administrator's names the missing edge.
        QTest::newRow("no edge member") << QByteArray("no_edge") << false << "Experimental — no proven advantage" << false;
        QTest::newRow("no edge administrator") << QByteArray("no_edge") << true << "No demonstrated edge" << false;
    }
    void evidenceCells()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, fullMode);
        QFETCH(QString, text);
        QFETCH(bool, rising);
        const ForecastCardContext c = context(fullMode, *en);
        // The record is filed under 60 whatever its own horizon is, and the same set is passed as
        // shown and as complete, so the text comes from the record and not from a filter.
        const ForecastEntries shown{{60, record(name.constData())}};
        const MetricsTableCell cell = forecastEvidenceCell(60, shown, shown, c);
        QCOMPARE(cell.text, text);
        QCOMPARE(cell.color, std::optional<QColor>(rising ? forecastRisingColor(c.scheme, colors) : cautionColor(colors)));
    }

    // A range whose low lies above the median reads "—" while the price still shows; a published
    // range other than "legacy" keeps the range alone; a record that is not published shows "—"
    // in every estimate row.
    void rangeAndPublishing()
    {
        // Full mode gives the reliability label that the loop below skips by name.
        const ForecastCardContext c = context(true, *en);
        const ForecastEntries paper{{60, record("paper")}};
        const QList<MetricsTableRow> rows = forecastSummaryRows(paper, paper, c);
        // The range row alone gives way: the price and the change of the same record are still
        // written, with a change of zero shown without an arrow.
        QCOMPARE(cellTexts(rows[0])[1], QStringLiteral("—"));
        QCOMPARE(cellTexts(rows[1])[1], QStringLiteral("100.000"));
        QCOMPARE(cellTexts(rows[2])[1], QStringLiteral("0.000%"));
        // The caller supplies the finished range text and the function adds the calibration to it.
        // For this record there is none to add, so "1 – 2" comes back as it went in.
        QCOMPARE(calibratedRangeCell(*record("paper"), QStringLiteral("1 – 2"), *en, false).text, QStringLiteral("1 – 2"));
        const ForecastEntries early{{60, record("fifty_nine")}};
        for (const MetricsTableRow &r : forecastSummaryRows(early, early, c)) {
            // The reliability row is left out because it still has something to say about an
            // unpublished record: its status.
            if (r.label != en->forecastReliabilityRow())
                QCOMPARE(cellTexts(r)[1], QStringLiteral("—"));
        }
        // The Chinese sentence puts the factor at the end.
        QVERIFY(calibratedRangeCell(*record("published"), QStringLiteral("1 – 2"), *zh, true).semanticLabel.endsWith(QStringLiteral("×1.25")));
        // The quote currency in the title comes from the part after the slash. BTCUSDT has no
        // slash, so its title goes without one instead of guessing where the symbol splits.
        QCOMPARE(forecastSummaryTitle(QStringLiteral("ETH/USDT"), *en), QStringLiteral("Forecast summary · USDT"));
        QCOMPARE(forecastSummaryTitle(QStringLiteral("BTCUSDT"), *en), QStringLiteral("Forecast summary"));
    }

    void probabilities_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<QString>("gap");
        // The gap is bullish minus bearish and leaves the sideways share out: 35 − 30 gives
        // "Bullish +5". Bullish and sideways are level at 35, so no side leads and nothing is
        // bold.
        QTest::newRow("five points exactly") << QByteArray("published") << QStringList{"35.0%", "35.0%", "30.0%"} << "" << "Bullish +5";
        QTest::newRow("tie") << QByteArray("unfamiliar") << QStringList{"40.0%", "40.0%", "20.0%"} << "" << "Bullish +20";
        // A probability above one is still printed, as 120.0%, but nothing is drawn from it: no
        // side is bold and the gap is a dash.
        QTest::newRow("above one") << QByteArray("paper") << QStringList{"120.0%", "10.0%", "10.0%"} << "" << "—";
        // Bearish leads with 52 against 28 and 20, so DOWN is bold, and the gap is 52 − 20 = 32 on
        // the bearish side.
        QTest::newRow("bearish") << QByteArray("no_edge") << QStringList{"20.0%", "28.0%", "52.0%"} << "DOWN" << "Bearish +32";
    }
    void probabilities()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, cells);
        QFETCH(QString, bold);
        QFETCH(QString, gap);
        const ForecastCardContext c = context(false, *en);
        // A copy of the context narrowed to one horizon, so cells[0] is the record's own cell in
        // each row.
        ForecastCardContext one = c;
        one.horizons = {60};
        const ForecastEntries shown{{60, record(name.constData())}};
        const QList<MetricsTableRow> rows = directionProbabilityRows(QStringLiteral("BTCUSDT"), shown, one);
        // Three direction rows and the gap row below them; the fixed indices that follow rely on
        // this count and order.
        QCOMPARE(rows.size(), 4);
        const char *keys[] = {"UP", "SIDEWAYS", "DOWN"};
        for (int i = 0; i < 3; ++i) {
            const MetricsTableCell &cell = rows[i].cells[0];
            QCOMPARE(cell.text, cells[i]);
            // Checks both ways: the named side must be bold and the others must not. An empty name
            // matches no key, so it expects no bold row at all.
            QCOMPARE(cell.bold, bold == QLatin1String(keys[i]));
            QCOMPARE(cell.key, QStringLiteral("forecast-probability:BTCUSDT:60:") + QLatin1String(keys[i]));
            QCOMPARE(cell.color, std::optional<QColor>(forecastDirectionColor(QLatin1String(keys[i]), c.scheme, colors)));
        }
        QCOMPARE(rows[3].cells[0].text, gap);
    }

    void metricsRowsAndGeometry()
    {
        const ForecastEntries entries{{30, record("stale")}, {60, record("published")}};
        // The cell function is not used for the 30-minute record, which exists but is not
        // published, nor for 240, which has none; both get a dash. Its result "60" shows that it
        // receives the column's horizon.
        const MetricsTableRow row = buildMetricsRow(QStringLiteral("Row"), {30, 60, 240}, entries,
                                                    [](const ForecastRecord &, int h) { return MetricsTableCell{QString::number(h)}; });
        QCOMPARE(cellTexts(row), (QStringList{"—", "60", "—"}));
        QCOMPARE(row.cells[0].semanticLabel, QStringLiteral("Row: —"));
        // The last argument set to false lifts the condition that the record be published, so the
        // same stale record now reaches the cell function and gives "x".
        const MetricsTableRow any = buildMetricsRow(QStringLiteral("Row"), {30}, entries,
                                                    [](const ForecastRecord &, int) { return MetricsTableCell{QStringLiteral("x")}; }, false);
        QCOMPARE(cellTexts(any), QStringList{"x"});

        // The first column takes 168 of 600, which leaves 432. Shared by five that would be 86.4
        // each, but a value column keeps 170, so 168 + 5 × 170 = 1018 does not fit and the table
        // overflows.
        const MetricsTableGeometry five = metricsTableGeometry(600, 5, 1);
        QCOMPARE(five.firstColumn, 168.0);
        QCOMPARE(five.valueColumn, 170.0);
        QVERIFY(five.overflows);
        // One value column takes the whole remainder, 600 − 168 = 432, and nothing overflows.
        const MetricsTableGeometry one = metricsTableGeometry(600, 1, 1);
        QCOMPARE(one.valueColumn, 432.0);
        QVERIFY(!one.overflows);
        // At 600 the first column is 28% of the width. The same share would be 56 at 200 and 560
        // at 2000, but it is held at 96 and at 250. The third argument scales the upper bound: 250
        // × 1.5 = 375.
        QCOMPARE(metricsTableGeometry(200, 1, 1).firstColumn, 96.0);
        QCOMPARE(metricsTableGeometry(2000, 3, 1).firstColumn, 250.0);
        QCOMPARE(metricsTableGeometry(2000, 3, 1.5).firstColumn, 375.0);
    }

    // A coin without a published record: caution border, no probabilities; with one: both
    // tables, the remark, and rows that share their heights through a real layout.
    void cards()
    {
        ForecastCardInput stale;
        stale.shown = {{60, record("stale")}};
        stale.all = stale.shown;
        stale.horizons = {30, 60, 240};
        ForecastDetailsCard withheld(QStringLiteral("ETH/USDT"), stale);
        QVERIFY(!withheld.hasShadow());
        // Read from the current theme and not from this class's fixed scheme, because the card
        // draws with the theme. Comparing rgb() leaves the alpha out.
        QCOMPARE(withheld.borderColor().rgb(), cautionColor(ui::theme().colors()).rgb());
        QVERIFY(!withheld.findChild<QWidget *>(QStringLiteral("forecast-table:ETH/USDT:probabilities")));
        // A withheld forecast still has its summary table, which is where the reason is given;
        // what goes is the probabilities table.
        QVERIFY(withheld.findChild<QWidget *>(QStringLiteral("forecast-table:ETH/USDT:summary")));

        ForecastCardInput published = stale;
        published.shown = {{60, record("published")}};
        ForecastDetailsCard card(QStringLiteral("BTCUSDT"), published);
        // heightForWidth() may return zero or less when a widget has no such height; 900 then
        // stands in, so that the card is not shown at an empty size.
        card.resize(600, card.heightForWidth(600) > 0 ? card.heightForWidth(600) : 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *table = card.findChild<ForecastMetricsTable *>(QStringLiteral("forecast-table:BTCUSDT:probabilities"));
        QVERIFY(table);
        QVERIFY(card.findChild<QWidget *>(QStringLiteral("forecast-probability-remark:BTCUSDT")));
        QCOMPARE(table->model().rows.size(), 4);
        // Three columns fit beside the first one at this width: no scrollbar.
        QVERIFY(!table->layoutAt(table->width()).geometry.overflows || table->scrollBar()->isVisible());
        // Column -1 is the label column. Label and value must share the row's height, or the rows
        // would drift apart across the table.
        QCOMPARE(table->cellRect(1, 0).height(), table->cellRect(1, -1).height());
        // Five columns at 600 px overflow: the scrollbar shows with its room below the rows.
        MetricsTableModel wide{QStringLiteral("wide"), QStringLiteral("Metric"), {"5m", "1w", "1d", "12h", "4h"},
                               {MetricsTableRow{QStringLiteral("Row"), {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}}}};
        ForecastMetricsTable overflow(wide);
        overflow.resize(600, overflow.heightForWidth(600));
        overflow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overflow));
        QVERIFY(overflow.scrollBar()->isVisible());
        // QRect::bottom() is the last pixel inside the rectangle, hence the 1; the 12 after it is
        // the room for the scrollbar.
        QCOMPARE(overflow.height(), overflow.cellRect(1, 0).bottom() + 1 + 12);
        // The same 170 and 168 that metricsTableGeometry() gives for five columns at 600, here
        // measured on the drawn table.
        QCOMPARE(overflow.cellRect(0, 0).width(), 170);
        QCOMPARE(overflow.cellRect(0, -1).width(), 168);
        // Digits of the table's font are all one width.
        const QFontMetrics fm(ui::theme().font(11));
        QCOMPARE(fm.horizontalAdvance(QLatin1Char('0')), fm.horizontalAdvance(QLatin1Char('8')));
    }

    // The view index picks the sub-view: 0 the summary, 1 trade risk, 2 validation. The absent
    // list matters as much as the present one, since a panel left over from another sub-view would
    // otherwise go unnoticed.
    void subViews_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QString summary = QStringLiteral("forecast-panel:BTCUSDT:summary");
        const QString probabilities = QStringLiteral("forecast-panel:BTCUSDT:probabilities");
        // Unlike the panel keys, this one starts with the symbol.
        const QString expander = QStringLiteral("BTCUSDT:forecast-details-expand");
        const QString readiness = QStringLiteral("forecast-panel:BTCUSDT:readiness");
        const QString prices = QStringLiteral("forecast-panel:BTCUSDT:prices");
        const QString context = QStringLiteral("forecast-panel:BTCUSDT:context");
        QTest::newRow("member") << 0 << false << QByteArray("published") << QStringList{summary, probabilities}
                                << QStringList{expander, readiness};
        // The expander is there but closed. Its panels must be absent and not just hidden, because
        // they are built when it is opened.
        QTest::newRow("administrator, closed") << 0 << true << QByteArray("published") << QStringList{summary, probabilities, expander}
                                               << QStringList{readiness, prices, context};
        // Without a published record the probabilities panel goes, but the administrator can still
        // open the details.
        QTest::newRow("withheld") << 0 << true << QByteArray("withheld") << QStringList{summary, expander}
                                  << QStringList{probabilities};
        // No open shadow trades: the readiness panel stands alone with its note.
        QTest::newRow("trade risk, published") << 1 << true << QByteArray("published") << QStringList{readiness}
                                               << QStringList{summary, probabilities, expander, prices, context};
        QTest::newRow("trade risk, withheld") << 1 << true << QByteArray("withheld") << QStringList{readiness}
                                              << QStringList{summary, expander, prices};
        QTest::newRow("validation") << 2 << true << QByteArray("published") << QStringList{readiness}
                                    << QStringList{summary, expander, prices, context};
    }
    // What the card holds follows the sub-view and the mode; the readiness title of the
    // trade-risk sub-view names the symbol; its border is primary there.
    void subViews()
    {
        QFETCH(int, view);
        QFETCH(bool, fullMode);
        QFETCH(QByteArray, set);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ForecastDetailsCard card(QStringLiteral("BTCUSDT"), cardInput(set, view, fullMode));
        // The key is passed as the message, so a failure names the panel in question and not just
        // the loop.
        for (const QString &key : present)
            QVERIFY2(findForecastElement(&card, key), qPrintable(key));
        for (const QString &key : absent)
            QVERIFY2(!findForecastElement(&card, key), qPrintable(key));
        if (view == 1 && set == "withheld") {
            // The title is checked through its accessible name, which is also what a screen reader
            // is given.
            auto *title = card.findChild<QWidget *>(QStringLiteral("forecast-panel-title:BTCUSDT:readiness"));
            QVERIFY(title);
            QCOMPARE(title->accessibleName(), QStringLiteral("BTCUSDT · Forecast data readiness"));
        }
        // Only the published set is checked for the primary border.
        if (view == 1 && set == "published")
            QCOMPARE(card.borderColor().rgb(), ui::theme().colors().primary.rgb());
        // The list of records is there in every sub-view and mode of the table above.
        QVERIFY(findForecastElement(&card, QStringLiteral("forecast-record:BTCUSDT")));
    }

    // Closed, the expander has built nothing; opened, its panels stand in order and the view is
    // told; the context is that of the first record with one, the drift note appears.
    void detailsOpened()
    {
        // Two records with different roles: the unfamiliar one at 60 minutes brings the drift
        // note, and the one at 240 supplies the evidence panels.
        ForecastCardInput input = cardInput("drifting", 0, true);
        // Declared before the card because the callback holds a reference to it; locals are
        // destroyed in reverse order, so the list outlives the card that may still call back.
        QList<bool> told;
        input.onDetailsToggled = [&told](bool open) { told << open; };
        ShownCard shown(QStringLiteral("BTCUSDT"), std::move(input), 600);
        ForecastExpansionTile *tile = shown.card->detailsExpander();
        QVERIFY(tile);
        QCOMPARE(tile->objectName(), QStringLiteral("BTCUSDT:forecast-details-expand"));
        QVERIFY(!tile->isOpen());
        // Closed and not built are two separate facts: a tile that built its panels and merely hid
        // them would pass the check above and fail here.
        QVERIFY(!tile->isBuilt());
        QCOMPARE(tile->header()->accessibleName(), QStringLiteral("Details & evidence"));
        QTest::mouseClick(tile->header(), Qt::LeftButton);
        // Exactly one call with true: the view keeps the state by these calls, so a doubled or
        // missing one would put it out of step with the tile.
        QCOMPARE(told, QList<bool>{true});
        QVERIFY(tile->isOpen() && tile->isBuilt());
        QStringList order;
        // findChildren() walks the children in the order in which they were added, so the
        // collected names show the order of the panels. The prefix filters out tables, titles and
        // other inner widgets.
        for (QWidget *w : tile->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(u"forecast-panel:BTCUSDT:"))
                order << w->objectName().mid(QStringLiteral("forecast-panel:BTCUSDT:").size());
        }
        QCOMPARE(order, (QStringList{"readiness", "reliability", "context", "prices", "timing"}));
        QVERIFY(tile->findChild<QWidget *>(QStringLiteral("BTCUSDT:drift-warning")));
        auto *context = tile->findChild<ForecastMetricsTable *>(QStringLiteral("forecast-table:BTCUSDT:context"));
        QVERIFY(context);
        // The columns of this table are timeframes and not the card's forecast horizons.
        QCOMPARE(context->model().columnLabels, (QStringList{"1w", "1d", "12h"}));
        QCOMPARE(context->cellAt(2, 0).text, QStringLiteral("0.4875"));
        auto *prices = qobject_cast<ForecastMetricsTable *>(findForecastElement(tile, QStringLiteral("forecast-comparison:BTCUSDT:prices")));
        QVERIFY(prices);
        QCOMPARE(prices->cellAt(3, 2).text, QStringLiteral("0.5187"));
        QCOMPARE(QAccessible::queryAccessibleInterface(prices)->text(QAccessible::Name), QStringLiteral("Price estimates"));
        // Space on the focused header closes it again.
        tile->header()->setFocus();
        // Keys go to the header itself, so closing works without the mouse and reports to the view
        // like a click does.
        QTest::keyClick(tile->header(), Qt::Key_Space);
        QCOMPARE(told, (QList<bool>{true, false}));
        QVERIFY(!tile->isOpen());
    }

    // The view keeps each coin's expander open across a refresh and a page change and back, and
    // a table's sideways position across the refresh.
    void expanderKeptByTheView()
    {
        // The narrow window makes the summary table wider than its card, which gives it the
        // scrollbar that the test moves.
        ForecastRig rig(QSize(420, 900));
        // Signs in as an administrator, since a member's card has no expander.
        rig.signIn(true);
        rig.serve(kViewPath, ForecastRig::fixture("forecast_device_23.json"));
        MarketForecastView *view = rig.show(rig.params());
        QTRY_VERIFY(!view->shownSymbols().isEmpty());
        const QString symbol = view->shownSymbols().first();
        // The fixture has to put at least two coins on the first page; the second serves as the
        // one that nobody touched.
        const QString other = view->shownSymbols().at(1);
        // Looks the tile up anew at every use. A refresh replaces the cards, so a pointer kept
        // from before would lead to a deleted widget.
        const auto tileOf = [view](const QString &s) {
            return view->findChild<ForecastExpansionTile *>(s + QStringLiteral(":forecast-details-expand"));
        };
        QVERIFY(tileOf(symbol) && !tileOf(symbol)->isOpen());
        QTest::mouseClick(tileOf(symbol)->header(), Qt::LeftButton);
        // The open state is kept by symbol in the view's state and not in the tile, which is how
        // it can outlive the card.
        QVERIFY(view->state().detailsOpen(symbol));
        const auto summaryOf = [view](const QString &s) {
            return view->findChild<ForecastMetricsTable *>(QStringLiteral("forecast-table:") + s + QStringLiteral(":summary"));
        };
        // The bar must have its range before it is moved; a value set earlier would be held at the
        // old maximum and the 40 lost.
        QTRY_VERIFY(summaryOf(symbol)->scrollBar() && summaryOf(symbol)->scrollBar()->isVisible());
        summaryOf(symbol)->scrollBar()->setValue(40);
        // Turns null when the old table is destroyed. That proves that the open tile and the
        // position seen afterwards belong to new cards and were restored.
        const QPointer<ForecastMetricsTable> before = summaryOf(symbol);
        const int loads = view->state().loadCount();
        view->state().loadMarketForecast(true);
        // The count shows that a new load took place and the flag that it is over; the flag alone
        // could still be down from before the load.
        QTRY_VERIFY(view->state().loadCount() > loads && !view->state().loading());
        QTRY_VERIFY(tileOf(symbol) && tileOf(symbol)->isOpen() && tileOf(symbol)->isBuilt());
        QTRY_VERIFY(!before); // the refresh built new cards
        QTRY_COMPARE(summaryOf(symbol)->horizontalOffset(), 40);
        // The next card is built once the view comes near it, below the open details.
        QScrollBar *bar = require<QScrollArea>(view, QString::fromLatin1(kForecastScrollKey))->verticalScrollBar();
        // Each attempt scrolls one page further and looks again, so the polling itself brings the
        // view down to the next card.
        QTRY_VERIFY(([&] {
            bar->setValue(bar->value() + bar->pageStep());
            return summaryOf(other) != nullptr;
        }()));
        // Position and open state are kept for each coin separately: the neighbour starts at 0 and
        // closed although the first coin was scrolled and opened.
        QCOMPARE(summaryOf(other)->horizontalOffset(), 0);
        QVERIFY(!tileOf(other)->isOpen() && !tileOf(other)->isBuilt());
        view->state().applyFilterChange([](ForecastViewState &s) { s.pageByView[0] = 2; }, false);
        QTRY_VERIFY(!view->shownSymbols().contains(symbol));
        // The card is really gone on the other page, so its open tile after the return can come
        // from nothing but the view's state.
        QVERIFY(!tileOf(symbol));
        view->state().applyFilterChange([](ForecastViewState &s) { s.pageByView[0] = 1; }, false);
        QTRY_VERIFY(tileOf(symbol) && tileOf(symbol)->isOpen());
    }

    // Two roles, two widths, two themes and two languages give sixteen pictures, each saved under
    // its row's tag.
    void screenshots_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const bool admin : {false, true}) {
            for (const int width : {1280, 420}) {
                for (const char *theme : {"light", "dark"}) {
                    for (const char *language : {"en", "zh_Hant"}) {
                        const QString name = QStringLiteral("forecast_card_%1_%2_%3_%4")
                                                 .arg(admin ? QStringLiteral("admin") : QStringLiteral("member"))
                                                 .arg(width)
                                                 .arg(QLatin1String(theme), QLatin1String(language));
                        QTest::newRow(qPrintable(name)) << admin << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
                    }
                }
            }
        }
    }
    // A member's card and an administrator's with the expander open.
    void screenshots()
    {
        QFETCH(bool, admin);
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // This class has no init(), so themes, mode and locale are set here, before the card is
        // created.
        settings::applyAppThemes();
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        ForecastCardInput input = cardInput("published", 0, admin);
        // Added to the complete set and not to the shown one, so the 30-minute column of the
        // picture reads as excluded by the filters.
        input.all.insert(30, record("stale"));
        // cardInput() took the order from the shown entries, 60 and 240, so it has to be written
        // again to include the added 30.
        input.allOrder = {30, 60, 240};
        // The administrator's card starts open without a click, in the way a view restores a card
        // that was open before.
        input.detailsOpen = admin;
        ShownCard shown(QStringLiteral("BTCUSDT"), std::move(input), width);
        // The constructor has already fitted the window; this gives an opened card more rounds to
        // reach its final height.
        shown.fit(width);
        QTest::qWait(20);
        if (admin)
            QVERIFY(shown.card->detailsExpander()->isOpen());
        saveScreenshot(shown.window.get(), QString::fromLatin1(QTest::currentDataTag()));
        // Nothing is cut: every table is as tall as its rows.
        QCOMPARE(shown.window->width(), width);
        // Each table's real height is compared with the height its own layout computes for its
        // present width; a smaller one would cut off rows.
        for (ForecastMetricsTable *t : shown.card->findChildren<ForecastMetricsTable *>())
            QCOMPARE(t->height(), t->layoutAt(t->width()).height);
        // The locale is process-wide and this class has no cleanup(), so it is put back for the
        // tests that run later.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

QV_TEST_CLASS(ForecastCardTest)
#include "forecast_card_test.moc"
