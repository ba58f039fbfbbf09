/*
 * Checks how trade values from the backend turn into record fields and display text. The data rows
 * hold raw JSON source instead of C++ values, so every case passes through json::decode before a
 * formatter or record reader sees it, and results are compared as exact strings. Qt Test runs a
 * slot once per row of the slot with the same name plus _data, and QFETCH finds a column by its
 * name and type, so the two must change together. The last test leaves the decoding path and
 * drives the title widget with mouse and key events. The tests share no state.
 */
#include "support/test_registry.h"

#include "core/json.h"
#include "signal_vocabulary/column_values.h"
#include "settings/widgets/trade_row_title.h"
#include "trades/book/trade_list_row.h"
#include "trades/book/trade_record.h"

#include <QTest>
#include <QToolTip>

namespace {

// Wraps the text in an object so that a bare scalar can be decoded, then hands out the value under
// "v". The argument must be valid JSON itself: a string needs its own quotes, as in "\"-2.50\"".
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
        // Eight decimals are kept: 0.00012345|6789 rounds up to 0.00012346.
        QTest::newRow("eight decimals rounded") << QByteArray("0.000123456789") << "0.00012346";
        QTest::newRow("negative text") << QByteArray("\"-2.50\"") << "-2.5";
        QTest::newRow("zero") << QByteArray("0") << "0";
        // A value that is not a number gives empty text, not "0", so it stays apart from the real
        // zero above.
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
        // A null pointer is accepted too and gives empty text like a JSON null.
        QCOMPARE(trades::formatTrimmedNumber(nullptr), QString());
    }

    // The shared cell formatter read against the trade columns.
    void columnValue_data()
    {
        // The column name picks the formatting rule, so the same input can give different text:
        // null is "1x" for leverage but "-" for a price.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("leverage") << "leverage" << QByteArray("20") << "20x";
        QTest::newRow("leverage real") << "leverage" << QByteArray("10.0") << "10x";
        // Leverage is cut, not rounded: 12.7 gives 12x, never 13x.
        QTest::newRow("leverage cut") << "leverage" << QByteArray("\"12.7\"") << "12x";
        QTest::newRow("leverage none") << "leverage" << QByteArray("null") << "1x";
        QTest::newRow("leverage text") << "leverage" << QByteArray("\"high\"") << "1x";
        // Grouping commas, and the dollar sign further down, are accepted on input; the number is
        // then grouped again and given two decimals.
        QTest::newRow("entry price text") << "entry_price" << QByteArray("\"1,234.5\"") << "1,234.50";
        QTest::newRow("price") << "exit_price" << QByteArray("27123.5") << "27,123.50";
        QTest::newRow("dollar text") << "sl" << QByteArray("\"$1,234\"") << "1,234.00";
        // Two decimals would show this price as 0.00, so it gets eight: 0.00001234|5678 rounds to
        // 0.00001235.
        QTest::newRow("tiny") << "tp" << QByteArray("0.000012345678") << "0.00001235";
        QTest::newRow("dash") << "trailing_sl" << QByteArray("\"-\"") << "-";
        QTest::newRow("price none") << "tp2" << QByteArray("null") << "-";
        // The capitals must not stop the column from being treated as a number: 3 becomes 3.00.
        QTest::newRow("pnl in capitals") << "PNL" << QByteArray("3") << "3.00";
        QTest::newRow("pct") << "win_pct" << QByteArray("12.345") << "12.35";
        QTest::newRow("pct not a number") << "win_pct" << QByteArray("\"n/a\"") << "-";
        // Scores lose their trailing zeros, and when no decimals remain, as with 3.000 below, the
        // point goes as well.
        QTest::newRow("score text") << "bull_score" << QByteArray("\"8.250\"") << "8.25";
        QTest::newRow("point left") << "bear_score" << QByteArray("\"3.000\"") << "3";
        QTest::newRow("timeframe") << "timeframe" << QByteArray("\"15m\"") << "15m";
        // Text in exponent form comes through unchanged, neither expanded nor trimmed.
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
        // Status and direction are matched with exact case: "OPEN" is not open and "long" is not
        // long, while the second record has the spellings that count.
        const trades::StrategyTrade trade = trades::readStrategyTrade(json::decode(R"({"status":"OPEN","direction":"long",
            "margin_mode":"ISOLATED","confidence_score":"n/a"})").as_object());
        QVERIFY(!trade.open);
        QVERIFY(!trade.isLong);
        QVERIFY(trade.isolated);
        // A confidence that is not a number falls back to 80; the numeric text "65.5" below is
        // used as it stands.
        QCOMPARE(trades::tradeConfidenceOr80(trade), 80.0);
        const trades::StrategyTrade open = trades::readStrategyTrade(
            json::decode(R"({"status":"open","direction":"LONG","confidence_score":"65.5"})").as_object());
        QVERIFY(open.open);
        QVERIFY(open.isLong);
        QVERIFY(!open.isolated);
        QCOMPARE(trades::tradeConfidenceOr80(open), 65.5);
        QCOMPARE(trades::readStrategyTradesReply(json::decode(R"({"trades":null})").as_object()).size(), 0);
        QCOMPARE(trades::readStrategyTradesReply(json::decode(R"({"trades":[{"id":1},{"id":2}]})").as_object()).size(), 2);
    }

    // The listing's rows read from the kept reply: the objects in order, whatever else the list holds.
    void listedRows_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("objects only") << QByteArray(R"({"trades":[{"id":1},{"id":"2"},{"id":3}]})") << QStringList{"1", "2", "3"};
        // Positions count objects only: the trade with id 2 is at(1), although it is the fifth
        // element of the JSON list.
        QTest::newRow("others between") << QByteArray(R"({"trades":["x",{"id":1},null,7,{"id":2},[]]})") << QStringList{"1", "2"};
        QTest::newRow("no objects") << QByteArray(R"({"trades":["x",null]})") << QStringList{};
        QTest::newRow("null list") << QByteArray(R"({"trades":null})") << QStringList{};
        QTest::newRow("no list") << QByteArray(R"({"trade":[{"id":1}]})") << QStringList{};
    }
    void listedRows()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, ids);
        // The decoded reply is a temporary that ends with this statement, so the loop below relies
        // on the rows keeping the data themselves.
        const trades::StrategyTradeRows rows(json::decode(reply).as_object());
        QStringList read;
        for (qsizetype i = 0; i < rows.size(); ++i)
            read << rows.at(i).idText;
        QCOMPARE(read, ids);
        QCOMPARE(rows.isEmpty(), ids.isEmpty());
    }

    // What a listed trade reads from each value: the id an update is sent for, the row's texts, the
    // status and the PnL, whatever type the backend gave.
    void tradeRecordRules_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<QString>("id");  // "none" when no update can be sent
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("pnl");
        // Numbers and numeric texts are read alike: the text "70000.00" becomes TP 70000 and the
        // text "12.5" a PnL of 12.50.
        QTest::newRow("numbers and texts")
            << QByteArray(R"({"id":41,"symbol":"BTC/USDT","direction":"LONG","leverage":20,"margin_mode":"ISOLATED",
                "sl":65000,"tp":"70000.00","status":"open","pnl":"12.5"})")
            << "41" << QString::fromUtf8("BTC/USDT · LONG · 20x Isolated") << "SL 65000  TP 70000" << true << "12.50";
        // A missing symbol or direction leaves its place empty but keeps the separators. Missing
        // leverage reads as 1x and a missing margin mode as Cross.
        QTest::newRow("id text trimmed") << QByteArray(R"({"id":" 7 ","sl":1,"tp":2})") << "7"
                                         << QString::fromUtf8(" ·  · 1x Cross") << "SL 1  TP 2" << false << "";
        // Rounding 4.5 would name some other trade, so the record gets no id at all.
        QTest::newRow("fraction id") << QByteArray(R"({"id":4.5})") << "none" << QString::fromUtf8(" ·  · 1x Cross")
                                     << "SL   TP " << false << "";
        // This is 2^64 - 1, above the signed 64-bit limit of 9223372036854775807. It must end up
        // as no id, not wrap to -1.
        QTest::newRow("id past the integer range") << QByteArray(R"({"id":18446744073709551615})") << "none"
                                                   << QString::fromUtf8(" ·  · 1x Cross") << "SL   TP " << false << "";
        // A null trailing stop drops the TSL part, whereas the unreadable "n/a" in the next row
        // keeps the label with nothing after it.
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"sl":null,"tp":1,"trailing_sl":null,"pnl":null})") << "none"
                               << QString::fromUtf8(" ·  · 1x Cross") << "SL   TP 1" << false << "";
        QTest::newRow("trailing stop not numeric") << QByteArray(R"({"sl":1,"tp":2,"trailing_sl":"n/a"})") << "none"
                                                   << QString::fromUtf8(" ·  · 1x Cross") << "SL 1  TP 2  TSL " << false << "";
        QTest::newRow("trailing stop text") << QByteArray(R"({"sl":1,"tp":2,"trailing_sl":"98.50","pnl":-3})") << "none"
                                            << QString::fromUtf8(" ·  · 1x Cross") << "SL 1  TP 2  TSL 98.5" << false << "-3.00";
        // Near misses take the defaults: status 1 is not open, lower-case "isolated" gives Cross,
        // and "high" gives 1x.
        QTest::newRow("status and mode not exact")
            << QByteArray(R"({"id":"9","status":1,"direction":"SHORT","margin_mode":"isolated","leverage":"high","pnl":"n/a"})")
            << "9" << QString::fromUtf8(" · SHORT · 1x Cross") << "SL   TP " << false << "";
    }
    void tradeRecordRules()
    {
        QFETCH(QByteArray, trade);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, open);
        QFETCH(QString, pnl);
        // Each list also carries a text element, so every row checks again that only the object
        // becomes a trade.
        const QList<trades::StrategyTrade> listed
            = trades::readStrategyTradesReply(json::decode("{\"trades\":[" + trade + ",\"skipped\"]}").as_object());
        QCOMPARE(listed.size(), 1);
        const trades::StrategyTrade &t = listed.first();
        // The id and the PnL are optional; "none" and empty text stand for unset, which keeps them
        // apart from a real 0.
        QCOMPARE(t.id ? QString::number(*t.id) : QStringLiteral("none"), id);
        QCOMPARE(trades::tradeRowTitleText(t, QStringLiteral("Isolated"), QStringLiteral("Cross")), title);
        QCOMPARE(trades::tradeRowSubtitle(t), subtitle);
        QCOMPARE(t.open, open);
        QCOMPARE(t.pnl ? QString::number(*t.pnl, 'f', 2) : QString(), pnl);
    }

    // The editable title: its key, tooltip, icon room and activation by mouse and keyboard.
    void editableTitle()
    {
        // With a null signal_candle_time the trade is expected to count as manual, which
        // isManual() confirms below.
        const json::Object manual = json::decode(R"({"id":5,"signal_candle_time":null})").as_object();
        int edits = 0;
        settings::TradeRowTitle plain(QStringLiteral("5"), settings::isManualTrade(manual));
        // The callback is what makes a title editable; plain gets none. It captures edits by
        // reference, so edits is declared first and outlives the widget.
        settings::TradeRowTitle editable(QStringLiteral("5"), settings::isManualTrade(manual), [&] { ++edits; });
        QVERIFY(!plain.isEditable());
        QVERIFY(editable.isEditable());
        QCOMPARE(editable.objectName(), QStringLiteral("trade-id-manage:5"));
        QCOMPARE(editable.toolTip(), QStringLiteral("Edit or close this trade"));
        QVERIFY(editable.isManual());
        // Comparing with the plain title keeps the check independent of the font. The padding
        // counts twice, above and below the text.
        QCOMPARE(editable.sizeHint().width(),
                 plain.sizeHint().width() + settings::kTradeEditGap + settings::kTradeEditIconSize);
        QCOMPARE(editable.sizeHint().height(), plain.sizeHint().height() + 2 * settings::kTradeEditPadding);
        // The widget is never shown, so no layout gives it a size; the click lands at the centre
        // of the size set here.
        editable.resize(editable.sizeHint());
        QTest::mouseClick(&editable, Qt::LeftButton);
        QTest::keyClick(&editable, Qt::Key_Return);
        QTest::keyClick(&editable, Qt::Key_Space);
        // One edit each for the click, Return and Space. The click on the plain title must then
        // leave the count at 3.
        QCOMPARE(edits, 3);
        QTest::mouseClick(&plain, Qt::LeftButton);
        QCOMPARE(edits, 3);
    }
};

// The .moc include below is needed because a Q_OBJECT class defined in a .cpp file must have its
// generated meta-object code compiled along with it.
QV_TEST_CLASS(TradeFormattingTest)
#include "trade_formatting_test.moc"
