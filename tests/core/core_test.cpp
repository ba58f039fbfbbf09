/*
 * Checks the number formatter, the JSON readers, and HTTP and WebSocket traffic against fake
 * servers started inside the tests. Qt Test runs the private slots as tests; where a slot has a
 * partner ending in _data, that partner runs first and the test body then runs once per row,
 * fetching its columns by name. The number and JSON tests are plain calls compared with expected
 * results. The HTTP tests register the server's answers before sending, wait for the coroutine
 * through run(), and then compare the reply and what the server recorded. The classes hold no
 * fields, so the tests share no state through them.
 */
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/http.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QCoro/QCoroWebSocket>
#include <QTcpServer>
#include <QWebSocket>

#include <cmath>
#include <cstring>
#include <limits>

using namespace testsupport;

// The expected texts follow the exact binary value of the double, not the decimal literal in the
// row, so a literal that looks like a tie often is not one.
class NumberTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedRoundsHalfAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // 0.125 is exact in binary, so this is a true tie. It goes to 0.13, where rounding half to
        // even would give 0.12.
        QTest::newRow("0.125 tie") << 0.125 << 2 << "0.13";
        QTest::newRow("2.5 tie") << 2.5 << 0 << "3";
        // Away from zero is not the same as upwards: rounding half up would give -2 here.
        QTest::newRow("-2.5 tie") << -2.5 << 0 << "-3";
        // The stored double lies slightly below 2.675, so two decimals give 2.67. Scaling by 100
        // before rounding can lose that difference and print 2.68.
        QTest::newRow("2.675 below tie in binary") << 2.675 << 2 << "2.67";
        // A negative value that rounds to zero keeps its minus, while the negative zero of the
        // next row prints without one. A test of the sign bit alone would get one of the two rows
        // wrong.
        QTest::newRow("-0.0001 to zero keeps its sign") << -0.0001 << 2 << "-0.00";
        QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
        // In exponent form the number of decimals no longer counts: two are asked for and none is
        // printed.
        QTest::newRow("1e21 in exponent form") << 1e21 << 2 << "1e+21";
        QTest::newRow("-1.5e21 in exponent form") << -1.5e21 << 0 << "-1.5e+21";
        // Doubles are 131072 apart here, so this is the last one before 1e21. It must still print
        // in full, which pins the switch to exponent form at 1e21 itself.
        QTest::newRow("just below 1e21") << 999999999999999868928.0 << 0 << "999999999999999868928";
        // 9.995 is stored a little below the tie and stays at 9.99. In the next row 9.9951 is
        // above it, and the carry runs through the nines and adds a whole digit: 10.00.
        QTest::newRow("carry") << 9.995 << 2 << "9.99";
        QTest::newRow("carry up") << 9.9951 << 2 << "10.00";
        QTest::newRow("large") << 123456789.0 << 1 << "123456789.0";
        QTest::newRow("tiny") << 1e-9 << 10 << "0.0000000010";
    }
    void fixedRoundsHalfAwayFromZero()
    {
        // The name and type given to QFETCH must match a column of the _data slot. A mismatch
        // shows only when the test runs, not when it compiles.
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(numtext::fixed(value, decimals), text);
    }

    // Every digit of the binary value, and none more: the last digit of each row is its last non-zero one.
    void exactDecimalDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A double whose last set bit stands at binary place n needs exactly n decimal places. For
        // 0.1 that is 55.
        QTest::newRow("0.1") << 0.1 << "0.1000000000000000055511151231257827021181583404541015625";
        QTest::newRow("whole") << 1234.0 << "1234";
        QTest::newRow("quarter") << -1251.75 << "-1251.75";
        // 2^-30 needs 30 decimal places: nine zeros and then 21 digits. Padding or cutting at a
        // fixed width would fail this row.
        QTest::newRow("2^-30") << std::ldexp(1.0, -30) << "0.000000000931322574615478515625";
        // This is 2^54 + 4. Neighbouring doubles are 4 apart at this size, so the value is stored
        // exactly and all 17 digits are its own.
        QTest::newRow("above 2^53") << 18014398509481988.0 << "18014398509481988";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void exactDecimalDigits()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numtext::exactDecimal(value), text);
    }

    // The smallest subnormal has 1074 fraction digits, the largest double none.
    void exactDecimalEdges()
    {
        // The smallest subnormal is 2^-1074, hence 1074 decimal places. The 2 in the expected size
        // is for the leading "0.".
        const QString smallest = numtext::exactDecimal(std::numeric_limits<double>::denorm_min());
        QCOMPARE(smallest.size(), 2 + 1074);
        QVERIFY(smallest.startsWith(QStringLiteral("0.000")));
        QVERIFY(smallest.endsWith(QStringLiteral("5")));
        const QString largest = numtext::exactDecimal(std::numeric_limits<double>::max());
        // The largest double is about 1.8e308, which takes 309 whole digits.
        QCOMPARE(largest.size(), 309);
        QVERIFY(largest.startsWith(QStringLiteral("17976931348623157")));
        QVERIFY(!largest.contains(QLatin1Char('.')));
    }

    // The same digits argument means significant digits for precision() and digits after the point
    // for exponential(): 1234.5678 with 6 gives 1234.57 and 1.234568e+3.
    void precisionAndExponent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("precision");
        QTest::addColumn<QString>("exponential");
        QTest::newRow("plain") << 1234.5678 << 6 << "1234.57" << "1.234568e+3";
        // At three decimals 1.2345 looks like a tie, but the stored value decides: here it falls
        // to 1.234, and in the next row, a thousand times smaller, it rises to 1.235.
        QTest::newRow("small") << 0.00012345 << 3 << "0.000123" << "1.234e-4";
        QTest::newRow("tiny switches") << 0.00000012345 << 3 << "1.23e-7" << "1.235e-7";
        // 123456 has six whole digits and only three may be shown, so precision() uses an exponent
        // rather than filling up with zeros.
        QTest::newRow("big switches") << 123456.0 << 3 << "1.23e+5" << "1.235e+5";
        QTest::newRow("tie") << 2.5 << 1 << "3" << "2.5e+0";
    }
    void precisionAndExponent()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, precision);
        QFETCH(QString, exponential);
        QCOMPARE(numtext::precision(value, digits), precision);
        QCOMPARE(numtext::exponential(value, digits), exponential);
    }

    // NaN and the infinities have no digits to round, so they come out as words whatever number of
    // decimals is asked for.
    void nonFinite()
    {
        QCOMPARE(numtext::fixed(std::nan(""), 2), QStringLiteral("NaN"));
        QCOMPARE(numtext::fixed(-INFINITY, 2), QStringLiteral("-Infinity"));
    }
};

