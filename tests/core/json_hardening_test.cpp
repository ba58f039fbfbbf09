// Numbers without a JSON form: what decodes must encode to text that decodes again.
#include "support/test_registry.h"

#include "core/json.h"

#include <QTest>

#include <cmath>
#include <limits>

// Pins how numbers with no JSON form pass through decode, the lenient readers and encode: in text
// each becomes null, so encoded output can be decoded again.
class JsonNonFiniteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodedOverflowRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("1e309") << QByteArray("1e309") << QByteArray("null");
        QTest::newRow("-1e309") << QByteArray("-1e309") << QByteArray("null");
        // Just the overflowing element turns to null; its neighbours keep their place and kind, 1
        // as an integer and 2.5 as a double written 2.5E0.
        QTest::newRow("in a list") << QByteArray("[1,1e400,2.5]") << QByteArray("[1,null,2.5E0]");
        QTest::newRow("in an object, order kept") << QByteArray("{\"b\":1e999,\"a\":{\"c\":[-1e999]}}")
                                                  << QByteArray("{\"b\":null,\"a\":{\"c\":[null]}}");
        // Negative zero keeps its sign, and 9007199254740993 is 2^53 + 1, which a double cannot
        // hold, so integers must not pass through double on the way.
        QTest::newRow("finite values untouched") << QByteArray("{\"x\":1.5,\"y\":-0.0,\"z\":9007199254740993}")
                                                 << QByteArray("{\"x\":1.5E0,\"y\":-0E0,\"z\":9007199254740993}");
    }
    void decodedOverflowRoundTrips()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        const json::Value value = json::decode(text);
        QCOMPARE(json::encode(value), encoded);
        QVERIFY(json::tryDecode(json::encode(value)));
    }

    // Overflowing numbers read as nothing, never as a wrapped or infinite value.
    void lenientReadersRefuseNonFinite()
    {
        const json::Value value = json::decode("{\"n\":1e309,\"s\":\"1e309\",\"i\":-1e309}");
        QVERIFY(!json::number(value, QStringLiteral("n")));
        // The text "1e309" is refused like the number, so reading numbers out of strings needs the
        // same range check.
        QVERIFY(!json::number(value, QStringLiteral("s")));
        QVERIFY(!json::integer(value, QStringLiteral("n")));
        QVERIFY(!json::integer(value, QStringLiteral("i")));
    }

    void valuesMadeInCodeEncodeAsNull()
    {
        json::Object o;
        // No JSON text decodes to NaN, so these values are put in by hand to test the encoder
        // alone.
        o["nan"] = std::nan("");
        o["inf"] = std::numeric_limits<double>::infinity();
        o["ok"] = 2.0;
        const QByteArray text = json::encode(json::Value(o));
        QCOMPARE(text, QByteArray("{\"nan\":null,\"inf\":null,\"ok\":2E0}"));
        QVERIFY(!text.contains("Infinity") && !text.contains("NaN"));
        QVERIFY(json::tryDecode(text));
        QCOMPARE(json::encodeText(json::Value(std::nan(""))), QStringLiteral("null"));
    }
};

QV_TEST_CLASS(JsonNonFiniteTest)

#include "json_hardening_test.moc"
