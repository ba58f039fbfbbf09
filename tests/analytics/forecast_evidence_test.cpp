// The evidence of a coin's card at model level, over one small fixture: the held-out, fold and
// forward evidence tables (which rows stand in which table, the colours against the baselines,
// the processing and failure texts), the open shadow trades per book (grouping, order, the
// filtered-out and unavailable horizons, the book-level figures the filters never change), the
// paper-book baselines (which books, their order and roles, the readiness and interval cells)
// and the reliability grade (reasons, per-view rows, the no-change basis).
#include "analytics/forecasts/forecast_baseline_rows.h"
#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_panels.h"
#include "analytics/forecasts/forecast_reliability_rows.h"
#include "analytics/forecasts/forecast_research_rows.h"
#include "analytics/forecasts/forecast_trade_risk_rows.h"

#include "l10n/catalogue.h"
#include "metrics_table_texts.h"
#include "settings/app_theme.h"
#include "support/widget_helpers.h"
#include "settings/market_colors.h"
#include "support/test_registry.h"
#include "ui/theme.h"

#include <QFile>
#include <QTest>
#include <QAbstractButton>
#include <QVBoxLayout>

using namespace analytics;
using forecasttest::cellTexts;

namespace forecast_evidence_fixture {

// The JSON file is parsed on the first call and kept for the life of the program, so the reference
// can be held freely and later calls read nothing from disk.
const json::Object &evidenceRecords()
{
    static const json::Object all = [] {
        QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/analytics/forecast_evidence.json"));
        // qFatal ends the whole run here. Without it an unreadable file would surface later as
        // confusing failures in unrelated comparisons.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing forecast evidence fixture");
        return json::decode(f.readAll()).as_object();
    }();
    return all;
}

// The fixture's records as the reply reader reads them, at their own horizons.
const ForecastRecord *evidenceRecord(const char *name)
{
    // This map is filled once and never changed afterwards, so pointers to its records stay valid
    // for the life of the program. The test classes rely on that when they keep such pointers in
    // const members.
    static const QHash<QString, ForecastRecord> read = [] {
        QHash<QString, ForecastRecord> out;
        for (const auto &kv : evidenceRecords()) {
            const json::Object &fields = kv.value().as_object();
            // The key is built from data and length, so it does not depend on a terminating zero.
            // A record that names no horizon of its own is read as a 60-minute one.
            out.insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())),
                       readForecastRecord(fields, recordHorizonMinutes(fields).value_or(60)));
        }
        return out;
    }();
    // find() gives access to the stored record, so its address can be returned, whereas
    // QHash::value(key) would hand back a temporary copy. The name must be a key of the fixture,
    // because the result is dereferenced directly.
    return &read.find(QString::fromLatin1(name)).value();
}

// Any name other than the two forward ones maps to the held-out kind, so a misspelt section in a
// data row would test the held-out table without an error.
ForecastEvidenceKind evidenceKindOf(const QByteArray &section)
{
    if (section == "forward_validation")
        return ForecastEvidenceKind::ForwardValidation;
    if (section == "forward_policy_validation")
        return ForecastEvidenceKind::ForwardPolicyValidation;
    return ForecastEvidenceKind::Validation;
}

// Order and duplicates are kept. The tests that compare the size of this list with a row count
// depend on repeated labels being counted separately.
QStringList rowLabels(const QList<MetricsTableRow> &rows)
{
    QStringList out;
    for (const MetricsTableRow &r : rows)
        out << r.label;
    return out;
}

// Finds a row by label, with a zero-based occurrence for labels that repeat, such as one per trade
// in a book. The result refers into the caller's list, so that list must outlive it. An absent row
// gives a warning and an empty row, which has no cell to index.
const MetricsTableRow &evidenceRow(const QList<MetricsTableRow> &rows, const QString &label, int occurrence = 0)
{
    for (const MetricsTableRow &r : rows) {
        // The right side runs only when the label matches, so the counter drops once per match.
        // With occurrence 1, the first match compares 1 with 0 and leaves 0 behind, and the second
        // match is returned.
        if (r.label == label && occurrence-- == 0)
            return r;
    }
    static const MetricsTableRow none;
    qWarning() << "no row" << label;
    return none;
}

// The expected colours come from the same helper functions that the card's code offers, for a
// light scheme with green as rising. The tests therefore check which role a cell takes and not
// fixed RGB values, and a change of shade does not break them.
struct EvidencePalette {
    ui::ColorScheme colors = ui::basicScheme(ui::Brightness::Light);
    settings::MarketColorScheme scheme{settings::RisingColor::Green};
    QColor caution() const { return cautionColor(colors); }
    QColor muted() const { return mutedTextColor(colors); }
    QColor rising() const { return forecastRisingColor(scheme, colors); }
    QColor falling() const { return forecastFallingColor(scheme, colors); }
    ForecastCardContext context(const l10n::AppLocalizations &t, QList<int> horizons) const
    {
        // The time zone is fixed to UTC so that the expected timestamps read the same on any
        // machine. The horizons passed in set the columns and their order, which the cell indexes
        // in the tests rely on.
        return ForecastCardContext{t, scheme, colors, QTimeZone::utc(), QStringLiteral("UTC"), true, std::move(horizons)};
    }
};

} // namespace forecast_evidence_fixture

using namespace forecast_evidence_fixture;

// Nearly all tests here build the same section from three records and vary the evidence kind, the
// forward flag and the fold. Cell 0 is the 30-minute record, cell 1 the 60-minute one and cell 2
// the 240-minute one, whose evidence is withheld and mostly reads as a dash.
class EvidenceProcessingTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh_Hant");
    EvidencePalette p;
    const ForecastEntries shown{{30, evidenceRecord("two_folds")}, {60, evidenceRecord("three_folds")}, {240, evidenceRecord("withheld")}};

