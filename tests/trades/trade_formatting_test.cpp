#include "support/test_registry.h"

#include "core/json.h"
#include "signal_vocabulary/column_values.h"
#include "settings/widgets/trade_row_title.h"
#include "trades/book/trade_record.h"

#include <QTest>
#include <QToolTip>

namespace {

json::Value tradeValueOf(const QByteArray &jsonText)
{
    return json::decode("{\"v\":" + jsonText + "}").as_object().at("v");
}

} // namespace

class TradeFormattingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trimmedNumber_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QByteArray("27123.5") << "27123.5";
        QTest::newRow("whole") << QByteArray("100") << "100";
        QTest::newRow("eight decimals rounded") << QByteArray("0.000123456789") << "0.00012346";
        QTest::newRow("negative text") << QByteArray("\"-2.50\"") << "-2.5";
        QTest::newRow("zero") << QByteArray("0") << "0";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("empty text") << QByteArray("\"\"") << "";
        QTest::newRow("not numeric") << QByteArray("\"n/a\"") << "";
        QTest::newRow("boolean") << QByteArray("true") << "";
        // No number either: 1e400 reads as an infinity, and "NaN" as no number.
        QTest::newRow("1e400") << QByteArray("1e400") << "";
        QTest::newRow("NaN text") << QByteArray("\"NaN\"") << "";
    }
    void trimmedNumber()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const json::Value v = tradeValueOf(value);
        QCOMPARE(trades::formatTrimmedNumber(&v), text);
        QCOMPARE(trades::formatTrimmedNumber(nullptr), QString());
    }

    // The shared cell formatter read against the trade columns.
    void columnValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("leverage") << "leverage" << QByteArray("20") << "20x";
        QTest::newRow("leverage real") << "leverage" << QByteArray("10.0") << "10x";
        QTest::newRow("leverage cut") << "leverage" << QByteArray("\"12.7\"") << "12x";
        QTest::newRow("leverage none") << "leverage" << QByteArray("null") << "1x";
        QTest::newRow("leverage text") << "leverage" << QByteArray("\"high\"") << "1x";
        QTest::newRow("entry price text") << "entry_price" << QByteArray("\"1,234.5\"") << "1,234.50";
        QTest::newRow("price") << "exit_price" << QByteArray("27123.5") << "27,123.50";
        QTest::newRow("dollar text") << "sl" << QByteArray("\"$1,234\"") << "1,234.00";
        QTest::newRow("tiny") << "tp" << QByteArray("0.000012345678") << "0.00001235";
        QTest::newRow("dash") << "trailing_sl" << QByteArray("\"-\"") << "-";
        QTest::newRow("price none") << "tp2" << QByteArray("null") << "-";
        QTest::newRow("pnl in capitals") << "PNL" << QByteArray("3") << "3.00";
        QTest::newRow("pct") << "win_pct" << QByteArray("12.345") << "12.35";
        QTest::newRow("pct not a number") << "win_pct" << QByteArray("\"n/a\"") << "-";
        QTest::newRow("score text") << "bull_score" << QByteArray("\"8.250\"") << "8.25";
        QTest::newRow("point left") << "bear_score" << QByteArray("\"3.000\"") << "3";
        QTest::newRow("timeframe") << "timeframe" << QByteArray("\"15m\"") << "15m";
        QTest::newRow("exponent kept") << "ratio" << QByteArray("\"1e-7\"") << "1e-7";
    }
    void columnValue()
    {
        QFETCH(QString, column);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const json::Value v = tradeValueOf(value);
        QCOMPARE(sig::formatColumnValue(column, sig::SignalValue(v)), text);
    }

    void recordReaders()
    {
        const json::Object trade = json::decode(R"({"status":"OPEN","direction":"long","margin_mode":"ISOLATED",
            "confidence_score":"n/a"})").as_object();
        QVERIFY(!trades::isOpenTrade(trade));
        QVERIFY(!trades::isLongTrade(trade));
        QVERIFY(trades::isIsolatedTrade(trade));
        QCOMPARE(trades::tradeConfidenceOr80(trade), 80.0);
        const json::Object open = json::decode(R"({"status":"open","direction":"LONG","confidence_score":"65.5"})").as_object();
        QVERIFY(trades::isOpenTrade(open));
        QVERIFY(trades::isLongTrade(open));
        QVERIFY(!trades::isIsolatedTrade(open));
        QCOMPARE(trades::tradeConfidenceOr80(open), 65.5);
        QCOMPARE(trades::tradesOfReply(json::decode(R"({"trades":null})").as_object()).size(), size_t(0));
        QCOMPARE(trades::tradesOfReply(json::decode(R"({"trades":[{"id":1},{"id":2}]})").as_object()).size(), size_t(2));
    }

    // The editable title: its key, tooltip, icon room and activation by mouse and keyboard.
    void editableTitle()
    {
        const json::Object manual = json::decode(R"({"id":5,"signal_candle_time":null})").as_object();
        int edits = 0;
        settings::TradeRowTitle plain(QStringLiteral("5"), manual);
        settings::TradeRowTitle editable(QStringLiteral("5"), manual, [&] { ++edits; });
        QVERIFY(!plain.isEditable());
        QVERIFY(editable.isEditable());
        QCOMPARE(editable.objectName(), QStringLiteral("trade-id-manage:5"));
        QCOMPARE(editable.toolTip(), QStringLiteral("Edit or close this trade"));
        QVERIFY(editable.isManual());
        QCOMPARE(editable.sizeHint().width(),
                 plain.sizeHint().width() + settings::kTradeEditGap + settings::kTradeEditIconSize);
        QCOMPARE(editable.sizeHint().height(), plain.sizeHint().height() + 2 * settings::kTradeEditPadding);
        editable.resize(editable.sizeHint());
        QTest::mouseClick(&editable, Qt::LeftButton);
        QTest::keyClick(&editable, Qt::Key_Return);
        QTest::keyClick(&editable, Qt::Key_Space);
        QCOMPARE(edits, 3);
        QTest::mouseClick(&plain, Qt::LeftButton);
        QCOMPARE(edits, 3);
    }
};

QV_TEST_CLASS(TradeFormattingTest)
#include "trade_formatting_test.moc"