// The readers differ in how far they convert a value of another kind and in what they give when
// they cannot. Each table fixes those rules for one reader, or sets several side by side.
class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsOrderAndIntegerKinds()
    {
        const json::Value v = json::decode(R"({"z":1,"a":2.0,"m":"3","b":true})");
        QStringList keys;
        for (const auto &kv : v.get_object())
            keys << json::toQString(kv.key());
        // Members come in the order of the text. A container that sorts its keys would give a, b,
        // m, z.
        QCOMPARE(keys, (QStringList{"z", "a", "m", "b"}));
        QVERIFY(json::find(v, "z")->is_int64());
        // 2.0 stays a real although it is whole, so later code can still tell it from the integer
        // 2.
        QVERIFY(json::find(v, "a")->is_double());
        QCOMPARE(json::integer(v, "m"), std::optional<qint64>(3));
        QCOMPARE(json::number(v, "m"), std::optional<double>(3.0));
        // Conversion goes one way: integer() and number() accept the text "3", but string() does
        // not turn the number 1 into text.
        QCOMPARE(json::string(v, "z"), std::nullopt);
        QCOMPARE(json::boolean(v, "b"), std::optional<bool>(true));
        QVERIFY(!json::integer(v, "missing"));
    }

    // Reals are cut toward zero, but a text must be a whole integer: 7.9 gives 7, while the text
    // 12.5 gives 0 and not 12. A caller cannot tell a failed read from a real zero.
    void parseIntLoose_data()
    {
        QTest::addColumn<QString>("json");  // empty: no value
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "7" << qint64(7);
        QTest::newRow("real truncates") << "7.9" << qint64(7);
        QTest::newRow("negative real toward zero") << "-7.9" << qint64(-7);
        QTest::newRow("integer text") << "\"12\"" << qint64(12);
        QTest::newRow("signed text with blanks") << "\" -12 \"" << qint64(-12);
        QTest::newRow("fraction text") << "\"12.5\"" << qint64(0);
        QTest::newRow("empty text") << "\"\"" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("boolean") << "true" << qint64(0);
        QTest::newRow("object") << "{\"a\":1}" << qint64(0);
        // Converting a double outside the range of the integer type is undefined in C++, so the
        // range has to be checked before the cast.
        QTest::newRow("beyond qint64") << "1e300" << qint64(0);
        // After C++ unescaping the row still holds JSON escapes. The decoder turns them into a
        // real tab and line break, which the reader must then trim.
        QTest::newRow("text in tab and line break") << "\" 7\\t\\n\"" << qint64(7);
        QTest::newRow("whole fraction text") << "\"12.0\"" << qint64(0);
        QTest::newRow("exponent text") << "\"1e3\"" << qint64(0);
        QTest::newRow("nan text") << "\"nan\"" << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0);
        QTest::newRow("absent") << "" << qint64(0);
    }
    void parseIntLoose()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        if (json.isEmpty()) {
            // An absent value is passed as a null pointer. The local named json does not hide the
            // namespace, because a name before :: is looked up only among namespaces and types.
            QCOMPARE(json::parseIntLoose(nullptr), expected);
            return;
        }
        QCOMPARE(json::parseIntLoose(json::decode(json.toUtf8())), expected);
    }

    // A numeric text reads as the value QString::toDouble gives, bit for bit, or as nothing.
    void numberOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::newRow("price") << "29950.5" << true;
        QTest::newRow("negative") << "-12.50" << true;
        QTest::newRow("negative zero") << "-0" << true;
        QTest::newRow("no rounding shortcut") << "0.1" << true;
        QTest::newRow("long fraction") << "1234567.8901234567890123456789" << true;
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("trailing point") << "5." << true;
        QTest::newRow("leading zeros") << "000123.000" << true;
        QTest::newRow("many digits") << "123456789012345678901234567890123456789012345678901234567890" << true;
        QTest::newRow("plus sign") << "+3.5" << true;
        QTest::newRow("exponent") << "2.5e-3" << true;
        QTest::newRow("blanks") << " 17.25 " << true;
        QTest::newRow("minus alone") << "-" << false;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("two minus signs") << "--1" << false;
        QTest::newRow("grouped") << "1,234" << false;
        QTest::newRow("nan") << "nan" << false;
        QTest::newRow("empty") << "" << false;
    }
    void numberOfText()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        // The text goes straight into a string value without passing through the decoder, so only
        // the reader's own rule is tested.
        const json::Value value(text.toStdString());
        const std::optional<double> got = json::number(&value);
        QCOMPARE(got.has_value(), present);
        if (!present)
            return;
        bool ok = false;
        const double expected = text.trimmed().toDouble(&ok);
        QVERIFY(ok);
        // QCOMPARE compares doubles approximately, and -0.0 equals 0.0, so the bytes are compared
        // instead. This catches an error in the last bit and a lost sign in the "-0" row.
        QCOMPARE(std::memcmp(&*got, &expected, sizeof(double)), 0);
    }

    // Texts are read more generously than in parseIntLoose: "1e3" gives 1000 here and 0 there.
    void parseDoubleLoose_data()
    {
        QTest::addColumn<QString>("json");  // empty: no value
        QTest::addColumn<double>("expected");
        QTest::newRow("real") << "2.5" << 2.5;
        QTest::newRow("integer") << "-3" << -3.0;
        QTest::newRow("text with blanks") << "\" 1.25 \"" << 1.25;
        QTest::newRow("exponent text") << "\"1e3\"" << 1000.0;
        // The whole text must be a number. Reading only the leading part would give 1.5 here.
        QTest::newRow("text with a tail") << "\"1.5x\"" << 0.0;
        QTest::newRow("grouped text") << "\"1,234\"" << 0.0;
        QTest::newRow("empty text") << "\"\"" << 0.0;
        // 1e400 is beyond the range of a double. The result has to be 0, since an infinity would
        // spread through later arithmetic.
        QTest::newRow("infinite") << "1e400" << 0.0;
        QTest::newRow("boolean") << "true" << 0.0;
        QTest::newRow("text in tab and line break") << "\" 7\\t\\n\"" << 7.0;
        QTest::newRow("fraction text") << "\"2.5\"" << 2.5;
        QTest::newRow("nan text") << "\"nan\"" << 0.0;
        QTest::newRow("list") << "[1]" << 0.0;
        QTest::newRow("object") << "{\"a\":1}" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
        QTest::newRow("absent") << "" << 0.0;
    }
    void parseDoubleLoose()
    {
        QFETCH(QString, json);
        QFETCH(double, expected);
        if (json.isEmpty()) {
            QCOMPARE(json::parseDoubleLoose(nullptr), expected);
            return;
        }
        QCOMPARE(json::parseDoubleLoose(json::decode(json.toUtf8())), expected);
    }

    // A text on its own comes out bare, but inside a list or an object it is quoted and escaped,
    // because there the result is JSON again.
    void compactText_data()
    {
        QTest::addColumn<QString>("json");  // empty: no value
        QTest::addColumn<QString>("expected");
        QTest::newRow("text as it is") << "\" a b \"" << " a b ";
        QTest::newRow("integer") << "120" << "120";
        // This is 2^64 - 1, which does not fit a qint64. Going through a double would round it to
        // 18446744073709551616.
        QTest::newRow("big unsigned") << "18446744073709551615" << "18446744073709551615";
        QTest::newRow("real") << "37.5" << "37.5";
        QTest::newRow("whole real keeps its point") << "65000.0" << "65000.0";
        QTest::newRow("tiny real") << "0.0000005" << "5e-7";
        QTest::newRow("huge real") << "1.5e21" << "1.5e+21";
        QTest::newRow("flag") << "false" << "false";
        QTest::newRow("null") << "null" << "";
        QTest::newRow("absent") << "" << "";
        QTest::newRow("nested reals") << "{\"a\":[37.5,1,{\"b\":2.0}],\"c\":\"x\\\"y\"}"
                                      << "{\"a\":[37.5,1,{\"b\":2.0}],\"c\":\"x\\\"y\"}";
        // JSON has no way to write infinity, so a nested one becomes null and the text stays valid
        // JSON.
        QTest::newRow("nested infinite real") << "[1e400]" << "[null]";
        QTest::newRow("empty list") << "[]" << "[]";
    }
    void compactText()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        if (json.isEmpty()) {
            QCOMPARE(json::compactText(nullptr), expected);
            return;
        }
        QCOMPARE(json::compactText(json::decode(json.toUtf8())), expected);
    }

    // A null member counts as absent, an empty text does not. A whole real loses its point here
    // (65000), unlike in compactText (65000.0).
    void memberText_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("expected");  // with "-" as the fall-back
        QTest::newRow("text as it is") << R"({"k":" a "})" << " a ";
        QTest::newRow("empty text is a text") << R"({"k":""})" << "";
        QTest::newRow("integer") << R"({"k":7})" << "7";
        QTest::newRow("whole real") << R"({"k":65000.0})" << "65000";
        QTest::newRow("flag") << R"({"k":true})" << "true";
        QTest::newRow("null") << R"({"k":null})" << "-";
        QTest::newRow("absent") << R"({"other":1})" << "-";
    }
    void memberText()
    {
        QFETCH(QString, object);
        QFETCH(QString, expected);
        const json::Value value = json::decode(object.toUtf8());
        QCOMPARE(json::memberTextOr(value.get_object(), "k", QStringLiteral("-")), expected);
        // Without a fall-back the reader gives an empty text. QCOMPARE holds a null and an empty
        // QString equal, so this does not say which of the two comes back.
        QCOMPARE(json::memberText(value.get_object(), "k"), expected == QLatin1String("-") ? QString() : expected);
    }

    // The readers whose rule differs from memberText's, side by side on one row each ("-" is the
    // fall-back where a reader takes one).
    void memberTextRules_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("string");   // memberString
        QTest::addColumn<QString>("filled");   // filledMemberTextOr
        QTest::addColumn<QString>("compact");  // memberCompactTextOr (memberCompactText: "" for "-")
        QTest::addColumn<QString>("trimmed");  // trimmedMemberText
        QTest::newRow("text") << R"({"k":" a "})" << " a " << " a " << " a " << "a";
        QTest::newRow("blank text") << R"({"k":"  "})" << "  " << "  " << "  " << "";
        // Only filledMemberTextOr replaces an empty text by the fall-back. The blank text of the
        // row above still counts as filled, because that reader does not trim.
        QTest::newRow("empty text") << R"({"k":""})" << "" << "-" << "" << "";
        QTest::newRow("integer") << R"({"k":7})" << "-" << "7" << "7" << "7";
        QTest::newRow("whole real") << R"({"k":65000.0})" << "-" << "65000" << "65000.0" << "65000.0";
        QTest::newRow("flag") << R"({"k":false})" << "-" << "false" << "false" << "false";
        // The two writers spell a nested real differently, 1.5E0 against 1.5, so they cannot be
        // swapped where the text is shown or compared.
        QTest::newRow("list") << R"({"k":[1.5,"x"]})" << "-" << R"([1.5E0,"x"])" << R"([1.5,"x"])" << R"([1.5,"x"])";
        QTest::newRow("null") << R"({"k":null})" << "-" << "-" << "-" << "";
        QTest::newRow("absent") << R"({"other":"a"})" << "-" << "-" << "-" << "";
    }
    void memberTextRules()
    {
        QFETCH(QString, object);
        QFETCH(QString, string);
        QFETCH(QString, filled);
        QFETCH(QString, compact);
        QFETCH(QString, trimmed);
        const json::Value value = json::decode(object.toUtf8());
        // row refers into value, which therefore has to stay alive until the last reader has run.
        const json::Object &row = value.get_object();
        const QString dash = QStringLiteral("-");
        QCOMPARE(json::memberString(row, "k", dash), string);
        QCOMPARE(json::memberString(row, "k"), string == dash ? QString() : string);
        QCOMPARE(json::filledMemberTextOr(row, "k", dash), filled);
        QCOMPARE(json::memberCompactTextOr(row, "k", dash), compact);
        QCOMPARE(json::memberCompactText(row, "k"), compact == dash ? QString() : compact);
        QCOMPARE(json::trimmedMemberText(row, "k"), trimmed);
    }

    void rejectsInvalidInput()
    {
        // The first input stops in the middle of an object. The second holds the byte 0xff, which
        // never occurs in UTF-8, inside a quoted text.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode("{\"a\":"));
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode("\"\xff\""));
    }

    void decodesLargeBodiesOnAWorker()
    {
        QByteArray big = "[";
        // The numbers take 88890 digits and 19999 commas; with the brackets the body is 108891
        // bytes.
        for (int i = 0; i < 20000; ++i)
            big += (i ? "," : "") + QByteArray::number(i);
        big += "]";
        // Guards the test itself: with a threshold above this size the call below would no longer
        // stand for a large body.
        QVERIFY(big.size() > json::kBackgroundDecodeThreshold);
        const json::Value v = run(json::decodeInBackground(big));
        QCOMPARE(int(v.as_array().size()), 20000);
        QByteArray broken = big;
        broken.chop(1);
        // The body breaks only after 20000 good numbers, and the blanks keep it large. The
        // DecodeError must still reach the caller that waits for the result.
        broken += "x" + QByteArray(70000, ' ');
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, run(json::decodeInBackground(broken)));
    }
};

