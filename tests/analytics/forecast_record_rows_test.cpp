// The record rows of a coin's evidence over a small fixture: readiness (published, withheld,
// filtered out, missing; the model quality and research checks rows), the price estimates with
// the signed change against the reference, the data timing labels in English and Chinese and the
// data-quality rows, the closed higher-timeframe context, the failing research checks in words,
// and the record tests behind the card's optional panels.
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"

#include "l10n/catalogue.h"
#include "metrics_table_texts.h"
#include "settings/market_colors.h"
#include "support/test_registry.h"
#include "ui/theme.h"

#include <QFile>
#include <QTest>

using namespace analytics;
using forecasttest::cellTexts;

namespace {

// Parsed once on first use and kept for the whole run, so the returned reference stays valid. Each
// top-level key is a record name that fixtureRecord() looks up. If the file can't be opened,
// qFatal ends the run rather than letting the tests compare against nothing.
const json::Object &recordRowsFixture()
{
    static const json::Object all = [] {
        QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/analytics/forecast_record_rows.json"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing forecast record rows fixture");
        // The lambda's deduced return type is a value, not a reference, so the object outlives the
        // temporary that json::decode returns.
        return json::decode(f.readAll()).as_object();
    }();
    return all;
}

// The fixture's records as the reply reader reads them, at their own horizons.
const ForecastRecord *fixtureRecord(const char *name)
{
    // Filled once and never changed afterwards, so pointers into it stay stable. The entries below
    // hold such pointers, and higherTimeframeContext() compares addresses inside these records.
    static const QHash<QString, ForecastRecord> read = [] {
        QHash<QString, ForecastRecord> out;
        for (const auto &kv : recordRowsFixture()) {
            const json::Object &fields = kv.value().as_object();
            // The key is converted with its explicit size, so it need not be null-terminated. A
            // record that yields no horizon of its own is read as a 60-minute one.
            out.insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())),
                       readForecastRecord(fields, recordHorizonMinutes(fields).value_or(60)));
        }
        return out;
    }();
    // The name must exist in the fixture: find() gives the end iterator for an unknown name, and
    // reading its value is undefined.
    return &read.find(QString::fromLatin1(name)).value();
}

// Keeps the row order, so comparing the result checks which rows exist and also the positions that
// the index-based checks rely on.
QStringList labels(const QList<MetricsTableRow> &rows)
{
    QStringList out;
    for (const MetricsTableRow &r : rows)
        out << r.label;
    return out;
}

// The checks as a record reads them from its `validation.quality_checks`.
ForecastQualityChecks checks(const char *list)
{
    // Held in a named local because the reader takes a pointer to the decoded value, which must
    // stay alive during the call.
    const json::Value decoded = json::decode(QByteArray(list));
    return readForecastQualityChecks(&decoded);
}

} // namespace

// Qt Test runs a slot named like a test plus `_data` before that test, and then runs the test once
// for each row it added; prices() and qualityChecks() work this way. Q_OBJECT sits in a source
// file here, so the generated .moc has to be included at the end.
class ForecastRecordRowsTest : public QObject {
    Q_OBJECT
    l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh_Hant");
    // Expected colours are derived from this same scheme, so the tests check which role a cell
    // takes rather than fixed RGB values.
    ui::ColorScheme colors = ui::basicScheme(ui::Brightness::Light);
    settings::MarketColorScheme scheme{settings::RisingColor::Green};