private Q_SLOTS:
    // Which rows stand in which kind of table; "Model versions" only with some version_count.
    void rowsPerTable_data()
    {
        // In the rows below, a fold of -1 means the table of the whole record, and 0 or more is
        // the zero-based index of a fold.
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("fold");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("held-out") << QByteArray("validation") << false << -1
                                  << QStringList{"Brier", "Unfamiliar-condition fraction", "Model version", "Model type",
                                                 "Held-out targets (non-overlapping, still dependent)", "Held-out range coverage"}
                                  << QStringList{"Evidence processing", "Forecast data readiness", "Forward evidence limitations",
                                                 "Evidence record limit", "Resolved targets before overlap filtering",
                                                 "Model versions", "Evidence last calculated (UTC)", "Fold evaluation limitation",
                                                 "Samples"};
        // A fold table gains the sample count and the fold limitation that the held-out table
        // lacks, and loses the model rows, which describe the whole record.
        QTest::newRow("fold") << QByteArray("validation") << false << 0
                              << QStringList{"Samples", "Fold evaluation limitation", "Mean interval width (%)"}
                              << QStringList{"Evidence processing", "Model version", "Model type", "Evidence record limit"};
        QTest::newRow("forward") << QByteArray("forward_validation") << true << -1
                                 << QStringList{"Evidence processing", "Forecast data readiness", "Forward evidence limitations",
                                                "Evidence record limit", "Samples", "Observed forward range coverage",
                                                "Resolved targets before overlap filtering", "Last scored target (UTC)"}
                                 << QStringList{"Unfamiliar-condition fraction", "Mean interval width (%)", "Fold evaluation limitation",
                                                "Model version", "Model type", "Model versions"};
        // Same flags as the forward row, with a different kind: here "Model versions" has to
        // appear, while the plain forward table must not have it.
        QTest::newRow("rolling") << QByteArray("forward_policy_validation") << true << -1 << QStringList{"Model versions"}
                                 << QStringList{"Model type"};
    }
    void rowsPerTable()
    {
        QFETCH(QByteArray, section);
        QFETCH(bool, forward);
        QFETCH(int, fold);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The negative marker becomes nullopt here, so that "no fold" and "fold 0" reach the
        // section builder as different requests.
        const QStringList got = rowLabels(evidenceProcessingSection(shown, evidenceKindOf(section), p.context(*en, {30, 60, 240}), forward,
                                                                 fold < 0 ? std::nullopt : std::optional<int>(fold)));
        // The lists name the labels that matter and not the full table. A new row passes unless it
        // is listed as absent, and a failure prints the label concerned.
        for (const QString &l : present)
            QVERIFY2(got.contains(l), qPrintable(l));
        for (const QString &l : absent)
            QVERIFY2(!got.contains(l), qPrintable(l));
    }

    // A fold beyond a record's list, a non-object fold and a withheld record read "—"; only the
    // shadow records keep "80%".
    void foldBeyondList()
    {
        // Index 2 lies past the end of the 30-minute record's folds, while the 60-minute record
        // still has one there, as its limitation text below shows. Column 0 must therefore be a
        // dash in the checked rows, apart from the fixed target of 80%.
        const auto rows = evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, p.context(*en, {30, 60, 240}), false, 2);
        for (const MetricsTableRow &r : rows) {
            if (r.label == u"Baseline / target")
                QCOMPARE(cellTexts(r), (QStringList{"80%", "80%", "—"}));
            else if (r.label != u"Calibration evidence")
                QCOMPARE(r.cells[0].text, QStringLiteral("—"));
        }
        QCOMPARE(cellTexts(evidenceRow(rows, "Fold evaluation limitation")), (QStringList{"—", "Older artifact did not preserve the fold failure cause", "—"}));
        // Index 1 does exist in the 30-minute record, and its 60 samples show that the dashes
        // above came from the index and not from an unreadable record. Here it is the 60-minute
        // column that turns to a dash.
        const auto second = evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, p.context(*en, {30, 60, 240}), false, 1);
        QCOMPARE(cellTexts(evidenceRow(second, "Samples")), (QStringList{"60", "—", "—"}));
    }

    // Checks text, colour and weight separately, since a cell can be right in one and wrong in
    // another: a figure without a baseline is still bold but muted, and a withheld one is not
    // bold.
    void heldOutCells()
    {
        const auto rows = evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, p.context(*en, {30, 60, 240}));
        const MetricsTableRow &brier = evidenceRow(rows, "Brier");
        QCOMPARE(cellTexts(brier), (QStringList{"0.210", "0.300", "—"}));
        // The Brier score is an error, so lower is better. The rising colour stands for a good
        // comparison with the baseline, not for a number that went up.
        QCOMPARE(brier.cells[0].color, std::optional<QColor>(p.rising()));
        QVERIFY(brier.cells[0].bold);
        QCOMPARE(brier.cells[1].color, std::optional<QColor>(p.muted())); // no baseline
        QVERIFY(brier.cells[1].bold);
        QVERIFY(!brier.cells[2].bold);
        const MetricsTableRow &mae = evidenceRow(rows, "MAE (%)");
        QCOMPARE(mae.cells[0].text, QStringLiteral("1.500%"));
        // The opposite case: this error compares badly with its baseline and takes the falling
        // colour.
        QCOMPARE(mae.cells[0].color, std::optional<QColor>(p.falling()));
        // The spoken label drops the "(%)" of the row label, because the value already carries its
        // percent sign.
        QCOMPARE(mae.cells[0].semanticLabel, QStringLiteral("MAE: 1.500%"));
        const MetricsTableRow &missing = evidenceRow(rows, "Targets missing valid probabilities");
        QCOMPARE(cellTexts(missing), (QStringList{"0", "5", "—"}));
        // Zero missing targets is the normal state and stays muted, while 5 calls for caution. The
        // colour follows the count and not the mere presence of a value.
        QCOMPARE(missing.cells[0].color, std::optional<QColor>(p.muted()));
        QCOMPARE(missing.cells[1].color, std::optional<QColor>(p.caution()));
        QCOMPARE(cellTexts(evidenceRow(rows, "Calibration evidence")),
                 (QStringList{"Sufficient measurement — not trading approval", "Partial original-probability coverage", "—"}));
        QCOMPARE(cellTexts(evidenceRow(rows, "Model version")), (QStringList{"v7", "v8", "—"}));
        // The 60-minute record is shown in the other rows, so this dash stands for a single figure
        // it lacks and not for a withheld record.
        QCOMPARE(cellTexts(evidenceRow(rows, "Bullish calibration error")), (QStringList{"0.040", "—", "—"}));
    }

    // Looks at the forward table in three states side by side: evidence still queued, evidence
    // calculated, and a withheld record.
    void forwardCells()
    {
        const auto rows = evidenceProcessingSection(shown, ForecastEvidenceKind::ForwardValidation, p.context(*en, {30, 60, 240}), true);
        const MetricsTableRow &processing = evidenceRow(rows, "Evidence processing");
        QCOMPARE(cellTexts(processing), (QStringList{"Evidence refresh queued — not zero observations",
                                                 "Calculated within the configured limit", "—"}));
        QCOMPARE(processing.cells[0].color, std::optional<QColor>(p.caution()));
        QCOMPARE(processing.cells[1].color, std::optional<QColor>(p.muted()));
        // The queued record must show a dash for its samples. A zero would read as "nothing was
        // observed", which the processing text above explicitly denies.
        QCOMPARE(cellTexts(evidenceRow(rows, "Samples")), (QStringList{"—", "55", "—"}));
        const MetricsTableRow &limits = evidenceRow(rows, "Forward evidence limitations");
        // Several limitations share one cell, one per line, and a measured one carries both the
        // value found and the value required: 12 samples against at least 30.
        QCOMPARE(limits.cells[0].text, QStringLiteral("Samples: 12 (Required: ≥ 30)\nUnavailable"));
        QCOMPARE(limits.cells[1].text, QStringLiteral("—"));
        // The cell keeps the caution colour although its text is a dash, so the colour cannot be
        // derived from the text alone.
        QCOMPARE(limits.cells[1].color, std::optional<QColor>(p.caution()));
        const MetricsTableRow &readiness = evidenceRow(rows, "Forecast data readiness");
        QCOMPARE(cellTexts(readiness), (QStringList{"Sufficient measurement — not trading approval", "Insufficient evidence", "—"}));
        QCOMPARE(readiness.cells[1].color, std::optional<QColor>(p.caution()));
        // A count that is not a number neither breaks the row nor reads as above zero.
        QCOMPARE(evidenceRow(rows, "Targets missing valid probabilities").cells[1].color, std::optional<QColor>(p.muted()));
    }

    // Only "Baseline" is translated in the composed labels.
    void labelsInChinese()
    {
        // One horizon is enough, because the labels are under test and not the cells. The measure
        // names stay as they are, while the part after the dot follows the catalogue.
        const QStringList got = rowLabels(evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, p.context(*zh, {30})));
        QVERIFY(got.contains(QStringLiteral("Brier")));
        QVERIFY(got.contains(QStringLiteral("Brier · 基線")));
        QVERIFY(got.contains(QStringLiteral("MAE (%) · 基線")));
    }

    // The colour depends on where the whole interval lies relative to zero: rising when both
    // bounds are above, falling when both are below, muted otherwise.
    void intervalCells_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone"); // 0 muted, 1 rising, 2 falling
        QTest::newRow("above") << QByteArray("[0.12, 0.5]") << "0.120 – 0.500" << 1;
        // The interval contains zero, so it is muted. The bound 0.0004 is written with five
        // decimals, because three would turn it into 0.000 and hide that it lies above zero.
        QTest::newRow("small bound") << QByteArray("[-0.3, 0.0004]") << "-0.300 – 0.00040" << 0;
        QTest::newRow("below") << QByteArray("[-0.3, -0.1]") << "-0.300 – -0.100" << 2;
        // A bound of exactly zero does not count as above it, so this interval stays muted
        // although its other bound is positive.
        QTest::newRow("zero") << QByteArray("[0, 0.2]") << "0.000 – 0.200" << 0;
        // An interval needs exactly two numbers. Three values are not cut down to two, and in the
        // next row a numeric text is not converted; both give a muted dash.
        QTest::newRow("three") << QByteArray("[1, 2, 3]") << "—" << 0;
        QTest::newRow("text") << QByteArray("[\"1\", 2]") << "—" << 0;
    }
    void intervalCells()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QFETCH(int, tone);
        // The reader takes a pointer, so the decoded value is kept in a named variable that lives
        // until the cell has been built.
        const json::Value v = json::decode(value);
        const MetricsTableCell cell = intervalCell(readForecastInterval(&v), p.context(*en, {30}));
        QCOMPARE(cell.text, text);
        // The order of this array has to match the tone numbers in the data rows, since the tone
        // is used as its index.
        const QColor expected[] = {p.muted(), p.rising(), p.falling()};
        QCOMPARE(cell.color, std::optional<QColor>(expected[tone]));
    }
};