class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripThroughFakeBackend()
    {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("POST", "/echo", 201, R"({"ok":true})");
        net::HttpRequest req;
        req.method = "POST";
        // Left unescaped, the & would begin a second query item and the server would read only
        // "BTC USDT" as the symbol.
        req.url = QUrl(backend.baseUrl() + "/echo?symbol=" + net::encodeComponent("BTC USDT&x"));
        req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
        req.body = R"({"a":1})";
        const net::HttpReply reply = run(net::send(req));
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.header("content-type").value_or(""), QByteArray("application/json"));
        QCOMPARE(json::boolean(json::decode(reply.body), "ok"), std::optional<bool>(true));
        QCOMPARE(backend.countOf("/echo"), 1);
        const RecordedRequest &got = backend.requests().front();
        QCOMPARE(got.query.queryItemValue("symbol", QUrl::FullyDecoded), QStringLiteral("BTC USDT&x"));
        // Sent as Authorization and looked up in lower case, since HTTP header names do not depend
        // on case.
        QCOMPARE(got.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(got.body, QByteArray(R"({"a":1})"));
    }

    void totalTimeLimitAbortsAHangingReply()
    {
        FakeBackend backend;
        QVERIFY(backend.start());
        // This reply never comes, so only the request's own time limit can end the wait.
        backend.on("GET", "/slow", FakeResponse::never());
        net::HttpRequest req;
        req.url = QUrl(backend.baseUrl() + "/slow");
        req.timeout = std::chrono::milliseconds(300);
        QElapsedTimer t;
        t.start();
        try {
            run(net::send(req));
            QFAIL("expected a time-out");
        } catch (const net::TransportError &e) {
            QCOMPARE(e.kind(), net::TransportFailure::Timeout);
        }
        // Ten times the limit leaves room for a slow machine, yet shows that the wait was not left
        // to a much longer one.
        QVERIFY(t.elapsed() < 3000);
    }

    void refusedConnectionIsClassified()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the listener leaves a port where
        // nothing answers, so the connection is refused at once instead of hanging.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        net::HttpRequest req;
        req.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
        try {
            run(net::send(req));
            QFAIL("expected a failure");
        } catch (const net::TransportError &e) {
            QCOMPARE(e.kind(), net::TransportFailure::ConnectionRefused);
        }
    }

    void multipartSendsTheFileNameOnly()
    {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("POST", "/upload", 200, "{}");
        net::HttpRequest req;
        req.method = "POST";
        req.url = QUrl(backend.baseUrl() + "/upload");
        // A field without a file name is a plain form value; the second field carries a file name
        // and a content type.
        req.multipart = QList<net::MultipartField>{{"note", "hello", std::nullopt, {}},
                                                   {"icon", "PNGDATA", QStringLiteral("icon.png"), "image/png"}};
        QCOMPARE(run(net::send(req)).status, 200);
        const QByteArray body = backend.requests().front().body;
        QVERIFY(body.contains("name=\"note\""));
        QVERIFY(body.contains("filename=\"icon.png\""));
        QVERIFY(body.contains("PNGDATA"));
    }

    void multipartFileNameCannotAddHeaderLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << QStringLiteral("icon 2.png") << QByteArray("icon 2.png");
        // If CR LF got through, the name would end its header line, add a Content-Type of its own
        // and even start the body. The characters are dropped, not replaced, so the rest is
        // joined.
        QTest::newRow("CR LF and a header") << QStringLiteral("logo.png\r\nContent-Type: text/html\r\n\r\n<html>.png")
                                            << QByteArray("logo.pngContent-Type: text/html<html>.png");
        QTest::newRow("lone LF") << QStringLiteral("a\nb.png") << QByteArray("ab.png");
        // Removing only characters below 0x20 would let DEL, U+0085 and U+2028 through.
        QTest::newRow("tab, DEL, C1 and a line separator")
            << QStringLiteral("a\tb\x7f") + QChar(0x85) + QChar(0x2028) + QStringLiteral("c.png") << QByteArray("abc.png");
        // A raw quote would close the filename parameter early. The percent sign of the next row
        // is encoded too, so a name that already contains %22 cannot be mistaken for an encoded
        // quote.
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c.png") << QByteArray("a%22b%5Cc.png");
        QTest::newRow("percent") << QStringLiteral("100%.png") << QByteArray("100%25.png");
        QTest::newRow("non-ASCII") << QStringLiteral("标志 é.png") << QByteArray("%E6%A0%87%E5%BF%97 %C3%A9.png");
        // QString holds this character as two UTF-16 units. They must be encoded together to give
        // the four UTF-8 bytes; taken one by one they are not valid.
        QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80.png") << QByteArray("%F0%9F%98%80.png");
        // Nothing is left after the line breaks are dropped, so the name falls back to "file"
        // rather than being empty.
        QTest::newRow("only line breaks") << QStringLiteral("\r\n") << QByteArray("file");
    }
    // The part's header lines on the wire are exactly the two the writer means, whatever the name.
    void multipartFileNameCannotAddHeaderLines()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        QCOMPARE(net::multipartFileName(name), sent);
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("POST", "/upload", 200, "{}");
        net::HttpRequest req;
        req.method = "POST";
        req.url = QUrl(backend.baseUrl() + "/upload");
        req.multipart = QList<net::MultipartField>{{"note", "hello", std::nullopt, {}}, {"icon", "PNGDATA", name, "image/png"}};
        QCOMPARE(run(net::send(req)).status, 200);
        const QList<MultipartPart> parts = multipartParts(backend.requests().front());
        QCOMPARE(parts.size(), 2);
        // A line break that survived in the name would show here as a third header line.
        QCOMPARE(parts[1].headerLines.size(), 2);
        QCOMPARE(parts[1].header("Content-Disposition"), "form-data; name=\"icon\"; filename=\"" + sent + "\"");
        QCOMPARE(parts[1].header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(parts[1].body, QByteArray("PNGDATA"));
    }

    void streamRoundTripThroughFakeExchange()
    {
        FakeExchange exchange;
        QVERIFY(exchange.start());
        QWebSocket socket;
        socket.open(QUrl(exchange.streamUrl() + "/stream?streams=btcusdt@miniTicker"));
        // The exchange must have the client before sendToAll, or the message would go to nobody.
        QVERIFY(exchange.waitForClients(1));
        QCOMPARE(exchange.connectionUrls().front().query(), QStringLiteral("streams=btcusdt@miniTicker"));
        QStringList got;
        // Connected before the exchange sends, so the message cannot arrive unheard.
        connect(&socket, &QWebSocket::textMessageReceived, this, [&](const QString &m) { got << m; });
        exchange.sendToAll(FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
        // The QTRY macros keep the event loop running while they wait. A plain check would run
        // before the socket's signals are delivered.
        QTRY_VERIFY(!got.isEmpty());
        QVERIFY(got.front().contains("miniTicker") || got.front().contains("24hrMiniTicker"));
        socket.sendTextMessage("ping");
        QTRY_VERIFY(exchange.receivedMessages().contains("ping"));
        exchange.closeAll();
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }
};

// The moc include after these lines is needed because the Q_OBJECT classes are defined in a source
// file, not in a header.
QV_TEST_CLASS(NumberTextTest)
QV_TEST_CLASS(JsonTest)
QV_TEST_CLASS(HttpTest)
#include "core_test.moc"
