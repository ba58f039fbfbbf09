// A coin's forecast card rows over a small record fixture, in both modes: the summary (range with
// its calibration, estimated price, change, evidence, reference and times), the direction
// probabilities with the bold leading side and the gap row, the row builder over a record that is
// not published, and the table's widths at a given width.
#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_formats.h"

#include "l10n/catalogue.h"
#include "support/test_registry.h"
#include "ui/theme.h"

#include <QFile>
#include <QTest>

using namespace analytics;

namespace {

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

const json::Object *record(const char *name) { return &records().at(name).as_object(); }

QStringList texts(const MetricsTableRow &row)
{
    QStringList out;
    for (const MetricsTableCell &c : row.cells)
        out << c.text;
    return out;
}

} // namespace

class ForecastCardTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    ui::ColorScheme colors = ui::basicScheme(ui::Brightness::Dark);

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
        const ForecastEntries shown{{60, record("published")}};
        const ForecastEntries all{{30, record("stale")}, {60, record("published")}};
        const QList<MetricsTableRow> rows = forecastSummaryRows(shown, all, c);
        QStringList got;
        for (const MetricsTableRow &r : rows)
            got << r.label;
        QCOMPARE(got, labels);
        QCOMPARE(texts(rows[0]), (QStringList{"—", "98.500 – 103.250 (×1.25)", "—"}));
        QCOMPARE(rows[0].cells[1].semanticLabel, QStringLiteral("98.500 – 103.250. Range widened ×1.25 from recent live outcomes"));
        QVERIFY(rows[0].cells[1].bold);
        QCOMPARE(rows[0].cells[0].semanticLabel, QStringLiteral("Nominal 80% price range: —"));
        QCOMPARE(texts(rows[1]), (QStringList{"—", "101.500", "—"}));
        QCOMPARE(rows[1].cells[1].color, std::optional<QColor>(colors.primary));
        QCOMPARE(texts(rows[2]), (QStringList{"—", "▲1.500%", "—"}));
        QCOMPARE(texts(rows[3]), (QStringList{"Excluded by filters", fullMode ? "Promising research evidence" : "Collecting validation evidence",
                                              "No data for this horizon"}));
        QVERIFY(rows[3].cells[1].bold);
        QCOMPARE(rows[3].cells[1].color, std::optional<QColor>(cautionColor(colors)));
        QCOMPARE(texts(rows[5])[1], QStringLiteral("2025-06-01 13:00:00 +00:00"));
        if (!fullMode)
            QCOMPARE(texts(rows[8])[1], QStringLiteral("0.150%"));
    }

    void evidenceCells_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rising");
        QTest::newRow("status") << QByteArray("stale") << false << "Stale data — forecast withheld" << false;
        QTest::newRow("59 minutes") << QByteArray("fifty_nine") << true << "Not ready / insufficient evidence" << false;
        QTest::newRow("drift") << QByteArray("unfamiliar") << false << "Unfamiliar current conditions" << false;
        QTest::newRow("paper monitoring") << QByteArray("paper") << false << "Evidence supports paper monitoring" << true;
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
        const ForecastCardContext c = context(true, *en);
        const ForecastEntries paper{{60, record("paper")}};
        const QList<MetricsTableRow> rows = forecastSummaryRows(paper, paper, c);
        QCOMPARE(texts(rows[0])[1], QStringLiteral("—"));
        QCOMPARE(texts(rows[1])[1], QStringLiteral("100.000"));
        QCOMPARE(texts(rows[2])[1], QStringLiteral("0.000%"));
        QCOMPARE(calibratedRangeCell(*record("paper"), QStringLiteral("1 – 2"), *en, false).text, QStringLiteral("1 – 2"));
        const ForecastEntries early{{60, record("fifty_nine")}};
        for (const MetricsTableRow &r : forecastSummaryRows(early, early, c)) {
            if (r.label != en->forecastReliabilityRow())
                QCOMPARE(texts(r)[1], QStringLiteral("—"));
        }
        // The Chinese sentence puts the factor at the end.
        QVERIFY(calibratedRangeCell(*record("published"), QStringLiteral("1 – 2"), *zh, true).semanticLabel.endsWith(QStringLiteral("×1.25")));
        QCOMPARE(forecastSummaryTitle(QStringLiteral("ETH/USDT"), *en), QStringLiteral("Forecast summary · USDT"));
        QCOMPARE(forecastSummaryTitle(QStringLiteral("BTCUSDT"), *en), QStringLiteral("Forecast summary"));
    }

    void probabilities_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<QString>("gap");
        QTest::newRow("five points exactly") << QByteArray("published") << QStringList{"35.0%", "35.0%", "30.0%"} << "" << "Bullish +5";
        QTest::newRow("tie") << QByteArray("unfamiliar") << QStringList{"40.0%", "40.0%", "20.0%"} << "" << "Bullish +20";
        QTest::newRow("above one") << QByteArray("paper") << QStringList{"120.0%", "10.0%", "10.0%"} << "" << "—";
        QTest::newRow("bearish") << QByteArray("no_edge") << QStringList{"20.0%", "28.0%", "52.0%"} << "DOWN" << "Bearish +32";
    }
    void probabilities()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, cells);
        QFETCH(QString, bold);
        QFETCH(QString, gap);
        const ForecastCardContext c = context(false, *en);
        ForecastCardContext one = c;
        one.horizons = {60};
        const ForecastEntries shown{{60, record(name.constData())}};
        const QList<MetricsTableRow> rows = directionProbabilityRows(QStringLiteral("BTCUSDT"), shown, one);
        QCOMPARE(rows.size(), 4);
        const char *keys[] = {"UP", "SIDEWAYS", "DOWN"};
        for (int i = 0; i < 3; ++i) {
            const MetricsTableCell &cell = rows[i].cells[0];
            QCOMPARE(cell.text, cells[i]);
            QCOMPARE(cell.bold, bold == QLatin1String(keys[i]));
            QCOMPARE(cell.key, QStringLiteral("forecast-probability:BTCUSDT:60:") + QLatin1String(keys[i]));
            QCOMPARE(cell.color, std::optional<QColor>(forecastDirectionColor(QLatin1String(keys[i]), c.scheme, colors)));
        }
        QCOMPARE(rows[3].cells[0].text, gap);
    }

    void metricsRowsAndGeometry()
    {
        const ForecastEntries entries{{30, record("stale")}, {60, record("published")}};
        const MetricsTableRow row = buildMetricsRow(QStringLiteral("Row"), {30, 60, 240}, entries,
                                                    [](const json::Object &, int h) { return MetricsTableCell{QString::number(h)}; });
        QCOMPARE(texts(row), (QStringList{"—", "60", "—"}));
        QCOMPARE(row.cells[0].semanticLabel, QStringLiteral("Row: —"));
        const MetricsTableRow any = buildMetricsRow(QStringLiteral("Row"), {30}, entries,
                                                    [](const json::Object &, int) { return MetricsTableCell{QStringLiteral("x")}; }, false);
        QCOMPARE(texts(any), QStringList{"x"});

        const MetricsTableGeometry five = metricsTableGeometry(600, 5, 1);
        QCOMPARE(five.firstColumn, 168.0);
        QCOMPARE(five.valueColumn, 170.0);
        QVERIFY(five.overflows);
        const MetricsTableGeometry one = metricsTableGeometry(600, 1, 1);
        QCOMPARE(one.valueColumn, 432.0);
        QVERIFY(!one.overflows);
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
        QCOMPARE(withheld.borderColor().rgb(), cautionColor(ui::theme().colors()).rgb());
        QVERIFY(!withheld.findChild<QWidget *>(QStringLiteral("forecast-table:ETH/USDT:probabilities")));
        QVERIFY(withheld.findChild<QWidget *>(QStringLiteral("forecast-table:ETH/USDT:summary")));

        ForecastCardInput published = stale;
        published.shown = {{60, record("published")}};
        ForecastDetailsCard card(QStringLiteral("BTCUSDT"), published);
        card.resize(600, card.heightForWidth(600) > 0 ? card.heightForWidth(600) : 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *table = card.findChild<ForecastMetricsTable *>(QStringLiteral("forecast-table:BTCUSDT:probabilities"));
        QVERIFY(table);
        QVERIFY(card.findChild<QWidget *>(QStringLiteral("forecast-probability-remark:BTCUSDT")));
        QCOMPARE(table->model().rows.size(), 4);
        // Three columns fit beside the first one at this width: no scrollbar.
        QVERIFY(!table->layoutAt(table->width()).geometry.overflows || table->scrollBar()->isVisible());
        QCOMPARE(table->cellRect(1, 0).height(), table->cellRect(1, -1).height());
        // Five columns at 600 px overflow: the scrollbar shows with its room below the rows.
        MetricsTableModel wide{QStringLiteral("wide"), QStringLiteral("Metric"), {"5m", "1w", "1d", "12h", "4h"},
                               {MetricsTableRow{QStringLiteral("Row"), {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}}}};
        ForecastMetricsTable overflow(wide);
        overflow.resize(600, overflow.heightForWidth(600));
        overflow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overflow));
        QVERIFY(overflow.scrollBar()->isVisible());
        QCOMPARE(overflow.height(), overflow.cellRect(1, 0).bottom() + 1 + 12);
        QCOMPARE(overflow.cellRect(0, 0).width(), 170);
        QCOMPARE(overflow.cellRect(0, -1).width(), 168);
        // Digits of the table's font are all one width.
        const QFontMetrics fm(ui::theme().font(11));
        QCOMPARE(fm.horizontalAdvance(QLatin1Char('0')), fm.horizontalAdvance(QLatin1Char('8')));
    }
};

QV_TEST_CLASS(ForecastCardTest)
#include "forecast_card_test.moc"
