// The dump of the candle-derived entries: one member per key, field names, absent values as
// null and numbers that read back to the same double.
#include "indicator_dump.h"

#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_test_support.h"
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
        // The conversion line's first value (candle 8) in its shortest form.
        QVERIFY(text->find("\"conversion\":[null,null,null,null,null,null,null,null,60739.21,") != std::string::npos);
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