    // The horizons become the columns in the order given, so cell i belongs to horizons[i]. Zone
    // and zone label are fixed to UTC, which keeps the expected times the same on every machine.
    ForecastCardContext context(const l10n::AppLocalizations &t, QList<int> horizons = {30, 60, 240}) const
    {
        return ForecastCardContext{t, scheme, colors, QTimeZone::utc(), QStringLiteral("UTC"), true, std::move(horizons)};
    }
    QColor caution() const { return cautionColor(colors); }
    QColor muted() const { return mutedTextColor(colors); }

private Q_SLOTS:
    // 30 withheld, 60 published, 240 filtered out, 1440 not in the reply.
    void readiness()
    {
        // The difference between the two entry lists decides the text for an unshown column: 240
        // is in `all` but not in `shown`, so it reads as filtered out, while 1440 is in neither
        // and reads as having no data.
        const ForecastCardContext c = context(*en, {30, 60, 240, 1440});
        const ForecastEntries shown{{30, fixtureRecord("stale")}, {60, fixtureRecord("published")}};
        const ForecastEntries all{{30, fixtureRecord("stale")}, {60, fixtureRecord("published")}, {240, fixtureRecord("flat")}};
        const QList<MetricsTableRow> rows = readinessRows(shown, all, c);
        QCOMPARE(labels(rows), (QStringList{"Forecast data readiness", "Model research quality (not trading approval)",
                                            "Research checks not passed"}));
        QCOMPARE(cellTexts(rows[0]), (QStringList{"Stale data — forecast withheld", "Shadow only", "Excluded by filters",
                                              "No data for this horizon"}));
        // Only the published column is muted; withheld, filtered and missing ones all take the
        // caution colour.
        const std::optional<QColor> colours[] = {caution(), muted(), caution(), caution()};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rows[0].cells[i].color, colours[i]);
        // The semantic label joins row label and cell text, so the cell makes sense when read
        // without its row heading.
        QCOMPARE(rows[0].cells[0].semanticLabel, QStringLiteral("Forecast data readiness: Stale data — forecast withheld"));
        // Quality is given for the published record alone; the withheld, filtered and missing
        // columns get dashes.
        QCOMPARE(cellTexts(rows[1]), (QStringList{"—", "Promising research evidence", "—", "—"}));
        QCOMPARE(rows[1].cells[1].color, std::optional<QColor>(colors.primary));
        QCOMPARE(cellTexts(rows[2]), (QStringList{"—", "Held-out calibration error: 0.182 (Required: ≤ 0.150)", "—", "—"}));
        QCOMPARE(rows[2].cells[1].color, std::optional<QColor>(caution()));

