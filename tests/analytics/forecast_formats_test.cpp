// The forecast vocabulary: code tables, number, price and time formats, the dominant direction
// and the published-estimate test.
#include "analytics/forecasts/forecast_formats.h"

#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "support/test_registry.h"
#include "ui/theme.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace analytics;

namespace {

// The text has to be a JSON object, because as_object is taken from the decoded value without
// asking its kind first; a wrong literal is a mistake in the test row.
json::Object forecastRecord(const char *text)
{
    return json::decode(QByteArray(text)).as_object();
}

// A value from its JSON text; "NaN" is the one value JSON cannot write, the empty text is absent.
std::optional<json::Value> jsonValueOf(const QByteArray &text)
{
    // Absent and null are separate cases: an absent field reaches figureOf as a null pointer,
    // while the text "null" is decoded below into a real JSON value.
    if (text.isEmpty())
        return std::nullopt;
    if (text == "NaN")
        return json::Value(std::numeric_limits<double>::quiet_NaN());
    return json::decode(text);
}

// The pointer leads into the caller's optional, so the optional has to stay alive for the whole
// call.
ForecastFigure figureOf(const std::optional<json::Value> &v) { return readForecastFigure(v ? &*v : nullptr); }

} // namespace

// Where a slot has a partner ending in _data, QtTest runs it once for each row of that table. The
// QFETCH names and types must match the columns, or the row fails at run time.
class ForecastFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Each table has its own answer to a code it does not know: statuses give "Not ready", model
    // qualities give "Insufficient evidence", check labels give the code back, and candidate
    // models give a dash.
    void codeTables()
    {
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
        QCOMPARE(forecastStatusText(QStringLiteral("SHADOW"), *en), QStringLiteral("Shadow only"));
        // Codes are exact: lower case and no code fall through to the last row.
        QCOMPARE(forecastStatusText(QStringLiteral("shadow"), *en), QStringLiteral("Not ready / insufficient evidence"));
        QCOMPARE(forecastStatusText(QString(), *en), QStringLiteral("Not ready / insufficient evidence"));
        // Two codes share one row, so they are compared with each other first; the wording is then
        // pinned once through MODEL_INVALID.
        QCOMPARE(forecastStatusText(QStringLiteral("MODEL_INCOMPATIBLE"), *en),
                 forecastStatusText(QStringLiteral("MODEL_INVALID"), *en));
        QCOMPARE(forecastStatusText(QStringLiteral("MODEL_INVALID"), *en), QStringLiteral("Invalid / incompatible model"));
        // U+FF0F is the full-width slash, the Chinese counterpart of the "/" in the English text
        // above. Finding it shows that the zh wording was used without pinning the whole sentence.
        QVERIFY(forecastStatusText(QStringLiteral("MODEL_INVALID"), *zh).contains(QChar(0xFF0F)));
        QCOMPARE(forecastStatusText(QStringLiteral("INSUFFICIENT_HISTORY"), *en),
                 QStringLiteral("Insufficient contiguous candle history"));

        QCOMPARE(modelQualityText(QStringLiteral("PROMISING"), *en), QStringLiteral("Promising research evidence"));
        QCOMPARE(modelQualityText(QStringLiteral("promising"), *en), QStringLiteral("Insufficient evidence"));
        QCOMPARE(reliabilityStatusText(QStringLiteral("OBSERVATIONAL_PAPER_IMPROVEMENT"), *en),
                 QStringLiteral("Observed paper-subset improvement"));
        QCOMPARE(reliabilityStatusText(QStringLiteral("INSUFFICIENT_EVIDENCE"), *en), QStringLiteral("Insufficient evidence"));
        QCOMPARE(qualityCheckLabel(QStringLiteral("HELDOUT_MAE_INTERVAL"), *en),
                 QStringLiteral("Price-error advantage · 99% lower bound"));
        // A check name that the table does not hold is shown as it came, so a new check stays
        // readable before it has a label.
        QCOMPARE(qualityCheckLabel(QStringLiteral("NEW_CHECK"), *en), QStringLiteral("NEW_CHECK"));
        QCOMPARE(candidateModelText(QStringLiteral("weekly_context_boost"), *en),
                 QStringLiteral("Boosted challenger + closed context"));
        QCOMPARE(candidateModelText(QStringLiteral("Linear"), *en), QStringLiteral("—"));
    }

    // The largest unit that divides the minutes evenly wins: 2880 is 2 x 1440 and gives 2d, 240 is
    // 4 x 60 and gives 4h, and 90 fits neither and stays 90m. Zero is divisible by all of them,
    // hence 0d, and a negative value keeps its sign.
    void horizonLabels_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0 << "0d";
        QTest::newRow("day") << 1440 << "1d";
        QTest::newRow("two days") << 2880 << "2d";
        QTest::newRow("hours") << 240 << "4h";
        QTest::newRow("two hours") << 120 << "2h";
        QTest::newRow("minutes") << 90 << "90m";
        QTest::newRow("half hour") << 30 << "30m";
        QTest::newRow("negative day") << -1440 << "-1d";
        QTest::newRow("negative minutes") << -90 << "-90m";
    }
    void horizonLabels()
    {
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QCOMPARE(horizonLabel(minutes), label);
    }

    // Values travel as JSON text rather than as doubles, so that strings, booleans, null and
    // absent fields go through the same reader as numbers.
    void numberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        // Neither tie is exact in binary. The double nearest 1.0005 lies just below it and rounds
        // down to 1.000, while the one nearest 0.0005 lies just above and rounds up to 0.001.
        // Rounding the decimal text instead would break the first row.
        QTest::newRow("fixed3 tie below") << "fixed3" << QByteArray("1.0005") << "1.000";
        QTest::newRow("fixed3 tie above") << "fixed3" << QByteArray("0.0005") << "0.001";
        // The value rounds to zero but its minus sign is kept.
        QTest::newRow("fixed3 negative zero") << "fixed3" << QByteArray("-0.0001") << "-0.000";
        QTest::newRow("fixed3 text") << "fixed3" << QByteArray(R"("1.5")") << "—";
        QTest::newRow("fixed3 true") << "fixed3" << QByteArray("true") << "—";
        QTest::newRow("fixed3 null") << "fixed3" << QByteArray("null") << "—";
        QTest::newRow("fixed3 nan") << "fixed3" << QByteArray("NaN") << "—";
        QTest::newRow("percent") << "percent1" << QByteArray("0.8") << "80.0%";
        // 0.0125 x 100 is 1.25, halfway between 1.2 and 1.3. The row expects the half to go away
        // from zero; rounding halves to even would give 1.2%.
        QTest::newRow("percent small") << "percent1" << QByteArray("0.0125") << "1.3%";
        QTest::newRow("percent text") << "percent1" << QByteArray(R"("0.8")") << "—";
        // A finite input whose shown product is not: 1e307 x 100 overflows.
        QTest::newRow("percent of 1e307") << "percent1" << QByteArray("1e307") << "—";
        QTest::newRow("percent of -1e307") << "percent1" << QByteArray("-1e307") << "—";
        // Below 1 in size a price shows four significant digits, so 0.012345 gives 0.01235 and
        // -0.5 gives -0.5000. From 1 upwards it shows three decimals. At exactly 1 both rules give
        // 1.000, so there is no jump at the border.
        QTest::newRow("price small") << "price" << QByteArray("0.012345") << "0.01235";
        QTest::newRow("price negative small") << "price" << QByteArray("-0.5") << "-0.5000";
        QTest::newRow("price large") << "price" << QByteArray("65000") << "65000.000";
        QTest::newRow("price one") << "price" << QByteArray("1") << "1.000";
        // 1e999 is beyond the largest double, about 1.8e308, so no finite price can come of it.
        QTest::newRow("price infinite") << "price" << QByteArray("1e999") << "—";
        QTest::newRow("price absent") << "price" << QByteArray() << "—";
        QTest::newRow("fixed3 integer") << "fixed3" << QByteArray("-7") << "-7.000";
    }
    void numberFormats()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const std::optional<json::Value> v = jsonValueOf(value);
        // A format name other than the first two selects the price format, so a misspelled name in
        // a row would test prices without a warning.
        const QString got = format == u"fixed3" ? formatFixed3(figureOf(v))
            : format == u"percent1"            ? formatPercent1(figureOf(v))
                                                : formatForecastPrice(figureOf(v));
        QCOMPARE(got, text);
    }

    // The expected texts carry the offset that holds at that instant, so one zone can give
    // different offsets in summer and winter.
    void times_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        const QByteArray noonJune1 = "1748779200000"; // 2025-06-01 12:00:00 UTC
        QTest::newRow("kolkata") << QByteArray("Asia/Kolkata") << noonJune1 << "2025-06-01 17:30:00 +05:30";
        // A negative offset with a half hour catches a wrong split into hours and minutes: -150
        // minutes must read -02:30, whereas rounding the hours down would give -03:30. 12:00 UTC
        // less 2:30 is 09:30.
        QTest::newRow("st johns summer") << QByteArray("America/St_Johns") << noonJune1
                                         << "2025-06-01 09:30:00 -02:30";
        // The same zone without summer time: 12:00 UTC less 3:30 is 08:30. The ".0" also makes the
        // number a JSON fraction, which must still count as a time.
        QTest::newRow("st johns winter") << QByteArray("America/St_Johns") << QByteArray("1735732800000.0")
                                         << "2025-01-01 08:30:00 -03:30";
        // The 999.9 ms past the second are cut off; rounding would show 12:00:01.
        QTest::newRow("utc truncated") << QByteArray("UTC") << QByteArray("1748779200999.9") << "2025-06-01 12:00:00 +00:00";
        QTest::newRow("shanghai") << QByteArray("Asia/Shanghai") << noonJune1 << "2025-06-01 20:00:00 +08:00";
        // Zero means no time here, so it gives a dash and not a date in 1970.
        QTest::newRow("zero") << QByteArray("UTC") << QByteArray("0") << "—";
        QTest::newRow("negative") << QByteArray("UTC") << QByteArray("-1") << "—";
        // One millisecond past 8640000000000000, which is 100,000,000 days after the start of 1970
        // and the last time accepted.
        QTest::newRow("beyond the last date") << QByteArray("UTC") << QByteArray("8640000000000001") << "—";
        QTest::newRow("text") << QByteArray("UTC") << QByteArray(R"("1748779200000")") << "—";
    }
    void times()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const std::optional<json::Value> v = jsonValueOf(value);
        // Named zones come from the time zone data of the platform, and a missing one gives an
        // invalid QTimeZone. The check below then reports that directly instead of as a wrong
        // text.
        const QTimeZone tz = zone == "UTC" ? QTimeZone::utc() : QTimeZone(zone);
        QVERIFY(tz.isValid());
        QCOMPARE(formatForecastTime(figureOf(v), tz), text);
    }

    // MIXED and the empty text differ: MIXED means that the probabilities are usable but share the
    // highest value, while empty means that the record gives no usable direction.
    void dominantDirections_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("direction");
        QTest::newRow("tie") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.40,"SIDEWAYS":0.40,"DOWN":0.20}})") << "MIXED";
        // The three values add up to 1.5 and are still accepted, so each probability is judged
        // alone and their sum is not checked.
        QTest::newRow("three-way tie") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.5,"SIDEWAYS":0.5,"DOWN":0.5}})") << "MIXED";
        // A lead of 0.02 is enough; no minimum margin is asked for.
        QTest::newRow("up") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.35,"SIDEWAYS":0.33,"DOWN":0.32}})") << "UP";
        QTest::newRow("sideways") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.1,"SIDEWAYS":0.6,"DOWN":0.3}})") << "SIDEWAYS";
        QTest::newRow("above one") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":1.2,"SIDEWAYS":0.1,"DOWN":0.1}})") << "";
        // UP would lead clearly, but all three probabilities must be present before a direction is
        // named.
        QTest::newRow("missing") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.5,"DOWN":0.1}})") << "";
        QTest::newRow("text value") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":"0.5","SIDEWAYS":0.1,"DOWN":0.1}})") << "";
        QTest::newRow("not published") << QByteArray(R"({"status":"shadow","probabilities":{"UP":0.5,"SIDEWAYS":0.1,"DOWN":0.1}})") << "";
        QTest::newRow("no probabilities") << QByteArray(R"({"status":"SHADOW","probabilities":[0.5]})") << "";
    }
    void dominantDirections()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, direction);
        QCOMPARE(dominantDirection(forecastRecord(record.constData())), direction);
    }

    // The first row is a complete one-hour estimate. The refused rows each break one condition and
    // keep the others, so a failure points at the condition concerned.
    void publishedEstimates_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("published");
        QTest::newRow("one hour") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":{"median":2.1}})") << true;
        // 3541000 - 1000 is 3540000 ms, or 59 minutes, which does not match the horizon of 60.
        QTest::newRow("59 minutes") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3541000,"reference_price":2,"price_range":{"median":2.1}})") << false;
        // The distance is still exactly 3600000 ms, so the refusal can come from the zero source
        // time alone.
        QTest::newRow("source zero") << QByteArray(R"({"status":"SHADOW","source_at_ms":0,"target_at_ms":3600000,"reference_price":2,"price_range":{"median":2.1}})") << false;
        // Here too the two times are 3600000 ms apart; what refuses the record is that they lie
        // past the last date.
        QTest::newRow("beyond the last date") << QByteArray(R"({"status":"SHADOW","source_at_ms":8640000000000001,"target_at_ms":8640000003600001,"reference_price":2,"price_range":{"median":2.1}})") << false;
        QTest::newRow("no median") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":5})") << false;
        QTest::newRow("zero reference") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":0,"price_range":{"median":2.1}})") << false;
        QTest::newRow("disabled") << QByteArray(R"({"status":"DISABLED","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":{"median":2.1}})") << false;
    }
    void publishedEstimates()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, published);
        const json::Object fields = forecastRecord(record.constData());
        QCOMPARE(hasPublishedPriceEstimate(readForecastRecord(fields, 60), 60), published);
    }

    // A window found in a record goes before the reply's own, and 14 days stand in when neither
    // gives one. Fractions are cut and not rounded: 30.9 becomes 30 and 21.7 becomes 21.
    void rollingWindows()
    {
        const json::Object reply = forecastRecord(R"({"validation_window_days":21.7})");
        const json::Object without = forecastRecord(R"({"symbol":"A"})");
        const json::Object with = forecastRecord(R"({"forward_policy_validation":{"window_days":30.9}})");
        const ForecastRecord a = readForecastRecord(without, 60);
        const ForecastRecord b = readForecastRecord(with, 60);
        const auto windowOf = [](const json::Object &r) { return readForecastReply(r)->validationWindowDays; };
        // The first record has no window, so the search has to go on to the second instead of
        // stopping at the first.
        QCOMPARE(rollingWindowDays({a, b}, windowOf(reply)), 30);
        QCOMPARE(rollingWindowDays({a}, windowOf(reply)), 21);
        QCOMPARE(rollingWindowDays({a}, windowOf(forecastRecord(R"({"validation_window_days":0})"))), 14);
        QCOMPARE(mapAt(with, "forward_policy_validation").at("window_days").as_double(), 30.9);
        // A number where a map is expected reads as an empty map, so callers can look up fields in
        // it without checking the kind first.
        QVERIFY(mapAt(reply, "validation_window_days").empty());
    }

    // Direction names are matched without regard to case, unlike the status codes: "long", "SHORT"
    // and "Mixed" all find their colour.
    void colours()
    {
        ui::ColorScheme dark = ui::basicScheme(ui::Brightness::Dark);
        ui::ColorScheme light = ui::basicScheme(ui::Brightness::Light);
        const settings::MarketColorScheme green(settings::RisingColor::Green);
        const settings::MarketColorScheme red(settings::RisingColor::Red);
        QCOMPARE(forecastDirectionColor(QStringLiteral("long"), green, dark), forecastRisingColor(green, dark));
        QCOMPARE(forecastDirectionColor(QStringLiteral("SHORT"), green, light), forecastFallingColor(green, light));
        QCOMPARE(forecastDirectionColor(QStringLiteral("Mixed"), green, dark), cautionColor(dark));
        QCOMPARE(forecastDirectionColor(QStringLiteral("SIDEWAYS"), green, dark), dark.onSurfaceVariant);
        // Choosing red for rising swaps the pair: the rising colour is then the one that falls
        // have under the green choice.
        QCOMPARE(forecastRisingColor(red, dark), forecastFallingColor(green, dark));
        QVERIFY(forecastRisingColor(green, dark) != forecastRisingColor(green, light));
    }
};

// The Q_OBJECT class is declared in a .cpp, so the moc output has to be included below it; without
// that the meta-object is missing at link time.
QV_TEST_CLASS(ForecastFormatsTest)
#include "forecast_formats_test.moc"