// The shadow trades of two books, read from records at 60 and 240 minutes but shown in three
// columns. Cell 0, the 30-minute column, has no record at all, which lets the tests tell "no
// entry" from "an entry without a value".
class TradeRiskRowsTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    EvidencePalette p;
    const ForecastEntries shown{{60, evidenceRecord("risk_60")}, {240, evidenceRecord("risk_240")}};

    // Hands the same entries over for both lists, so no horizon is hidden from view here and
    // differences between calls come from the filters alone. The last argument agrees with the "14
    // days" in the book-level heading.
    QList<TradeRiskBook> books(const ForecastViewState &filters = {}) const
    {
        return tradeRiskBooks("BTC", shown, shown, filters, p.context(*en, {30, 60, 240}), 14);
    }
    // Collects the emphasised rows, which head the trades and the book-level block, and keeps what
    // follows the first line break. A label "x\n#9 · 1h · Short" gives "#9 · 1h · Short"; a label
    // without a break would give an empty text.
    static QStringList headings(const TradeRiskBook &book)
    {
        QStringList out;
        for (const MetricsTableRow &r : book.rows) {
            if (r.emphasised)
                out << r.label.section(QLatin1Char('\n'), 1);
        }
        return out;
    }

private Q_SLOTS:
    // The expected order is numeric for plain numbers, with #9 before #10 where text order would
    // reverse them, and textual for the lettered ones, with #A10 before #A7. The book-level block
    // closes each book.
    void groupingAndOrder()
    {
        const QList<TradeRiskBook> got = books();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].key, QStringLiteral("a:y"));
        QCOMPARE(got[1].key, QStringLiteral("b:x"));
        QCOMPARE(headings(got[0]), (QStringList{"#A10 · 4h · Long", "#A7 · 4h · Long", "Rolling V2 · book level (14 days)"}));
        QCOMPARE(headings(got[1]), (QStringList{"#9 · 1h · Short", "#10 · 1h · Long", "Rolling V2 · book level (14 days)"}));
        // The readiness row stands above the first trade heading, because it concerns the book as
        // a whole. It is not emphasised, or it would have shown up among the headings.
        QVERIFY(got[1].rows.first().label == u"Forecast data readiness");
    }

    void tradeCells()
    {
        // The book is copied out of the temporary list, so the row references taken below stay
        // valid until the end of the test.
        const TradeRiskBook book = books()[1];
        // Trade #9 first, #10 second.
        QCOMPARE(cellTexts(evidenceRow(book.rows, "Reference price (source close)", 0)), (QStringList{"—", "100.500", "—"}));
        // Trade #10 occurs in both records, each with its own reference price, so one trade row
        // fills two columns. Trade #9 above is known to the 60-minute record alone.
        QCOMPARE(cellTexts(evidenceRow(book.rows, "Reference price (source close)", 1)), (QStringList{"—", "101.000", "102.000"}));
        const MetricsTableRow &stop = evidenceRow(book.rows, "Frozen active stop price", 0);
        // A small price keeps more decimals than the 100.500 above; with three it would shrink to
        // 0.012.
        QCOMPARE(stop.cells[1].text, QStringLiteral("0.01234"));
        QCOMPARE(stop.cells[1].color, std::optional<QColor>(p.falling()));
        QVERIFY(stop.cells[1].bold);
        QCOMPARE(evidenceRow(book.rows, "Frozen target price (TP1)", 0).cells[1].color, std::optional<QColor>(p.rising()));
        QCOMPARE(cellTexts(evidenceRow(book.rows, "Distance to stop (%)", 1)), (QStringList{"—", "5.940%", "—"}));
        // #9's rates hold a null: not available, muted dashes.
        const MetricsTableRow &stopFirst9 = evidenceRow(book.rows, "Historical stop-first rate", 0);
        QCOMPARE(stopFirst9.cells[1].text, QStringLiteral("—"));
        QCOMPARE(stopFirst9.cells[1].color, std::optional<QColor>(p.muted()));
        const MetricsTableRow &stopFirst10 = evidenceRow(book.rows, "Historical stop-first rate", 1);
        QCOMPARE(cellTexts(stopFirst10), (QStringList{"—", "45.7%", "—"}));
        QVERIFY(stopFirst10.cells[1].bold);
        QCOMPARE(stopFirst10.cells[0].color, std::nullopt); // no entry: the table's plain dash
        QCOMPARE(stopFirst10.cells[2].color, std::optional<QColor>(p.muted())); // an entry without rates
        // Of the two rates only the stop-first one is bold, so the weight marks the risk figure
        // and not simply an available value.
        QCOMPARE(evidenceRow(book.rows, "Historical target-first rate", 1).cells[1].bold, false);
        QCOMPARE(cellTexts(evidenceRow(book.rows, "Historical analogue rates", 0)), (QStringList{"Unavailable", "Shadow only", "Unavailable"}));
        QCOMPARE(cellTexts(evidenceRow(book.rows, "Samples", 1)), (QStringList{"—", "80", "—"}));
    }

    // The same horizon gives the two books different figures and colours, which shows that the
    // values are looked up per book and not once per record.
    void bookFigures()
    {
        const QList<TradeRiskBook> got = books();
        const MetricsTableRow &bx = evidenceRow(got[1].rows, "Brier");
        QCOMPARE(cellTexts(bx), (QStringList{"—", "0.200", "—"}));
        QCOMPARE(bx.cells[1].color, std::optional<QColor>(p.rising()));
        QCOMPARE(evidenceRow(got[0].rows, "Brier").cells[1].color, std::optional<QColor>(p.falling()));
        // Zero counts are written out as zeros. Book a has no counts to show, and its whole cell
        // becomes one dash instead of three.
        QCOMPARE(evidenceRow(got[1].rows, "Observed stop / target / neither counts").cells[1].text, QStringLiteral("3 / 0 / 0"));
        QCOMPARE(evidenceRow(got[0].rows, "Observed stop / target / neither counts").cells[1].text, QStringLiteral("—"));
    }

    // Filters remove trades, mark the filtered horizons and never change the book figures.
    void filters()
    {
        ForecastViewState longOnly;
        // Trade #9 is the short one and must vanish along with its heading. The Brier score stays
        // at 0.200, as in bookFigures, because it describes the book and not the visible trades.
        longOnly.tradeDirection = QStringLiteral("LONG");
        const QList<TradeRiskBook> got = books(longOnly);
        QCOMPARE(headings(got[1]), (QStringList{"#10 · 1h · Long", "Rolling V2 · book level (14 days)"}));
        QCOMPARE(cellTexts(evidenceRow(got[1].rows, "Brier")), (QStringList{"—", "0.200", "—"}));
        ForecastViewState available;
        available.riskAvailability = QStringLiteral("available");
        const QList<TradeRiskBook> rated = books(available);
        // The 240-minute column is marked as excluded, while the 30-minute one has no record that
        // could be filtered and still reads "Unavailable". The reader can thus tell the two causes
        // apart.
        QCOMPARE(cellTexts(evidenceRow(rated[1].rows, "Historical analogue rates")), (QStringList{"Unavailable", "Shadow only", "Excluded by filters"}));
        ForecastViewState none;
        // No trade has this timeframe, so both books disappear entirely. Book-level figures are
        // not shown on their own once the filters leave a book without trades.
        none.tradeTimeframe = QStringLiteral("1d");
        QVERIFY(books(none).isEmpty());
    }
};