        // Nothing published: no quality row, the checks row still there (all dashes).
        const ForecastEntries withheld{{30, fixtureRecord("stale")}};
        // Passing the same list twice means that nothing counts as filtered out. The context still
        // has four horizons, so each row keeps four cells.
        const QList<MetricsTableRow> only = readinessRows(withheld, withheld, c);
        QCOMPARE(labels(only), (QStringList{"Forecast data readiness", "Research checks not passed"}));
        QCOMPARE(cellTexts(only[1]), (QStringList{"—", "—", "—", "—"}));
        QCOMPARE(only[1].cells[0].semanticLabel, QStringLiteral("Research checks not passed: —"));
        // No check lists at all: the readiness row alone (with the quality row for a published one).
        const ForecastEntries flat{{60, fixtureRecord("flat")}};
        // The two rows are readiness and quality, so this record counts as published even though
        // it brings no checks row.
        QCOMPARE(labels(readinessRows(flat, flat, c)).size(), 2);
        // An empty list reads "—".
        const ForecastEntries falling{{60, fixtureRecord("falling")}};
        // Row 2 is the checks row and cell 1 is the 60 column, where the record was entered.
        QCOMPARE(cellTexts(readinessRows(falling, falling, c)[2])[1], QStringLiteral("—"));
    }

    void prices_data()
    {
        // `name` is a fixture key. `colour` is a word that prices() turns into a colour, with the
        // empty string standing for no colour set.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("colour");
        // The reference is 100.000, so a change of 1.500% corresponds to a median of 101.5. A rise
        // carries no plus sign, whereas a fall keeps its minus.
        QTest::newRow("rising") << QByteArray("published") << "1.500%" << "rising";
        QTest::newRow("falling") << QByteArray("falling") << "-2.000%" << "falling";
        QTest::newRow("flat") << QByteArray("flat") << "0.000%" << "muted";
        // A percentage change can't be worked out against a zero reference, so the cell is a dash
        // with no colour, unlike a true zero change, which is muted.
        QTest::newRow("reference 0") << QByteArray("no_reference") << "—" << "";
    }
    void prices()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, change);
        QFETCH(QString, colour);
        const ForecastCardContext c = context(*en, {60});
        const QList<MetricsTableRow> rows = priceEstimateRows({{60, fixtureRecord(name.constData())}}, c);
        QCOMPARE(labels(rows), (QStringList{"Reference price (source close)", "Nominal 80% price range", "Median price estimate",
                                            "Meaningful move threshold", "Median change from reference (%)"}));
        // Row 4 is the change row, as the label comparison just above establishes.
        QCOMPARE(rows[4].cells[0].text, change);
        const std::optional<QColor> expected = colour == u"rising"    ? std::optional<QColor>(forecastRisingColor(scheme, colors))
                                               : colour == u"falling" ? std::optional<QColor>(forecastFallingColor(scheme, colors))
                                               : colour == u"muted"   ? std::optional<QColor>(muted())
                                                                      : std::nullopt;
        QCOMPARE(rows[4].cells[0].color, expected);
        // The exact texts belong to this one record; the other data rows check only labels, change
        // and colour.
        if (name == "published") {
            QCOMPARE(rows[0].cells.size(), 1);
            QCOMPARE(rows[0].cells[0].text, QStringLiteral("100.000"));
            QVERIFY(rows[0].cells[0].bold);
            QCOMPARE(rows[1].cells[0].text, QStringLiteral("98.500 – 103.250 (×1.25)"));
            QVERIFY(!rows[1].cells[0].bold);
            QCOMPARE(rows[2].cells[0].color, std::optional<QColor>(colors.primary));
            QCOMPARE(rows[3].cells[0].text, QStringLiteral("0.150%"));
        }
        // A withheld record shows dashes in every price row.
        for (const MetricsTableRow &r : priceEstimateRows({{60, fixtureRecord("stale")}}, c))
            QCOMPARE(r.cells[0].text, QStringLiteral("—"));
    }

    // The first two timing labels use ASCII brackets in every language, the next two the
    // catalogue's own; the data-quality rows only when some record has data_quality.
    void timing()
    {
        // The record under 30 has no data quality and the one under 60 has, so the last three rows
        // appear with a dash in the first column. The entry's key picks the column here, and the
        // same record is entered under 60 further down.
        const ForecastEntries both{{30, fixtureRecord("flat")}, {60, fixtureRecord("published")}};
        const QList<MetricsTableRow> rows = dataTimingRows(both, context(*en, {30, 60}));
        QCOMPARE(labels(rows), (QStringList{"Snapshot last updated (UTC)", "Model trained at (UTC)", "Source candle close (UTC)",
                                            "Forecast target time (UTC)", "Closed candles", "Source age (seconds)",
                                            "Max feature z-score"}));
        QCOMPARE(cellTexts(rows[0]), (QStringList{"—", "2025-06-01 12:01:00 +00:00"}));
        QCOMPARE(rows[3].cells[1].color, std::optional<QColor>(colors.primary));
        QCOMPARE(cellTexts(rows[4]), (QStringList{"—", "1500"}));
        QCOMPARE(cellTexts(rows[5]), (QStringList{"—", "12.500"}));
        QCOMPARE(cellTexts(rows[6]), (QStringList{"—", "3.250"}));
        // The z-score turns to caution because of the record's warning, not its size alone; the
        // contrasting case closes this test.
        QCOMPARE(rows[6].cells[1].color, std::optional<QColor>(caution()));
        const QList<MetricsTableRow> chinese = dataTimingRows({{60, fixtureRecord("flat")}}, context(*zh, {60}));
        // With no data quality in the single record, the last three of the seven rows are dropped.
        QCOMPARE(chinese.size(), 4);
        QCOMPARE(chinese[0].label, zh->forecastSnapshotWords() + QStringLiteral(" (UTC)"));
        QCOMPARE(chinese[1].label, zh->forecastModelTrainedWords() + QStringLiteral(" (UTC)"));
        QVERIFY(chinese[2].label.endsWith(QStringLiteral("（UTC）")));
        QVERIFY(chinese[3].label.endsWith(QStringLiteral("（UTC）")));
        // A warning that is not exactly true leaves the z-score in the row's colour.
        const QList<MetricsTableRow> notTrue = dataTimingRows({{60, fixtureRecord("falling")}, {30, fixtureRecord("published")}}, context(*en, {60}));
        // recordTests() shows that this record alone has no data quality. The published record is
        // entered under 30, which has no column here, so that the quality rows exist and index 6
        // is valid.
        QCOMPARE(notTrue[6].cells[0].text, QStringLiteral("1.000"));
        QCOMPARE(notTrue[6].cells[0].color, std::nullopt);
    }

    // Most predicates are tried on a list that satisfies them and on one that doesn't, so a
    // function returning a constant would fail.
    void recordTests()
    {
        const ForecastEntries both{{60, fixtureRecord("published")}, {240, fixtureRecord("falling")}};
        QVERIFY(anyPublished(both));
        QVERIFY(!anyPublished({{30, fixtureRecord("stale")}}));
        QVERIFY(anyPublishedDriftWarning(both));
        QVERIFY(!anyPublishedDriftWarning({{240, fixtureRecord("falling")}}));
        QVERIFY(anyDataQuality(both));
        QVERIFY(!anyDataQuality({{240, fixtureRecord("falling")}}));
        // Only the listed horizons count: the 60 record supplies the 2 folds, and asking for 240
        // alone gives 0.
        QCOMPARE(maxWalkForwardFolds(both, {60, 240}), 2);
        QCOMPARE(maxWalkForwardFolds(both, {240}), 0);
        QVERIFY(!anyForwardPolicy(both));
        QVERIFY(!anyPreRefitScope(both));
    }

    // The first non-empty context in the order of the reply; READY and withheld timeframes;
    // the change coloured by direction; prices with four significant digits below 1.
    void higherTimeframeContext()
    {
        const ForecastEntries all{{60, fixtureRecord("published")}, {240, fixtureRecord("falling")}, {30, fixtureRecord("flat")}};
        // Follows the horizon list, not the order of the entries: 60 has no context and is
        // skipped, so 240 wins. With {30, 240} the answer moves to 30. Comparing addresses also
        // proves that the record's own field is returned, not a copy.
        QCOMPARE(firstHigherTimeframeContext(all, {60, 240, 30}), &fixtureRecord("falling")->sections->higherContext);
        QCOMPARE(firstHigherTimeframeContext(all, {30, 240}), &fixtureRecord("flat")->sections->higherContext);
        // When no listed record has a context the result is null, so callers must test it before
        // use.
        QVERIFY(!firstHigherTimeframeContext({{60, fixtureRecord("published")}, {30, fixtureRecord("stale")}}, {60, 30}));

        const ForecastCardContext c = context(*en);
        // The columns here are the context's timeframes, not the forecast horizons in `c`.
        const QList<MetricsTableRow> rows = higherTimeframeContextRows(fixtureRecord("falling")->sections->higherContext, c);
        QCOMPARE(labels(rows), (QStringList{"Forecast data readiness", "Price", "Closed candle change (%)", "Source candle close (UTC)",
                                            "Requested history (days)", "Recent closed candles (up to 21)", "History collection"}));
        QCOMPARE(cellTexts(rows[0]), (QStringList{"Closed observation available", "Insufficient contiguous candle history",
                                              "Closed observation available"}));
        QCOMPARE(rows[0].cells[1].color, std::optional<QColor>(caution()));
        // 0.5 is below 1 and gets four significant digits, 0.5000, while 2.5 gets three decimals.
        // The withheld timeframe in the middle shows no price.
        QCOMPARE(cellTexts(rows[1]), (QStringList{"0.5000", "—", "2.500"}));
        QCOMPARE(cellTexts(rows[2]), (QStringList{"2.250", "—", "0.500"}));
        QCOMPARE(rows[2].cells[0].color, std::optional<QColor>(caution())); // MIXED
        QCOMPARE(rows[2].cells[1].color, std::nullopt);
        QCOMPARE(rows[2].cells[2].color, std::optional<QColor>(muted())); // no direction
        // A withheld timeframe loses only its price and change; its candle close, requested days
        // and candle count (365 and 4) are still shown, which helps explain the short history.
        QCOMPARE(cellTexts(rows[3]), (QStringList{"2025-06-01 00:00:00 +00:00", "2025-06-01 00:00:00 +00:00", "—"}));
        QCOMPARE(cellTexts(rows[4]), (QStringList{"730", "365", "—"}));
        QCOMPARE(cellTexts(rows[5]), (QStringList{"21", "4", "—"}));
        QCOMPARE(cellTexts(rows[6]), (QStringList{"History collection caught up", "Backfilling history", "Collection pending"}));
        // A timeframe missing from the context: the absent-status text, dashes, "Collection pending".
        const QList<MetricsTableRow> sparse = higherTimeframeContextRows(fixtureRecord("flat")->sections->higherContext, c);
        // The column of an absent timeframe is kept, so cells stay aligned across the rows.
        QCOMPARE(cellTexts(sparse[0])[1], QStringLiteral("Insufficient contiguous candle history"));
        QCOMPARE(cellTexts(sparse[1]), (QStringList{"9.000", "—", "—"}));
        QCOMPARE(cellTexts(sparse[6])[2], QStringLiteral("Collection pending"));
        // The note's switch: any record of the symbol, whatever the filters.
        QVERIFY(anyAsOfContextInputs(all));
        QVERIFY(!anyAsOfContextInputs({{240, fixtureRecord("falling")}}));
        QVERIFY(zh->forecastSourceCloseRow(QStringLiteral("UTC")).endsWith(QStringLiteral("（UTC）")));
    }

    // `list` is raw JSON, parsed by checks() in the test body. `replay` selects the wording of the
    // calibration label, as the first two rows show with identical input.
    void qualityChecks_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("replay");
        QTest::addColumn<QString>("text");
        QTest::newRow("maximum") << QByteArray(R"([{"code":"CALIBRATION_ERROR","status":"FAIL","actual":0.182,"maximum":0.15}])")
                                 << false << "Held-out calibration error: 0.182 (Required: ≤ 0.150)";
        QTest::newRow("replay label") << QByteArray(R"([{"code":"CALIBRATION_ERROR","status":"FAIL","actual":0.182,"maximum":0.15}])")
                                      << true << "Calibration error (class-average): 0.182 (Required: ≤ 0.150)";
        // A sample count is cut to a whole number, so 12.9 reads 12 and not 13. `strict` turns ≥
        // into >.
        QTest::newRow("strict minimum") << QByteArray(R"([{"code":"HELDOUT_SAMPLES","status":"FAIL","actual":12.9,"minimum":40,"strict":true}])")
                                        << false << "Held-out samples: 12 (Required: > 40)";
        // Only a real boolean makes the bound strict; the string "true" leaves ≥. The entry has no
        // status either and is still listed, so a missing status doesn't count as a pass.
        QTest::newRow("strict not a boolean")
            << QByteArray(R"([{"code":"HELDOUT_SAMPLES","actual":12,"minimum":40,"strict":"true"}])") << false
            << "Held-out samples: 12 (Required: ≥ 40)";
        // Three decimals would show 0.0004 as 0.000, so small non-zero values get two significant
        // digits instead. An exact zero stays 0.000.
        QTest::newRow("small values") << QByteArray(R"([{"code":"HELDOUT_BRIER_INTERVAL","status":"FAIL","actual":0.0004,"minimum":0}])")
                                      << false << "Brier advantage · 99% lower bound: 0.00040 (Required: ≥ 0.000)";
        // 0.00012345 is shortened to 0.00012. When both bounds are present they are joined with a
        // comma, minimum first.
        QTest::newRow("two digits") << QByteArray(R"([{"code":"HELDOUT_MAE_INTERVAL","status":"FAIL","actual":0.00012345,"minimum":0.002,"maximum":1}])")
                                    << false << "Price-error advantage · 99% lower bound: 0.00012 (Required: ≥ 0.002, ≤ 1.000)";
        // Checks are joined by line breaks in list order. The fold number follows the label, and
        // coverage is shown as a percentage, 0.7 becoming 70.0%. An unknown code is still listed,
        // under a generic label, with a dash for its non-numeric value.
        QTest::newRow("fold and percent")
            << QByteArray(R"([{"code":"FOLD_SAMPLES","status":"FAIL","actual":30,"minimum":50,"fold":2},{"code":"INTERVAL_COVERAGE","status":"FAIL","actual":0.7,"minimum":0.75},{"code":"NEW_CHECK","actual":"x"}])")
            << false << "Fold samples 2: 30 (Required: ≥ 50)\nHeld-out interval coverage: 70.0% (Required: ≥ 75.0%)\nUnavailable: — (Required: )";
        // Needs at least one readable check: a list where everything passed gets this sentence,
        // while a list with nothing in it gets a dash, so absent evidence never reads as a pass.
        QTest::newRow("all passed") << QByteArray(R"([{"code":"HELDOUT_SAMPLES","status":"PASS","actual":400}])") << false
                                    << "All research checks passed — not trading approval";
        QTest::newRow("empty") << QByteArray("[]") << false << "—";
        // Entries that aren't objects are ignored, which leaves the same result as an empty list.
        QTest::newRow("no objects") << QByteArray("[1, \"x\"]") << false << "—";
        QTest::newRow("not a list") << QByteArray("{}") << false << "—";
    }
    void qualityChecks()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, replay);
        QFETCH(QString, text);
        QCOMPARE(qualityCheckSummary(checks(list.constData()), *en, replay), text);
    }
};

QV_TEST_CLASS(ForecastRecordRowsTest)
#include "forecast_record_rows_test.moc"
