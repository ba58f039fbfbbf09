// The dump of the candle-derived entries: one member per key, field names, absent values as
// null and numbers that read back to the same double.
#include "indicator_dump.h"

#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_test_support.h"
#include "chart/indicators/structure_overlays.h"
#include "chart/indicators/trend_overlays.h"
#include "core/json.h"
#include "support/test_registry.h"

#include <QTest>

using namespace indicators;
using namespace indicatortest;

class IndicatorDumpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixtureDump()
    {
        std::string error;
        const auto text = indicator_dump::dumpKlinesReply(fixtureBytes("binance_api_v3_klines.json"), &error);
        QVERIFY2(text, error.c_str());
        const json::Value v = json::decode(QByteArray::fromStdString(*text));
        const json::Object &root = v.as_object();
        QCOMPARE(root.size(), candleDerivedKeys().size());
        for (const CandleDerivedKey &k : candleDerivedKeys())
            QVERIFY2(root.contains(boost::json::string_view(k.key.data(), k.key.size())), k.key.data());

        // "ma": three lists of ten; the SMA 7 starts at candle 6 and reads back exactly.
        const json::Array &ma = root.at("ma").as_array();
        QCOMPARE(ma.size(), size_t(3));
        const json::Array &ma7 = ma.at(0).as_array();
        QCOMPARE(ma7.size(), size_t(10));
        QVERIFY(ma7.at(5).is_null());
        const CandleSeries c = fixtureCandles();
        QCOMPARE(ma7.at(6).as_double(), computeMaOverlay(c.close)[0][6]);
        QVERIFY(ma.at(2).as_array().at(9).is_null());

        // Records are objects with their field names.
        for (const char *field : {"upper", "middle", "lower"}) {
            QVERIFY(root.at("boll").as_object().contains(field));
            QVERIFY(root.at("kc").as_object().contains(field));
            QVERIFY(root.at("dc").as_object().contains(field));
        }
        for (const char *field : {"conversion", "base", "leadingSpanA", "leadingSpanB", "lagging"})
            QVERIFY(root.at("ichimoku").as_object().contains(field));
        // Trend flags and counts; the swing high as an object, the missing swing low as null.
        const json::Object &sar = root.at("sar").as_object();
        QVERIFY(sar.at("values").as_array().at(0).is_null());
        QCOMPARE(sar.at("isUp").as_array().at(1).as_bool(), true);
        QVERIFY(root.at("supertrend").as_object().contains("flipped"));
        QCOMPARE(root.at("td").as_object().at("sellCounts").as_array().at(4).as_int64(), 1);
        QCOMPARE(root.at("swing").as_object().at("swingHigh").as_object().at("index").as_int64(), 3);
        QVERIFY(root.at("swing").as_object().at("swingLow").is_null());
        QVERIFY(root.at("sr").as_array().empty());
        QVERIFY(root.at("rsidiv").as_array().empty());
        QVERIFY(text->find("\"values\":[null,60670.9,60670.9,") != std::string::npos);
        // The conversion line's first value (candle 8) in its shortest form.
        QVERIFY(text->find("\"conversion\":[null,null,null,null,null,null,null,null,60739.21,") != std::string::npos);
    }

    // Divergence records carry their field names and the kind as text.
    void divergenceRecords()
    {
        const auto c = testsupport::divergenceCandles(testsupport::DivergenceDirection::bearish, 40, 10, 5);
        IndicatorCache cache;
        cache.beginCandleList(shared(toCandleSeries(c)));
        const json::Value v = json::decode(QByteArray::fromStdString(indicator_dump::dumpCandleDerivedEntries(cache)));
        const json::Object &d = v.as_object().at("rsidiv").as_array().at(0).as_object();
        QCOMPARE(d.at("forming").as_bool(), true);
        QCOMPARE(std::string(d.at("kind").as_string()), std::string("down"));
        QCOMPARE(d.at("previousPivotIndex").as_int64(), 40);
        QCOMPARE(d.at("pivotIndex").as_int64(), 50);
        QCOMPARE(d.at("previousPrice").as_double(), c.high[40]);
        QCOMPARE(d.at("pivotPrice").as_double(), c.high[50]);
    }

    void unreadableReply()
    {
        std::string error;
        QVERIFY(!indicator_dump::dumpKlinesReply("{\"code\":-1121}", &error));
        QVERIFY(!error.empty());
        QVERIFY(!indicator_dump::dumpKlinesReply("not json"));
    }
};

QV_TEST_CLASS(IndicatorDumpTest)
#include "indicator_dump_test.moc"