// Covers the paper books linked to the forecasts: which of them appear, in which role, and what
// their cells say. The columns are the 30 and 60-minute records.
class ShadowBaselineTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    EvidencePalette p;

    // The view index selects the sub-view: 0 for the forecast, 1 for trade risk and 2 for
    // validation. The default is 2, where the book filter has no effect.
    ShadowBaselineSection section(const ForecastEntries &shown, int view = 2, const QString &book = {}) const
    {
        return shadowBaselineSection("BTC", shown, p.context(*en, {30, 60}), view, book);
    }
    static QStringList keys(const ShadowBaselineSection &s)
    {
        QStringList out;
        for (const ShadowBaselineBook &b : s.books)
            out << b.key;
        return out;
    }

private Q_SLOTS:
    void booksAndRoles()
    {
        const ShadowBaselineSection s = section({{30, evidenceRecord("baseline_live")}, {60, evidenceRecord("baseline_pending")}});
        // By key alone "z:live" would come last. Its place at the front shows that the role
        // decides first: the live book, then the reference, then a book merely seen before.
        QCOMPARE(keys(s), (QStringList{"z:live", "a:ref", "m:old"}));
        QVERIFY(s.books[0].live);
        QVERIFY(s.books[0].title.endsWith(QStringLiteral(" · Live book")));
        QVERIFY(s.books[0].title.startsWith(QStringLiteral("Paper books · prospective forecast linkage · BTC · ")));
        QVERIFY(s.books[1].title.endsWith(QStringLiteral(" · System Baseline reference")));
        QVERIFY(s.books[2].title.endsWith(QStringLiteral(" · Previously observed book")));
        QVERIFY(s.liveNote.startsWith(QStringLiteral("Live book: ")));
        QVERIFY(s.liveNote.endsWith(QStringLiteral(" · Set by Administrator")));
        QVERIFY(!s.liveNoteWarning);
    }

    // Two records that hold the same single book but differ in what is known about the live one.
    // The role shown in the title and the note above the books must change with it.
    void liveBookCases_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("unverified") << QByteArray("baseline_unverified") << true << " · Previously observed book";
        QTest::newRow("absent") << QByteArray("baseline_absent") << false << "";
    }
    void liveBookCases()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, warning);
        QFETCH(QString, suffix);
        const ForecastEntries shown{{30, evidenceRecord(name.constData())}};
        const ShadowBaselineSection s = section(shown);
        QCOMPARE(keys(s), QStringList{"a:ref"});
        QCOMPARE(s.liveNoteWarning, warning);
        // Of these two cases, the one with a warning has a note and the other has none, so a
        // single comparison covers both directions.
        QCOMPARE(s.liveNote.isEmpty(), !warning);
        const QString prefix = QStringLiteral("Paper books · prospective forecast linkage · BTC · ");
        QVERIFY(s.books[0].title.startsWith(prefix));
        // Every text ends with an empty suffix, so endsWith would prove nothing in this case.
        // Instead the title is checked for the words of the role names.
        if (suffix.isEmpty())
            QVERIFY(!s.books[0].title.contains(QStringLiteral("reference")) && !s.books[0].title.contains(QStringLiteral("observed")));
        else
            QVERIFY(s.books[0].title.endsWith(suffix));
    }

    void bookFilterAndViews()
    {
        const ForecastEntries shown{{30, evidenceRecord("baseline_live")}};
        // In the trade-risk view the filter picks one book by its full key, and an unknown key in
        // the next check leaves none instead of falling back to all books.
        QCOMPARE(keys(section(shown, 1, "m:old")), QStringList{"m:old"});
        QVERIFY(section(shown, 1, "q:none").books.isEmpty());
        QCOMPARE(keys(section(shown, 2, "q:none")).size(), 3); // the filter belongs to the trade-risk sub-view
        // Counts labels of the first book that contain this text. The row repeats for several
        // groups of trades, so the count shows whether a view includes them: none in the forecast
        // view, six in the trade-risk view.
        const auto winRates = [](const ShadowBaselineSection &s) {
            return rowLabels(s.books[0].rows).filter(QStringLiteral("Paper win rate")).size();
        };
        QCOMPARE(winRates(section(shown, 0)), 0);
        QCOMPARE(winRates(section(shown, 1)), 6);
    }

    void rows()
    {
        const ShadowBaselineSection s = section({{30, evidenceRecord("baseline_live")}, {60, evidenceRecord("baseline_pending")}});
        // The index relies on the order checked in booksAndRoles: 0 is the live book, 1 the
        // reference and 2 the one observed earlier.
        const ShadowBaselineBook &ref = s.books[1];
        const MetricsTableRow &readiness = evidenceRow(ref.rows, "Forecast data readiness");
        QCOMPARE(readiness.cells[1].text, QStringLiteral("Incomplete evidence"));
        QCOMPARE(readiness.cells[1].color, std::optional<QColor>(p.caution()));
        const MetricsTableRow &live = evidenceRow(s.books[0].rows, "Forecast data readiness");
        QCOMPARE(live.cells[0].color, std::optional<QColor>(p.rising()));
        QCOMPARE(cellTexts(evidenceRow(ref.rows, "All book paper trades · Closed paper trades")), (QStringList{"4", "—"}));
        const MetricsTableRow &mean = evidenceRow(ref.rows, "All book paper trades · Mean stored paper R");
        QCOMPARE(mean.cells[0].text, QStringLiteral("-0.250"));
        QCOMPARE(mean.cells[0].color, std::optional<QColor>(p.falling()));
        QCOMPARE(evidenceRow(ref.rows, "Forecast-aligned · Mean stored paper R").cells[0].color, std::optional<QColor>(p.muted()));
        QCOMPARE(evidenceRow(ref.rows, "No verified pre-entry forecast").cells[0].text, QStringLiteral("2"));
        // The same writing of intervals as in intervalCells: the small upper bound keeps five
        // decimals, since 0.000 would hide that the first interval reaches above zero while the
        // second lies wholly below it.
        QCOMPARE(cellTexts(evidenceRow(ref.rows, "Aligned keep/skip vs matched baseline · 95% R interval")),
                 (QStringList{"-0.300 – 0.00040", "-0.300 – -0.100"}));
        QCOMPARE(evidenceRow(s.books[2].rows, "Aligned keep/skip vs matched baseline · 95% R interval").cells[0].text, QStringLiteral("—"));
        QCOMPARE(evidenceRow(ref.rows, "Evidence last calculated (UTC)").cells[0].text, QStringLiteral("2025-06-15 15:06:40 +00:00"));
    }

    // A record may hold plenty of other evidence and still no paper books. Both this and an empty
    // list must give an empty result and not a panel of dashes.
    void nothingToShow()
    {
        QVERIFY(section({{30, evidenceRecord("two_folds")}}).books.isEmpty());
        QVERIFY(section({}).books.isEmpty());
    }
};

