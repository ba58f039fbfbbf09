// The device-side shaping of a Scanner Intelligence reply: the leaderboard's filters, sort, ties
// and length, the rotation rows that follow it, the funnel of a coin, the coin-filtered lists and
// the lenient readers.
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "core/json.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_export.h"
#include "signals/intelligence/scanner_row_shaping.h"

#include <QTest>

namespace row_shaping_test_parts {

// Returns the object by value, so it outlives the decoded temporary. ScannerRows holds pointers to
// row objects, so the tests keep the reply in a local while they read rows from it.
json::Object replyOf(const QByteArray &text)
{
    return json::decode(text).as_object();
}

// Joins the symbols in row order, so one comparison checks which rows are left and how they are
// sorted. No rows give an empty text, which is what the "missing confidence" case expects.
QString symbolsOf(const sig::ScannerRows &rows)
{
    QStringList symbols;
    for (const json::Object *row : rows)
        symbols << json::memberText(*row, "symbol");
    return symbols.join(QLatin1Char(','));
}

// The rotation reply carries the leaderboard, the funnel and the confluence rows as well, so one
// fixture serves most tests here.
QByteArray board()
{
    return testsupport::FakeBackend::fixture(QStringLiteral("signals/scanner_intelligence_rotation.json"));
}

} // namespace row_shaping_test_parts

using namespace row_shaping_test_parts;

class ScannerRowShapingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fixture's leaderboard has four coins, AAA to DDD. The rows vary one choice at a time
    // from the neutral set ALL, ALL, ALL, 0, opportunity, 12, so a failure points to a single
    // filter, sort or limit.
    void leaderboard_data()
    {
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("event");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("opportunity, ties by symbol") << "ALL" << "ALL" << "ALL" << 0.0 << "opportunity" << 12 << "BBB,AAA,CCC,DDD";
        QTest::newRow("unknown sort is opportunity") << "ALL" << "ALL" << "ALL" << 0.0 << "newest" << 12 << "BBB,AAA,CCC,DDD";
        QTest::newRow("confidence, text read") << "ALL" << "ALL" << "ALL" << 0.0 << "confidence" << 12 << "BBB,CCC,AAA,DDD";
        QTest::newRow("stability") << "ALL" << "ALL" << "ALL" << 0.0 << "stability" << 12 << "AAA,BBB,CCC,DDD";
        QTest::newRow("breakout") << "ALL" << "ALL" << "ALL" << 0.0 << "breakout" << 12 << "AAA,CCC,BBB,DDD";
        QTest::newRow("confidence text passes 70") << "ALL" << "ALL" << "ALL" << 70.0 << "opportunity" << 12 << "BBB,CCC";
        // A missing confidence is no reason to drop a row while the minimum is 0, as all four
        // coins in the first case show; the smallest step above 0 drops it.
        QTest::newRow("missing confidence fails above 0") << "ALL" << "NEUTRAL" << "ALL" << 0.1 << "opportunity" << 12 << "";
        QTest::newRow("direction matches lower case") << "ALL" << "BULLISH" << "ALL" << 0.0 << "opportunity" << 12 << "AAA,CCC";
        QTest::newRow("watch drops 0 and missing") << "ALL" << "ALL" << "WATCH" << 0.0 << "opportunity" << 12 << "AAA";
        QTest::newRow("early") << "ALL" << "ALL" << "EARLY" << 0.0 << "opportunity" << 12 << "DDD";
        // An event that is not known filters nothing, just as an unknown sort falls back to
        // opportunity; neither empties the board.
        QTest::newRow("unknown event keeps all") << "ALL" << "ALL" << "LATE" << 0.0 << "opportunity" << 12 << "BBB,AAA,CCC,DDD";
        QTest::newRow("coin filter") << "CCC" << "ALL" << "ALL" << 0.0 << "opportunity" << 12 << "CCC";
        QTest::newRow("limited to 2") << "ALL" << "ALL" << "ALL" << 0.0 << "opportunity" << 2 << "BBB,AAA";
    }
    void leaderboard()
    {
        QFETCH(QString, coin);
        QFETCH(QString, direction);
        QFETCH(QString, event);
        QFETCH(double, minimum);
        QFETCH(QString, sort);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const json::Object reply = replyOf(board());
        // Filled by position: coin, direction, event, minimum, sort, limit. The first three are
        // all texts, so swapping two of them would still compile.
        sig::ScannerRowFilters filters{coin, direction, event, minimum, sort, limit};
        QCOMPARE(symbolsOf(sig::leaderboardRows(reply, filters)), expected);
    }

    void limitCutsOnlyTheLimitedForm()
    {
        QByteArray text = "{\"leaderboard\":[";
        // Thirty coins, C100 to C129, with equal counts, so the tie rule alone orders them. With
        // three digits throughout, order by text is also order by number.
        for (int i = 0; i < 30; ++i)
            text += QByteArray(i ? "," : "") + "{\"symbol\":\"C" + QByteArray::number(100 + i) + "\",\"confirmed_count\":1}";
        text += "],\"rotation\":[{\"symbol\":\"C129\"},{\"symbol\":\"C100\"}]}";
        const json::Object reply = replyOf(text);
        const sig::ScannerRowFilters filters;
        // The third argument false asks for the whole board, 30 rows; by default the filters' own
        // limit of 12 applies.
        QCOMPARE(sig::leaderboardRows(reply, filters, false).size(), size_t(30));
        QCOMPARE(sig::leaderboardRows(reply, filters).size(), size_t(12));
        // The rotation follows the limited board: C100 to C111 make the first twelve, so C100
        // stays and C129 goes although it is listed first.
        QCOMPARE(symbolsOf(sig::rotationRows(reply, filters)), QStringLiteral("C100"));
    }

    void rotationFollowsTheLeaderboard()
    {
        const json::Object reply = replyOf(board());
        sig::ScannerRowFilters filters;
        // The leaderboard decides which coins appear, not their order: the rotation list keeps its
        // own, DDD first, where the board starts with BBB. With BULLISH the board holds only AAA
        // and CCC, and so do the rotation rows.
        QCOMPARE(symbolsOf(sig::rotationRows(reply, filters)), QStringLiteral("DDD,BBB,AAA,CCC"));
        filters.directionFilter = QStringLiteral("BULLISH");
        QCOMPARE(symbolsOf(sig::rotationRows(reply, filters)), QStringLiteral("AAA,CCC"));
    }

    void funnelAndCoinLists()
    {
        const json::Object reply = replyOf(board());
        sig::ScannerRowFilters filters;
        // Without a coin the counts are those of the market, 5; with AAA they come from the coin's
        // own funnel, 1.
        QCOMPARE(json::integer(json::Value(sig::funnelData(reply, filters)), QStringLiteral("early")), std::optional<qint64>(5));
        filters.rotationSymbolFilter = QStringLiteral("AAA");
        QCOMPARE(json::integer(json::Value(sig::funnelData(reply, filters)), QStringLiteral("early")), std::optional<qint64>(1));
        // Both rows of the coin are kept; confluence rows are filtered here, not merged.
        QCOMPARE(symbolsOf(sig::confluenceRows(reply, filters)), QStringLiteral("AAA,AAA"));
        QVERIFY(sig::outcomeRows(reply, filters).empty());
        filters.rotationSymbolFilter = QStringLiteral("BBB");
        // A coin without a funnel gives an empty object. It must not fall back to the market's
        // counts, which would then be shown as the coin's.
        QVERIFY(sig::funnelData(reply, filters).empty());
        filters.rotationSymbolFilter = QStringLiteral("ZZZ");
        QVERIFY(sig::funnelData(reply, filters).empty());
    }

    // Each value is read once as a whole number and once as a real. Anything that is neither a
    // number nor a finite decimal text reads as 0 in both.
    void readers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<double>("real");
        QTest::newRow("integer") << QByteArray("12") << qint64(12) << 12.0;
        QTest::newRow("real truncates") << QByteArray("2.9") << qint64(2) << 2.9;
        // Truncation goes towards zero: -2.9 gives -2, where rounding down would give -3.
        QTest::newRow("negative real") << QByteArray("-2.9") << qint64(-2) << -2.9;
        QTest::newRow("whole text") << QByteArray("\" 7 \"") << qint64(7) << 7.0;
        // The whole-number reader takes text only in integer form, so "12.0" gives 0 while the
        // real reader gives 12. The number 2.9, by contrast, is truncated.
        QTest::newRow("text 12.0") << QByteArray("\"12.0\"") << qint64(0) << 12.0;
        QTest::newRow("text 2.5") << QByteArray("\"2.5\"") << qint64(0) << 2.5;
        // Kept out on purpose of sorting: a NaN compares false with every number and would break
        // the order of a sort.
        QTest::newRow("nan") << QByteArray("\"nan\"") << qint64(0) << 0.0;
        QTest::newRow("inf") << QByteArray("\"inf\"") << qint64(0) << 0.0;
        QTest::newRow("hex") << QByteArray("\"0x10\"") << qint64(0) << 0.0;
        QTest::newRow("null") << QByteArray("null") << qint64(0) << 0.0;
        QTest::newRow("true") << QByteArray("true") << qint64(0) << 0.0;
        QTest::newRow("object") << QByteArray("{}") << qint64(0) << 0.0;
    }
    void readers()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, whole);
        QFETCH(double, real);
        const json::Value v = json::decode(value);
        QCOMPARE(sig::readIntOrZero(&v), whole);
        QCOMPARE(sig::readDoubleOrZero(&v), real);
        // A null pointer stands for an absent member and reads as 0, so callers can pass on a
        // lookup that found nothing.
        QCOMPARE(sig::readIntOrZero(nullptr), qint64(0));
    }

    void lists()
    {
        const json::Value v = json::decode(R"(["BTC", "", 5, null, {"a":1}])");
        // Empty texts and nulls are dropped, 5 becomes "5" and an object becomes its JSON text, so
        // five members give three. A lone text is not taken for a list of one.
        QCOMPARE(json::textList(&v), (QStringList{QStringLiteral("BTC"), QStringLiteral("5"), QStringLiteral("{\"a\":1}")}));
        const json::Value text = json::decode("\"BTC\"");
        QVERIFY(json::textList(&text).isEmpty());
        // Only objects count as rows, so of the five members one is left; a null pointer gives no
        // rows.
        QCOMPARE(json::rowList(&v).size(), size_t(1));
        QVERIFY(json::rowList(nullptr).empty());
    }
};

QV_TEST_CLASS(ScannerRowShapingTest)
#include "scanner_row_shaping_test.moc"
