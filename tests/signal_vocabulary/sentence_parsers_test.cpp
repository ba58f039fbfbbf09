/*
 * Feeds short English status sentences to four parsers and compares the phrase each gives back in
 * the language asked for. QTest runs parse_data() first to build the table, then parse() once per
 * row. A row's first column picks the parser from a shared map, the second picks the catalogue,
 * and the result goes through shown() so that it can be compared as plain text. Rows that expect
 * kNoLabel demand that the parser decline the sentence outright instead of translating half of it.
 */
#include "support/test_registry.h"
#include "vocabulary_test_support.h"

#include "signal_vocabulary/sentence_parsers.h"

#include <QTest>

#include <functional>
#include <map>

using namespace sigtest;

namespace {

using ParserFn = std::function<std::optional<QString>(const l10n::AppLocalizations &, const QString &)>;

// The map is built on the first call and kept for the run, so the returned reference stays valid
// between rows. Its keys are the words used in the "parser" column, and a new parser must take the
// catalogue first and the text second to fit ParserFn.
const std::map<QString, ParserFn> &sentenceParsers()
{
    static const std::map<QString, ParserFn> parsers = {
        {QStringLiteral("trend"), sig::formatTrendReason},
        {QStringLiteral("intraday"), sig::formatIntradayMacdReason},
        {QStringLiteral("collapse"), sig::formatCollapseReason},
        {QStringLiteral("htf"), sig::formatHtfAlignmentDetails},
    };
    return parsers;
}

} // namespace

class SentenceParsersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Serves as input and as expected text in the English row, which pins that a sentence
        // already in its final form comes back unchanged.
        const QString history = QStringLiteral("Insufficient pro-grade trend history: 1d candles 120/200, 4h candles 300/500");
        // The input starts with a small "d" and the result with a capital one: matching ignores
        // case, and the spelling comes from the label, not from the input.
        QTest::newRow("trend sentence") << "trend" << "en" << "daily uptrend with positive 4h ADX/DI" << "Daily uptrend with positive 4h ADX/DI";
        QTest::newRow("trend sentence ms") << "trend" << "ms" << "Low 4h ADX or ATR" << "ADX atau ATR 4j rendah";
        QTest::newRow("trend sentence zh_Hant") << "trend" << "zh_Hant" << "No directional pattern matched" << "未匹配到方向性型態";
        QTest::newRow("history en") << "trend" << "en" << history << history;
        // Only the fixed wording and the word for candles change; intervals, counts and the comma
        // between parts are carried over as they are.
        QTest::newRow("history zh") << "trend" << "zh" << history << "专业级趋势历史不足：1d K线 120/200, 4h K线 300/500";
        QTest::newRow("history ms") << "trend" << "ms" << "Insufficient pro-grade trend history: 1d candles 120/200"
                                    << "Sejarah trend gred profesional tidak mencukupi: 1d lilin 120/200";
        // The interval is copied as typed, so 1D keeps its capital, while the words around it
        // return in the label's own case.
        QTest::newRow("history upper case keeps 1D") << "trend" << "en" << "INSUFFICIENT PRO-GRADE TREND HISTORY: 1D CANDLES 1/2"
                                                    << "Insufficient pro-grade trend history: 1D candles 1/2";
        // The first part reads well, but "bars" spoils the second, and one bad part rejects the
        // whole sentence.
        QTest::newRow("history, bars instead of candles") << "trend" << "en"
                                                          << "Insufficient pro-grade trend history: 1d candles 120/200, 4h bars 10/20" << kNoLabel;
        // Two blanks inside the fixed wording are enough to fail, so the parser does not fold
        // blanks before it compares.
        QTest::newRow("history, extra inner blank") << "trend" << "en" << "Insufficient pro-grade  trend history: 1d candles 1/2" << kNoLabel;
        QTest::newRow("history, counts not have/need") << "trend" << "en" << "Insufficient pro-grade trend history: 1d candles 120" << kNoLabel;

        // Side words are replaced wherever they stand, "bull" becoming "Bullish", while the
        // numbers pass through as text, sign and decimals included.
        QTest::newRow("preset") << "intraday" << "en" << "Preset MACD long; confirmations=3; bull=2 bear=-1.5"
                                << "Preset MACD Long; Confirmations=3; Bullish=2 Bearish=-1.5";
        QTest::newRow("preset zh") << "intraday" << "zh" << "Preset MACD SHORT; confirmations=3; bull=2 bear=-1.5"
                                   << "预设 MACD 做空; 确认项=3; 看涨=2 看跌=-1.5";
        QTest::newRow("no preset ms") << "intraday" << "ms" << "No preset MACD alignment: bull=0.5 bear=1"
                                      << "Tiada penjajaran MACD pratetap: Menaik=0.5 Menurun=1";
        QTest::newRow("fast") << "intraday" << "en" << "15m 1h LONG; confirmations=2; bull=3 bear=0"
                              << "15m 1h Long; Confirmations=2; Bullish=3 Bearish=0";
        // Here the side follows an equals sign instead of a blank, and it is still translated.
        QTest::newRow("no fast") << "intraday" << "en" << "No fast MACD alignment: 15m 1h=short; bull=0 bear=2"
                                 << "No fast MACD alignment: 15m 1h=Short; Bullish=0 Bearish=2";
        QTest::newRow("no fast zh_Hant") << "intraday" << "zh_Hant" << "No fast MACD alignment: 15m 1h=LONG; bull=1 bear=2"
                                         << "沒有快速 MACD 對齊: 15m 1h=做多; 看漲=1 看跌=2";
        QTest::newRow("intraday, changed word") << "intraday" << "en" << "Preset MACD long; confirmation=3; bull=2 bear=1" << kNoLabel;
        // Confirmations must be a whole number, so 2.5 is refused, although bull and bear accept
        // decimals such as -1.5.
        QTest::newRow("intraday, decimal count") << "intraday" << "en" << "15m 1h LONG; confirmations=2.5; bull=3 bear=0" << kNoLabel;

        // The symbol, interval, percentages and comparison sign are copied through; just the words
        // between them depend on the language.
        const QString drop = QStringLiteral("BTCUSDT 15m drop=-4.2%>=-3%; fast breadth=14/20 (70%); alert-only fast watch");
        QTest::newRow("drop en") << "collapse" << "en" << drop << drop;
        QTest::newRow("drop zh") << "collapse" << "zh" << drop << "BTCUSDT 15m 跌幅=-4.2%>=-3%; 快速广度=14/20 (70%); 仅提醒快速观察";
        QTest::newRow("drop below activation ms") << "collapse" << "ms"
                                                  << "ETHUSDT 1h drop=-3.5%>=-3%; breadth=9/20 (45%) below activation threshold"
                                                  << "ETHUSDT 1h Penurunan=-3.5%>=-3%; Keluasan=9/20 (45%) di bawah ambang pengaktifan";
        // The clause after the breadth is optional, and the sentence is still recognised when it
        // ends at the percentage.
        QTest::newRow("drop without a clause") << "collapse" << "en" << "BTCUSDT 15m drop=-4%>=-3%; breadth=14/20 (70%)"
                                               << "BTCUSDT 15m drop=-4%>=-3%; breadth=14/20 (70%)";
        QTest::newRow("recovery without holding") << "collapse" << "en"
                                                  << "BTCUSDT 15m drop=-1.5%<-3%; breadth=4/20 (20%); monitoring recovery"
                                                  << "BTCUSDT 15m drop=-1.5%<-3%; breadth=4/20 (20%); monitoring recovery";
        // The symbol and price are taken out of the English clause and set into the translated
        // one, which in Chinese has words on both sides of the price.
        QTest::newRow("recovery with holding zh_Hant") << "collapse" << "zh_Hant"
            << "BTCUSDT 15m drop=-1.5%<-3%; breadth=4/20 (20%); monitoring recovery; holding until BTCUSDT is back above 64000.5"
            << "BTCUSDT 15m 跌幅=-1.5%<-3%; 廣度=4/20 (20%); 監測恢復中; 保持至 BTCUSDT 回到 64000.5 上方";
        QTest::newRow("recovery with holding ms") << "collapse" << "ms"
            << "BTCUSDT 15m drop=-1.5%<-3%; breadth=4/20 (20%); monitoring recovery; holding until BTC is back above 1"
            << "BTCUSDT 15m Penurunan=-1.5%<-3%; Keluasan=4/20 (20%); memantau pemulihan; ditahan sehingga BTC kembali melebihi 1";
        // The drop needs its percent sign: -4.2 without one makes the sentence unreadable to the
        // parser.
        QTest::newRow("collapse, drop without %") << "collapse" << "en" << "BTCUSDT 15m drop=-4.2>=-3%; breadth=14/20 (70%)" << kNoLabel;

        QTest::newRow("htf") << "htf" << "en" << "HTF alignment: 4h bullish \u2713, 1d bullish \u2713" << "HTF Alignment: 4h Bullish \u2713, 1d Bullish \u2713";
        // The check mark belongs to its own part. The 4h part has none and gains none, while the
        // 1d part keeps its mark.
        QTest::newRow("htf mixed") << "htf" << "en" << "HTF alignment: 4h bullish, 1d bearish \u2713" << "HTF Alignment: 4h Bullish, 1d Bearish \u2713";
        // The mark touches the side in the input, yet the result has a blank before it, so the
        // part is rebuilt and not copied.
        QTest::newRow("htf zh") << "htf" << "zh" << "htf ALIGNMENT: 1h BEARISH\u2713" << "HTF 对齐: 1h 看跌 \u2713";
        QTest::newRow("htf, a part that is not a side") << "htf" << "en" << "HTF alignment: 4h up" << kNoLabel;
        QTest::newRow("htf, one bad part") << "htf" << "en" << "HTF alignment: 4h bullish, 1d" << kNoLabel;
    }
    void parse()
    {
        QFETCH(QString, parser);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // at() throws for a name that is not in the map, so a misspelt "parser" value in a row
        // cannot pass unnoticed.
        QCOMPARE(shown(sentenceParsers().at(parser)(catalogue(language), text)), expected);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the .moc file has to be included here, after the
// class definition.
QV_TEST_CLASS(SentenceParsersTest)
#include "sentence_parsers_test.moc"