// The grade of how far the evidence can be relied on. The three columns hold a full record, a
// plainer one with fewer figures and a withheld one, so most rows can be checked in all three
// states at once.
class ReliabilityPanelTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    EvidencePalette p;
    const ForecastEntries shown{{30, evidenceRecord("reliable")}, {60, evidenceRecord("reliable_plain")}, {240, evidenceRecord("reliable_withheld")}};

private Q_SLOTS:
    // One record with a grade is enough for the panel to exist. The second check uses a record
    // that has evidence but no grade.
    void presence()
    {
        QVERIFY(anyReliability(shown));
        QVERIFY(!anyReliability({{30, evidenceRecord("two_folds")}}));
    }

    void rowsPerView_data()
    {
        QTest::addColumn<bool>("validation");
        QTest::addColumn<int>("count");
        // The validation view adds seven rows to the 18 shown elsewhere. The numbers include
        // repeated labels, so adding or removing a row means updating them.
        QTest::newRow("forecast or trade risk") << false << 18;
        QTest::newRow("validation") << true << 25;
    }
    void rowsPerView()
    {
        QFETCH(bool, validation);
        QFETCH(int, count);
        const QStringList got = rowLabels(reliabilityRows(shown, p.context(*en, {30, 60, 240}), validation));
        QCOMPARE(got.size(), count);
        // Comparing with the flag tests both directions in one line: the row must be there in the
        // validation view and must be missing in the others.
        QCOMPARE(got.contains(QStringLiteral("Recent published outcomes · 30d")), validation);
        QCOMPARE(got.contains(QStringLiteral("Excluded: late or invalid publication")), validation);
        QCOMPARE(got.contains(QStringLiteral("Bullish · Observed / predicted targets")), validation);
        QVERIFY(got.contains(QStringLiteral("Price estimate basis")));
        // The basis row belongs to the data and not to the view: with the plainer record alone it
        // disappears, even in the validation view.
        QVERIFY(!rowLabels(reliabilityRows({{60, evidenceRecord("reliable_plain")}}, p.context(*en, {60}), true))
                     .contains(QStringLiteral("Price estimate basis")));
    }

    void cells()
    {
        const auto rows = reliabilityRows(shown, p.context(*en, {30, 60, 240}), true);
        const MetricsTableRow &grade = evidenceRow(rows, "Forecast data readiness");
        QCOMPARE(grade.cells[1].text, QStringLiteral("Evidence supports paper monitoring"));
        QVERIFY(grade.cells[1].bold);
        QCOMPARE(grade.cells[1].color, std::optional<QColor>(p.rising()));
        const MetricsTableRow &reasons = evidenceRow(rows, "Reliability checks not passed");
        // An unmet check names the measured and the required value, here 12 days against at least
        // 20. A record with nothing to list repeats its grade instead of leaving the cell empty.
        QCOMPARE(cellTexts(reasons), (QStringList{"Observed UTC days: 12 (Required: ≥ 20)\nInsufficient evidence",
                                              "Evidence supports paper monitoring", "—"}));
        // The colour belongs to the row and not to the text: the same sentence that is rising in
        // the grade row above is in the caution colour here.
        QCOMPARE(reasons.cells[1].color, std::optional<QColor>(p.caution()));
        QCOMPARE(evidenceRow(rows, "Price estimate basis").cells[0].text, QStringLiteral("No-change baseline (reference price)"));
        QCOMPARE(cellTexts(evidenceRow(rows, "Samples")), (QStringList{"150", "—", "—"}));
        // A pair of values keeps its shape when both are missing, as in the second cell. A
        // withheld record collapses to a single dash.
        QCOMPARE(cellTexts(evidenceRow(rows, "Recent published outcomes · 7d")), (QStringList{"50.0% / 12", "— / —", "—"}));
        QCOMPARE(evidenceRow(rows, "Recent published outcomes · 30d").cells[0].text, QStringLiteral("— / —"));
        QCOMPARE(evidenceRow(rows, "Bullish · Observed / predicted targets").cells[0].text, QStringLiteral("30 / 25"));
        QCOMPARE(evidenceRow(rows, "Bearish · Precision").cells[0].text, QStringLiteral("—"));
        // Each bound picks its own number of decimals: 0.00042 needs five, while 0.020 gets by
        // with three.
        QCOMPARE(evidenceRow(rows, "Brier improvement · paired 95% interval").cells[0].text, QStringLiteral("0.00042 – 0.020"));
        QCOMPARE(evidenceRow(rows, "Current probability band · observed frequency / samples").cells[0].text, QStringLiteral("61.0% / 45"));
    }
};

