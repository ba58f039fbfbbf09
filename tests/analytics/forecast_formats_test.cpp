// The forecast vocabulary: code tables, number, price and time formats, the dominant direction
// and the published-estimate test.
#include "analytics/forecasts/forecast_formats.h"

#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "support/test_registry.h"
#include "ui/theme.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace analytics;

namespace {

QJsonObject forecastRecord(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class ForecastFormatsTest : public QObject {
    Q_OBJECT

private slots:
    void codeTables()
    {
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
        QCOMPARE(forecastStatusText(QStringLiteral("SHADOW"), *en), QStringLiteral("Shadow only"));
        // Codes are exact: lower case and no code fall through to the last row.
        QCOMPARE(forecastStatusText(QStringLiteral("shadow"), *en), QStringLiteral("Not ready / insufficient evidence"));
        QCOMPARE(forecastStatusText(QString(), *en), QStringLiteral("Not ready / insufficient evidence"));
        QCOMPARE(forecastStatusText(QStringLiteral("MODEL_INCOMPATIBLE"), *en),
                 forecastStatusText(QStringLiteral("MODEL_INVALID"), *en));
        QCOMPARE(forecastStatusText(QStringLiteral("MODEL_INVALID"), *en), QStringLiteral("Invalid / incompatible model"));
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
        QCOMPARE(qualityCheckLabel(QStringLiteral("NEW_CHECK"), *en), QStringLiteral("NEW_CHECK"));
        QCOMPARE(candidateModelText(QStringLiteral("weekly_context_boost"), *en),
                 QStringLiteral("Boosted challenger + closed context"));
        QCOMPARE(candidateModelText(QStringLiteral("Linear"), *en), QStringLiteral("—"));
    }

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

    void numberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        const QJsonValue nan(std::numeric_limits<double>::quiet_NaN());
        const QJsonValue inf(std::numeric_limits<double>::infinity());
        QTest::newRow("fixed3 tie below") << "fixed3" << QJsonValue(1.0005) << "1.000";
        QTest::newRow("fixed3 tie above") << "fixed3" << QJsonValue(0.0005) << "0.001";
        QTest::newRow("fixed3 negative zero") << "fixed3" << QJsonValue(-0.0001) << "-0.000";
        QTest::newRow("fixed3 text") << "fixed3" << QJsonValue(QStringLiteral("1.5")) << "—";
        QTest::newRow("fixed3 true") << "fixed3" << QJsonValue(true) << "—";
        QTest::newRow("fixed3 null") << "fixed3" << QJsonValue() << "—";
        QTest::newRow("fixed3 nan") << "fixed3" << nan << "—";
        QTest::newRow("percent") << "percent1" << QJsonValue(0.8) << "80.0%";
        QTest::newRow("percent small") << "percent1" << QJsonValue(0.0125) << "1.3%";
        QTest::newRow("percent text") << "percent1" << QJsonValue(QStringLiteral("0.8")) << "—";
        QTest::newRow("price small") << "price" << QJsonValue(0.012345) << "0.01235";
        QTest::newRow("price negative small") << "price" << QJsonValue(-0.5) << "-0.5000";
        QTest::newRow("price large") << "price" << QJsonValue(65000) << "65000.000";
        QTest::newRow("price one") << "price" << QJsonValue(1) << "1.000";
        QTest::newRow("price infinite") << "price" << inf << "—";
    }
    void numberFormats()
    {
        QFETCH(QString, format);
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        const QString got = format == u"fixed3" ? formatFixed3(value)
            : format == u"percent1"            ? formatPercent1(value)
                                                : formatForecastPrice(value);
        QCOMPARE(got, text);
    }

    void times_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        const double noonJune1 = 1748779200000.0; // 2025-06-01 12:00:00 UTC
        QTest::newRow("kolkata") << QByteArray("Asia/Kolkata") << QJsonValue(noonJune1) << "2025-06-01 17:30:00 +05:30";
        QTest::newRow("st johns summer") << QByteArray("America/St_Johns") << QJsonValue(noonJune1)
                                         << "2025-06-01 09:30:00 -02:30";
        QTest::newRow("st johns winter") << QByteArray("America/St_Johns") << QJsonValue(1735732800000.0)
                                         << "2025-01-01 08:30:00 -03:30";
        QTest::newRow("utc truncated") << QByteArray("UTC") << QJsonValue(noonJune1 + 999.9) << "2025-06-01 12:00:00 +00:00";
        QTest::newRow("shanghai") << QByteArray("Asia/Shanghai") << QJsonValue(noonJune1) << "2025-06-01 20:00:00 +08:00";
        QTest::newRow("zero") << QByteArray("UTC") << QJsonValue(0) << "—";
        QTest::newRow("negative") << QByteArray("UTC") << QJsonValue(-1) << "—";
        QTest::newRow("beyond the last date") << QByteArray("UTC") << QJsonValue(8.64e15 + 1) << "—";
        QTest::newRow("text") << QByteArray("UTC") << QJsonValue(QStringLiteral("1748779200000")) << "—";
    }
    void times()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        const QTimeZone tz = zone == "UTC" ? QTimeZone::utc() : QTimeZone(zone);
        QVERIFY(tz.isValid());
        QCOMPARE(formatForecastTime(value, tz), text);
    }

    void dominantDirections_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("direction");
        QTest::newRow("tie") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.40,"SIDEWAYS":0.40,"DOWN":0.20}})") << "MIXED";
        QTest::newRow("three-way tie") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.5,"SIDEWAYS":0.5,"DOWN":0.5}})") << "MIXED";
        QTest::newRow("up") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.35,"SIDEWAYS":0.33,"DOWN":0.32}})") << "UP";
        QTest::newRow("sideways") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":0.1,"SIDEWAYS":0.6,"DOWN":0.3}})") << "SIDEWAYS";
        QTest::newRow("above one") << QByteArray(R"({"status":"SHADOW","probabilities":{"UP":1.2,"SIDEWAYS":0.1,"DOWN":0.1}})") << "";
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

    void publishedEstimates_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("published");
        QTest::newRow("one hour") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":{"median":2.1}})") << true;
        QTest::newRow("59 minutes") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3541000,"reference_price":2,"price_range":{"median":2.1}})") << false;
        QTest::newRow("source zero") << QByteArray(R"({"status":"SHADOW","source_at_ms":0,"target_at_ms":3600000,"reference_price":2,"price_range":{"median":2.1}})") << false;
        QTest::newRow("beyond the last date") << QByteArray(R"({"status":"SHADOW","source_at_ms":8640000000000001,"target_at_ms":8640000003600001,"reference_price":2,"price_range":{"median":2.1}})") << false;
        QTest::newRow("no median") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":5})") << false;
        QTest::newRow("zero reference") << QByteArray(R"({"status":"SHADOW","source_at_ms":1000,"target_at_ms":3601000,"reference_price":0,"price_range":{"median":2.1}})") << false;
        QTest::newRow("disabled") << QByteArray(R"({"status":"DISABLED","source_at_ms":1000,"target_at_ms":3601000,"reference_price":2,"price_range":{"median":2.1}})") << false;
    }
    void publishedEstimates()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, published);
        QCOMPARE(hasPublishedPriceEstimate(forecastRecord(record.constData()), 60), published);
    }

    void rollingWindows()
    {
        const QJsonObject reply = forecastRecord(R"({"validation_window_days":21.7})");
        const QJsonObject without = forecastRecord(R"({"symbol":"A"})");
        const QJsonObject with = forecastRecord(R"({"forward_policy_validation":{"window_days":30.9}})");
        QCOMPARE(rollingWindowDays({without, with}, reply), 30);
        QCOMPARE(rollingWindowDays({without}, reply), 21);
        QCOMPARE(rollingWindowDays({without}, forecastRecord(R"({"validation_window_days":0})")), 14);
        QCOMPARE(mapAt(with, QStringLiteral("forward_policy_validation")).value(u"window_days").toDouble(), 30.9);
        QVERIFY(mapAt(reply, QStringLiteral("validation_window_days")).isEmpty());
    }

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
        QCOMPARE(forecastRisingColor(red, dark), forecastFallingColor(green, dark));
        QVERIFY(forecastRisingColor(green, dark) != forecastRisingColor(green, light));
    }
};

QV_TEST_CLASS(ForecastFormatsTest)
#include "forecast_formats_test.moc"