QV_TEST_CLASS(EvidenceProcessingTest)
QV_TEST_CLASS(TradeRiskRowsTest)
QV_TEST_CLASS(ShadowBaselineTest)
QV_TEST_CLASS(ReliabilityPanelTest)

namespace forecast_research_fixture {

// A complete server reply, not single records. The report tests read it through the normal reply
// reader, and the card test at the end gives the same reply to the whole card.
const json::Object &researchReply()
{
    static const json::Object reply = [] {
        QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/analytics/forecast_research.json"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing forecast research fixture");
        return json::decode(f.readAll()).as_object();
    }();
    return reply;
}

// Looks among the panels and skips notes and warnings, which are children of the same list. The
// pointer refers into the section, so the section must outlive it; nullptr means there is no such
// panel.
const ResearchElement *researchPanel(const ResearchSection &s, const QString &id)
{
    for (const ResearchElement &e : s.children) {
        if (e.kind == ResearchElement::Kind::Panel && e.id == id)
            return &e;
    }
    return nullptr;
}

} // namespace forecast_research_fixture

// Checks the report on past research runs, which is built per coin from the reply and kept apart
// from the live evidence. Panels are addressed by ids that begin with the coin's symbol.
class ResearchReportTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    EvidencePalette p;

    // Runs the full path from JSON to finished section on each call: read the reply, pick the
    // coin's research, then build the panels for three horizons.
    ResearchSection section(const char *symbol = "BTC") const
    {
        const QString name = QString::fromLatin1(symbol);
        return historicalResearchSection(name, readForecastReply(forecast_research_fixture::researchReply())->researchFor(name),
                                         p.context(*en, {60, 240, 1440}));
    }
    // Shortens the way from panel id to row. A missing panel gives the empty row without a
    // message, whereas a missing label inside a panel is reported by evidenceRow. The section
    // passed in must outlive the returned reference.
    const MetricsTableRow &row(const ResearchSection &s, const QString &id, const QString &label, int n = 0) const
    {
        const ResearchElement *e = forecast_research_fixture::researchPanel(s, id);
        static const MetricsTableRow none;
        return e ? evidenceRow(e->table.rows, label, n) : none;
    }

private Q_SLOTS:
    void presenceAndNotes()
    {
        // Three ways to have nothing to show: two coins for which the reply yields no report, and
        // a default-constructed research object. In all of them the section has no children, notes
        // included.
        QVERIFY(section("ETH").children.isEmpty());
        QVERIFY(section("SOL").children.isEmpty());
        QVERIFY(historicalResearchSection("BTC", ForecastResearch{}, p.context(*en, {60})).children.isEmpty());
        const ResearchSection s = section();
        QCOMPARE(s.title, QStringLiteral("Historical research — separate from live evidence"));
        QCOMPARE(s.subtitle, QStringLiteral("Last completed research run · Coverage audited at: 2025-06-15 15:06:40 +00:00"));
        QStringList ids;
        int warnings = 0;
        // Splits the children into panel ids and warnings. mid(4) cuts the "BTC:" prefix, turning
        // "BTC:research-timing" into "research-timing", and the comparison adds 1 for a warning
        // and 0 for other notes.
        for (const ResearchElement &e : s.children) {
            if (e.kind == ResearchElement::Kind::Panel)
                ids << e.id.mid(4);
            else
                warnings += e.kind == ResearchElement::Kind::Warning;
        }
        // The order is part of the check: timing, audit and capacity come before the comparison,
        // then the variants, and the cost replays last, sorted by book.
        QCOMPARE(ids, (QStringList{"research-timing", "history-audit", "training-capacity", "research-comparison", "research:candles",
                                   "research:matched_candles", "research:candles_htf", "research-cost-options", "research-cost:a:y",
                                   "research-cost:b:x"}));
        // The research warning, the overdue audit (the text "true" adds none), the replay and the cap.
        QCOMPARE(warnings, 4);
    }

    void coverageAndCapacity()
    {
        const ResearchSection s = section();
        const MetricsTableRow &status = row(s, "BTC:history-audit", "Evidence processing");
        // Four cells appear although the context names three horizons, so the columns of this
        // panel are not the horizons. An index here must not be read as one.
        QCOMPARE(cellTexts(status), (QStringList{"Complete requested window", "Unavailable", "Internal candle gaps", "Unavailable"}));
        QCOMPARE(status.cells[0].color, std::optional<QColor>(p.muted()));
        QCOMPARE(status.cells[1].color, std::optional<QColor>(p.caution()));
        // Each side of the slash is filled on its own, so the expected count remains visible even
        // when the valid count is missing.
        QCOMPARE(row(s, "BTC:history-audit", "Valid / expected candles").cells[0].text, QStringLiteral("— / 105120"));
        QCOMPARE(row(s, "BTC:history-audit", "Missing candles: leading / internal / trailing").cells[0].text, QStringLiteral("0 / 3 / 1"));
        QCOMPARE(row(s, "BTC:history-audit", "Requested-window coverage").cells[0].text, QStringLiteral("99.5%"));
        const MetricsTableRow &capacity = row(s, "BTC:training-capacity", "Evidence processing");
        QCOMPARE(cellTexts(capacity), (QStringList{"Sample capacity available", "More valid history needed", "More valid history needed"}));
        // The candidates of each fold stand before the dot and the requirement after it. With 120
        // and 130 against at least 100 both folds reach it, which agrees with "Sample capacity
        // available" in the first cell above.
        QCOMPARE(cellTexts(row(s, "BTC:training-capacity", "Candidate fold targets / required per fold (upper bound)")),
                 (QStringList{"120 / 130 · ≥ 100", "— · ≥ —", "— · ≥ —"}));
    }

    void comparisonAndVariants()
    {
        const ResearchSection s = section();
        const QString cmp = QStringLiteral("BTC:research-comparison");
        QCOMPARE(cellTexts(row(s, cmp, "Evidence processing")),
                 (QStringList{"Measured HTF improvement — research only", "Quality checks not passed", "Insufficient evidence"}));
        QCOMPARE(row(s, cmp, "Evidence processing").cells[0].color, std::optional<QColor>(p.rising()));
        QCOMPARE(cellTexts(row(s, cmp, "Chronological replay folds")), (QStringList{"3", "0", "0"}));
        // A change in the Brier score is good when negative, since the score is an error. This
        // interval lies wholly below zero and belongs to the column that reports a measured
        // improvement.
        QCOMPARE(cellTexts(row(s, cmp, "Brier change · day-block 95% interval")), (QStringList{"-0.020 – -0.001", "—", "—"}));
        const MetricsTableRow &passed = row(s, "BTC:research:candles", "Research checks not passed");
        // Passing all checks is stated in words and muted. The dash of the next variant is in the
        // caution colour, so an empty list of failures cannot be mistaken for a pass.
        QCOMPARE(passed.cells[0].text, QStringLiteral("All research checks passed — not trading approval"));
        QCOMPARE(passed.cells[0].color, std::optional<QColor>(p.muted()));
        const MetricsTableRow &few = row(s, "BTC:research:matched_candles", "Research checks not passed");
        QCOMPARE(few.cells[0].text, QStringLiteral("—"));
        QCOMPARE(few.cells[0].color, std::optional<QColor>(p.caution()));
        // The leading number tells which fold the cause belongs to, so causes from different folds
        // remain distinguishable.
        QCOMPARE(row(s, "BTC:research:matched_candles", "Fold evaluation limitation").cells[0].text, QStringLiteral("2: Invalid fold inputs"));
        // The value 0.0004 is below the required 0.001 and keeps five decimals; written as 0.000
        // it would look as if there were no advantage at all.
        QCOMPARE(row(s, "BTC:research:candles_htf", "Research checks not passed").cells[0].text,
                 QStringLiteral("Brier advantage · 99% lower bound: 0.00040 (Required: ≥ 0.001)"));
        QVERIFY(rowLabels(forecast_research_fixture::researchPanel(s, "BTC:research:candles")->table.rows).contains(QStringLiteral("Brier · Baseline")));
    }

    void costReplay()
    {
        const ResearchSection s = section();
        const QString a = QStringLiteral("BTC:research-cost:a:y");
        const QString b = QStringLiteral("BTC:research-cost:b:x");
        QCOMPARE(row(s, a, "Samples").cells[0].text, QStringLiteral("40.000"));
        // The share in brackets is taken of the samples above: 12 of 40 is 30.0%.
        QCOMPARE(row(s, a, "Historical stop-first rate").cells[0].text, QStringLiteral("12 (30.0%)"));
        QCOMPARE(row(s, a, "Simulated net R after assumed costs").cells[0].text, QStringLiteral("2.250"));
        QCOMPARE(row(s, a, "Excluded: missing price-path candles").cells[0].text, QStringLiteral("2"));
        QCOMPARE(row(s, a, "Excluded: scenario window not yet mature").cells[0].text, QStringLiteral("0"));
        QCOMPARE(row(s, b, "Simulated gross R (including window-close marks)").cells[0].text, QStringLiteral("—"));
        QCOMPARE(row(s, b, "Simulated net R after assumed costs").cells[0].text, QStringLiteral("—"));
        // A zero is still a result and is printed, in contrast to the dashes of the two R rows
        // above, where the replay has no figure to offer.
        QCOMPARE(row(s, b, "Historical stop-first rate").cells[0].text, QStringLiteral("0.000"));
        QCOMPARE(row(s, b, "Excluded: invalid entry / stop / target levels").cells[0].text, QStringLiteral("0"));
        QCOMPARE(row(s, "BTC:research-cost-options", "Assumed adverse funding per 8h (bps)").cells[0].text, QStringLiteral("—"));
    }
};

QV_TEST_CLASS(ResearchReportTest)

namespace forecast_evidence_card {

// One record holding every kind of evidence, per horizon.
json::Object mergedRecord(std::initializer_list<const char *> names)
{
    // Copies the fields of the named records into one object. When two records share a field, the
    // later name wins, so the order of the list matters. The fixture itself is not touched.
    json::Object out;
    for (const char *name : names) {
        for (const auto &kv : *evidenceRecord(name)->fields)
            out[kv.key()] = kv.value();
    }
    return out;
}

// Shows a card in a real window, so that heights and clicks come from an actual layout. The window
// is the owner: adding the card to its layout makes it a child, and the raw pointers are valid as
// long as the window lives.
struct EvidenceWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ForecastDetailsCard *card;
    QVBoxLayout *column;
    EvidenceWindow(ForecastCardInput input, int width)
        : card(new ForecastDetailsCard(QStringLiteral("BTC"), std::move(input))), column(new QVBoxLayout(window.get()))
    {
        // By default the layout would force its own minimum size on the window. Without that
        // constraint the window takes exactly the width under test, even a narrow 420.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        column->addWidget(card);
        window->resize(width, 480);
        window->show();
        // Waits until the window is really on screen before measuring. The height of 480 set above
        // is provisional and is replaced by fit().
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the card window was not shown");
        fit(width);
    }
    // Resizes the window to the height its content needs at this width. A resize can itself change
    // what is needed, so it repeats until the size holds, and the limit of six rounds keeps a
    // height that never settles from looping forever. Call it again after opening a section.
    void fit(int width)
    {
        for (int round = 0; round < 6; ++round) {
            column->activate();
            const int height = column->totalHeightForWidth(width);
            if (window->size() == QSize(width, height))
                return;
            window->resize(width, height);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace forecast_evidence_card

// Runs the complete card with all kinds of evidence at once, in each sub-view, and checks what the
// row tests above cannot: that the sections open, the panels exist and no table is cut off.
class ForecastEvidenceCardTest : public QObject {
    Q_OBJECT
    json::Object m_first = forecast_evidence_card::mergedRecord({"risk_60", "baseline_live", "reliable", "two_folds"});
    json::Object m_second = forecast_evidence_card::mergedRecord({"risk_240", "baseline_pending", "reliable_plain", "three_folds"});
    // The records are declared after the JSON objects they are read from, because members are
    // initialised in that order. The horizons are given explicitly, so fields taken from 30-minute
    // records count as 60 minutes here.
    ForecastRecord m_firstRecord = readForecastRecord(m_first, 60);
    ForecastRecord m_secondRecord = readForecastRecord(m_second, 240);

private Q_SLOTS:
    void subViews_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("panels");
        const QStringList baselines{"forecast-baseline:BTC:z:live", "forecast-baseline:BTC:a:ref", "forecast-baseline:BTC:m:old"};
        const char *names[] = {"forecast", "trade_risk", "validation"};
        for (int view = 0; view < 3; ++view) {
            // All three views share the paper books and the reliability panel. The trade-risk view
            // adds its books, and the validation view adds the evidence tables and the expander of
            // the research report.
            QStringList sections = baselines;
            QStringList panels{"forecast-panel:BTC:reliability", "forecast-panel:BTC:baseline:z:live"};
            if (view == 1)
                panels << "forecast-panel:BTC:book:a:y" << "forecast-panel:BTC:book:b:x";
            if (view == 2) {
                sections << "BTC:research-expand";
                panels << "forecast-panel:BTC:held-out" << "forecast-panel:BTC:fold:2" << "forecast-panel:BTC:current"
                       << "forecast-panel:BTC:rolling" << "forecast-panel:BTC:research-cost:a:y";
            }
            // The row name also becomes the name of the screenshot, so it has to be unique for
            // each combination of view and theme.
            for (const char *theme : {"light", "dark"})
                QTest::newRow(qPrintable(QStringLiteral("forecast_evidence_%1_%2").arg(QLatin1String(names[view]), QLatin1String(theme))))
                    << view << 1280 << QString::fromLatin1(theme) << QStringLiteral("en") << sections << panels;
        }
        // A narrow window, where texts wrap over more lines and the tables grow taller. No section
        // is opened, so this row is mainly about the height check at the end.
        QTest::newRow("forecast_trade_risk_420") << 1 << 420 << QStringLiteral("light") << QStringLiteral("en") << QStringList{}
                                                 << QStringList{"forecast-panel:BTC:book:a:y"};
        QTest::newRow("forecast_research_zh_Hant") << 2 << 1280 << QStringLiteral("light") << QStringLiteral("zh_Hant")
                                                   << QStringList{"BTC:research-expand"}
                                                   << QStringList{"forecast-panel:BTC:research-timing"};
    }
    // Every collapsible section opens by its key, its state goes to the view, and nothing is cut.
    void subViews()
    {
        QFETCH(int, view);
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, panels);
        // Theme and language are set before the card is built, so its texts, colours and heights
        // are right from the start.
        settings::applyAppThemes();
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        // Plays the part of the view that remembers which sections are open. It is declared before
        // the window, so it is destroyed after the card, whose callbacks refer to it.
        QHash<QString, bool> open;
        ForecastCardInput input;
        input.shown = {{60, &m_firstRecord}, {240, &m_secondRecord}};
        input.all = input.shown;
        input.allOrder = {60, 240};
        input.horizons = {60, 240, 1440};
        input.viewIndex = view;
        input.fullMode = true;
        input.detailsOpen = true; // the forecast sub-view keeps its evidence in the expander
        input.reply = readForecastReply(forecast_research_fixture::researchReply());
        // A key that has never been toggled counts as closed. Each section therefore starts shut,
        // which the loop below checks before it clicks.
        input.sectionOpen = [&open](const QString &key) { return open.value(key, false); };
        input.onSectionToggled = [&open](const QString &key, bool now) { open.insert(key, now); };
        forecast_evidence_card::EvidenceWindow shown(std::move(input), width);
        for (const QString &key : sections) {
            auto *tile = qobject_cast<ForecastExpansionTile *>(findForecastElement(shown.card, key));
            QVERIFY2(tile, qPrintable(key));
            QVERIFY(!tile->isOpen());
            const qsizetype before = open.size();
            QTest::mouseClick(tile->header(), Qt::LeftButton);
            QVERIFY(tile->isOpen());
            // The number of remembered keys grows by one with each click. Had a section reported a
            // key that was already stored, the count would have stayed the same.
            QCOMPARE(open.size(), before + 1); // the view is told under the section's key
        }
        // The panels are looked up after the sections have been opened, so those that stand inside
        // a section can be found as well.
        for (const QString &key : panels)
            QVERIFY2(findForecastElement(shown.card, key), qPrintable(key));
        // The opened sections have made the card taller, so the window is fitted again before
        // anything is measured. The short wait lets pending layout and paint events finish before
        // the picture is taken.
        shown.fit(width);
        QTest::qWait(20);
        testsupport::saveScreenshot(shown.window.get(), QString::fromLatin1(QTest::currentDataTag()));
        // Compares the real height of each visible table with the height its own layout needs at
        // the same width. Any difference means cut rows or empty space. Hidden tables are skipped,
        // as their size need not be up to date.
        for (ForecastMetricsTable *t : shown.card->findChildren<ForecastMetricsTable *>()) {
            if (t->isVisibleTo(shown.window.get()))
                QCOMPARE(t->height(), t->layoutAt(t->width()).height);
        }
        // The catalogue is shared by the whole program, so the Chinese row has to put English back
        // for the tests that run afterwards.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

// The test classes are declared in this source file and not in a header, so the generated moc code
// is included at the very end, where all of them are complete.
QV_TEST_CLASS(ForecastEvidenceCardTest)
#include "forecast_evidence_test.moc"
