#include "support/test_registry.h"
#include "vocabulary_test_support.h"

#include "signal_vocabulary/column_tables.h"
#include "signal_vocabulary/macd_state_codes.h"
#include "signal_vocabulary/strategy_macd_tables.h"
#include "signal_vocabulary/trend_tables.h"
#include "signal_vocabulary/vocabulary_table.h"

#include <QTest>

#include <functional>
#include <map>

using namespace sigtest;

namespace {

using TableFn = std::function<std::optional<QString>(const l10n::AppLocalizations &, const QString &)>;

// The code tables by name; each takes the text of a row as it is.
const std::map<QString, TableFn> &codeTables()
{
    // Built on the first call and then shared, as a function-local static. The keys are the names
    // used in the first column of labels_data(), blanks included, as in "trend status". A new
    // table needs an entry here before a row can name it.
    static const std::map<QString, TableFn> tables = {
        {QStringLiteral("directional"), sig::formatDirectionalValue},
        {QStringLiteral("regime"), sig::formatMarketRegime},
        {QStringLiteral("entry"), sig::formatEntryType},
        {QStringLiteral("breakout"), sig::formatBreakoutReason},
        {QStringLiteral("expansion"), sig::formatExpansionBasis},
        {QStringLiteral("timeframes"), sig::formatTimeframeCount},
        {QStringLiteral("lifecycle"), sig::formatTrendLifecycle},
        {QStringLiteral("strategy"), sig::formatStrategySignal},
        {QStringLiteral("exit"), sig::formatExitReason},
        {QStringLiteral("items"), [](const l10n::AppLocalizations &l, const QString &t) -> std::optional<QString> {
             return sig::formatOpportunityItems(l, t);
         }},
        {QStringLiteral("action"), sig::formatMacdAction},
        {QStringLiteral("setup"), sig::formatMacdSetup},
        {QStringLiteral("source"), sig::formatMacdSource},
        {QStringLiteral("reason"), sig::formatMacdReason},
        {QStringLiteral("tag"), sig::formatMacdStateTag},
        {QStringLiteral("timeline"), [](const l10n::AppLocalizations &l, const QString &t) -> std::optional<QString> {
             // The last timeline row expects a text too where no translation applies:
             // ZERO_CROSS_UP comes out as "ZERO CROSS UP", with blanks for its underscores.
             return sig::formatTimelineEventLabel(l, t);
         }},
        {QStringLiteral("trend"), sig::formatTrendValue},
        {QStringLiteral("trend status"), sig::formatTrendStatus},
        {QStringLiteral("intraday"), sig::formatIntradayTrend},
        {QStringLiteral("collapse"), sig::formatCollapseStatus},
        {QStringLiteral("evidence"), sig::formatEvidenceSource},
        {QStringLiteral("risk"), sig::formatRiskContext},
        {QStringLiteral("td"), sig::formatTdContext},
    };
    return tables;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a test has to be a private slot of this
// Q_OBJECT class. A slot ending in _data is run as the row provider of the test it is named after;
// if the two names drift apart, the test gets no rows and QFETCH has nothing to fetch.
class VocabularyTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the order of work: the ends are trimmed, then blanks, hyphens and slashes
    // inside become underscores, and letters become upper case. Trimming has to come first, or the
    // outer blanks would leave underscores at the ends.
    void codeKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("blanks and hyphen") << "  pullback-down " << "PULLBACK_DOWN";
        // A blank run counts as one underscore, but neighbouring underscores are not merged:
        // blanks, slash, blanks give three of them, hence A___B.
        QTest::newRow("slash between blank runs") << "a  /  b" << "A___B";
        QTest::newRow("server slash") << "Rebound/Divergence" << "REBOUND_DIVERGENCE";
        QTest::newRow("blank") << "strong up" << "STRONG_UP";
        // Tab, line break and blank form a single run here, so one underscore is expected, not
        // three.
        QTest::newRow("tab and line break run") << "TP\t\n hit" << "TP_HIT";
        QTest::newRow("empty") << "" << "";
    }
    void codeKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(sig::normalizeCodeKey(text), key);
    }

    void caseTrimmed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::newRow("ascii") << " Strong_Buy\t" << "STRONG_BUY" << "strong_buy";
        QTest::newRow("unchanged") << "ABC" << "ABC" << "abc";
        QTest::newRow("blanks only") << " \n " << "" << "";
        // Upper case can change the length: ß becomes SS, so six letters turn into seven. Code
        // that converts character by character in place would fail on this row.
        QTest::newRow("non-ascii letters") << " straße " << "STRASSE" << "straße";
        // U+00A0 counts as white space for QString::trimmed(), so it has to go from the ends like
        // a plain blank.
        QTest::newRow("no-break space at the ends") << "\u00A0bull\u00A0" << "BULL" << "bull";
        QTest::newRow("chinese") << " 看涨 Bull " << "看涨 BULL" << "看涨 bull";
    }
    void caseTrimmed()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QCOMPARE(sig::upperTrimmed(text), upper);
        QCOMPARE(sig::lowerTrimmed(text), lower);
        // Besides the fixed texts, the result must equal what Qt gives for the same input, which
        // keeps both helpers interchangeable with trimmed() followed by the case change.
        QCOMPARE(sig::upperTrimmed(text), text.trimmed().toUpper());
        QCOMPARE(sig::lowerTrimmed(text), text.trimmed().toLower());
    }

    // The five key forms stay apart: one value, five keys.
    void keyForms()
    {
        // Holds one of each thing the key forms treat differently: outer blanks, a hyphen, an
        // inner blank and a slash.
        const QString v = QStringLiteral(" in-active /x ");
        // Hyphen, blank and slash each become an underscore, so the blank and the slash next to it
        // leave two in a row.
        QCOMPARE(sig::normalizeCodeKey(v), QStringLiteral("IN_ACTIVE__X"));
        // Blank and hyphen are replaced, the slash stays.
        QCOMPARE(sig::fieldKey(v), QStringLiteral("IN_ACTIVE_/X"));
        // Here just the hyphen is replaced; the inner blank and the slash stay.
        QCOMPARE(sig::tagKey(v), QStringLiteral("IN_ACTIVE /X"));
        // Trimmed and put in upper case, with nothing replaced.
        QCOMPARE(sig::directionKey(v), QStringLiteral("IN-ACTIVE /X"));
        // Not even trimmed: the outer blanks are part of this key, so a lookup with a padded value
        // differs from one with the bare value.
        QCOMPARE(sig::participationKey(v), QStringLiteral(" IN-ACTIVE /X "));
        // The blank replacement of fieldKey() does not extend to a tab, unlike that of
        // normalizeCodeKey(), which turned "TP\t\n hit" into TP_HIT.
        QCOMPARE(sig::fieldKey(QStringLiteral("a\tb")), QStringLiteral("A\tB"));
    }

    // A string literal streamed into a row is stored as QString, which matches the column type
    // that QFETCH asks for. Rows that expect kNoLabel are as important as the others: they mark
    // where a table must refuse a text instead of guessing.
    void labels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bullish divergence") << "directional" << "en" << "BULLISH_DIVERGENCE" << "Bullish";
        QTest::newRow("strong bullish ms") << "directional" << "ms" << "STRONG_BULLISH" << "Menaik";
        QTest::newRow("weak bearish zh_Hant") << "directional" << "zh_Hant" << "WEAK_BEARISH" << "看跌";
        // Both directions occur in this code and the bullish one is expected, so a change that
        // lets the bearish side win fails here.
        QTest::newRow("both sides: bullish") << "directional" << "en" << "BULLISH_TO_BEARISH" << "Bullish";
        QTest::newRow("BULL") << "directional" << "zh_Hant" << "BULL" << "看漲";
        // One letter more than BULL, which has a label. Accepting every text that begins with BULL
        // would give this one a label too.
        QTest::newRow("BULLS") << "directional" << "en" << "BULLS" << kNoLabel;
        QTest::newRow("LONGS") << "directional" << "en" << "LONGS" << kNoLabel;
        QTest::newRow("UP has a row here") << "directional" << "ms" << "UP" << "Naik";
        QTest::newRow("neutral ms is the English word") << "directional" << "ms" << "NEUTRAL" << "Neutral";
        QTest::newRow("conflict zh_Hant") << "directional" << "zh_Hant" << "CONFLICT" << "衝突";
        // LONG in another case is refused: the table does not change case itself, so a caller has
        // to pass a key that is already in upper case.
        QTest::newRow("lower-case key") << "directional" << "en" << "long" << kNoLabel;
        QTest::newRow("regime zh") << "regime" << "zh" << "HIGH_VOLATILITY" << "高波动行情";
        QTest::newRow("DIV") << "entry" << "en" << "DIV" << "Divergence";
        QTest::newRow("DIVERGENCE ms") << "entry" << "ms" << "DIVERGENCE" << "Pencapahan";
        QTest::newRow("live live signal zh_Hant") << "entry" << "zh_Hant" << "LIVE_LIVE_SIGNAL" << "即時信號";
        QTest::newRow("TD9 zh") << "entry" << "zh" << "TD9" << "TD9";
        QTest::newRow("TD13 ms") << "entry" << "ms" << "TD13" << "TD13";
        QTest::newRow("breakout zh_Hant") << "breakout" << "zh_Hant" << "PRICE_BELOW_SUPPORT" << "價格跌破支撐位";
        QTest::newRow("expansion ATR zh") << "expansion" << "zh" << "ATR" << "ATR";
        QTest::newRow("expansion both ms") << "expansion" << "ms" << "VOLUME_AND_ATR" << "Volum dan ATR";
        QTest::newRow("3 timeframes") << "timeframes" << "en" << "3_TIMEFRAME(S)" << "3 timeframe(s)";
        // The digits are carried over as text. Going through an integer would turn 03 into 3 and
        // lose the zero.
        QTest::newRow("leading zeros kept") << "timeframes" << "en" << "03_TIMEFRAME(S)" << "03 timeframe(s)";
        QTest::newRow("timeframes zh") << "timeframes" << "zh" << "12_TIMEFRAME(S)" << "12 个周期";
        QTest::newRow("timeframes zh_Hant") << "timeframes" << "zh_Hant" << "2_TIMEFRAME(S)" << "2 個週期";
        QTest::newRow("no (S)") << "timeframes" << "en" << "3_TIMEFRAMES" << kNoLabel;
        QTest::newRow("lower case") << "timeframes" << "en" << "3_timeframe(s)" << kNoLabel;
        // The lifecycle codes are in lower case, the reverse of the directional ones, and the rows
        // below refuse a capital or a leading blank.
        QTest::newRow("lifecycle ms") << "lifecycle" << "ms" << "emerging" << "Baru Muncul";
        QTest::newRow("lifecycle zh_Hant") << "lifecycle" << "zh_Hant" << "dormant" << "潛伏";
        QTest::newRow("lifecycle capitalised") << "lifecycle" << "en" << "Accelerating" << kNoLabel;
        QTest::newRow("lifecycle untrimmed") << "lifecycle" << "en" << " failed" << kNoLabel;
        QTest::newRow("lifecycle empty") << "lifecycle" << "en" << "" << kNoLabel;

        QTest::newRow("reversal buy ms") << "strategy" << "ms" << "REVERSAL_BUY" << "Pembalikan: Beli";
        QTest::newRow("reversal strong buy zh") << "strategy" << "zh" << "REVERSAL_STRONG_BUY" << "反转: 强力买入";
        QTest::newRow("strong sell td13 zh_Hant") << "strategy" << "zh_Hant" << "STRONG_SELL_TD13" << "強力賣出 · TD13";
        QTest::newRow("sell divergence") << "strategy" << "en" << "SELL_DIVERGENCE" << "Sell · Divergence";
        QTest::newRow("strategy neutral ms") << "strategy" << "ms" << "NEUTRAL" << "Neutral";
        // BUY_TD9 is refused although a strong sell with TD13 has a label above, so a side and a
        // TD suffix cannot be combined freely.
        QTest::newRow("strategy unknown") << "strategy" << "en" << "BUY_TD9" << kNoLabel;
        QTest::newRow("exit tp") << "exit" << "zh" << "TP_HIT" << "触及止盈价";
        QTest::newRow("exit trailing ms") << "exit" << "ms" << "TRAILING_SL_HIT" << "SL mengekori dicapai";
        QTest::newRow("items") << "items" << "en" << "Momentum, Second_Momentum, Volume" << "Momentum, Second Momentum, Volume";
        QTest::newRow("items, one unknown") << "items" << "en" << "Volume, Foo" << "Volume, Foo";
        // Each part between commas is trimmed and matched without regard to case, and the parts
        // are joined again with a comma and one blank.
        QTest::newRow("items zh_Hant") << "items" << "zh_Hant" << " Trend_Strength ,support" << "趨勢強度, 支撐";
        QTest::newRow("items empty") << "items" << "en" << "" << "";
        QTest::newRow("action zh_Hant") << "action" << "zh_Hant" << "EXIT_SHORT" << "退出空倉";
        // This is the four-letter text NULL, which has a label of its own; it is not a missing
        // value.
        QTest::newRow("setup NULL") << "setup" << "ms" << "NULL" << "Belum ditetapkan";
        QTest::newRow("source") << "source" << "zh" << "LIVE_TRADE" << "实时交易";
        // Reasons are whole sentences matched without regard to case. The wording and the blanks
        // must still agree, as the rows with a changed word and a doubled blank show.
        QTest::newRow("reason upper case") << "reason" << "en" << "PRICE CLOSED BELOW THE SHORT MA WHILE MACD WEAKENED"
                                           << "Price closed below the short MA while MACD weakened";
        QTest::newRow("reason zh") << "reason" << "zh" << "no short-term MACD setup" << "暂无短期 MACD 布局";
        QTest::newRow("reason changed word") << "reason" << "en" << "price closed below the long MA while MACD weakened" << kNoLabel;
        QTest::newRow("reason extra blank") << "reason" << "en" << "price closed below the short  MA while MACD weakened" << kNoLabel;
        // Without a stage the label is the bare state; with one, as in the next row, the stage and
        // a colon come first.
        QTest::newRow("tag neutral") << "tag" << "en" << "MACD_NEUTRAL" << "Neutral";
        QTest::newRow("tag early neutral") << "tag" << "en" << "MACD_EARLY_NEUTRAL" << "Early: Neutral";
        QTest::newRow("tag early pullback zh") << "tag" << "zh" << "MACD_EARLY_BULL_PULLBACK" << "早期: 看涨回调";
        QTest::newRow("tag trend neutral ms") << "tag" << "ms" << "MACD_TREND_NEUTRAL" << "Trend: Neutral";
        QTest::newRow("tag confirm zh_Hant") << "tag" << "zh_Hant" << "MACD_CONFIRM_LONG_EXIT_WATCH" << "確認: 多倉退出觀察";
        QTest::newRow("tag unknown state") << "tag" << "en" << "MACD_SETUP_FOO" << kNoLabel;
        QTest::newRow("tag bare prefix") << "tag" << "en" << "MACD_" << kNoLabel;
        // The stage must match as a whole word: TRENDY begins with TREND but is no stage.
        QTest::newRow("tag unknown stage") << "tag" << "en" << "MACD_TRENDY_NEUTRAL" << kNoLabel;
        QTest::newRow("tag without MACD_") << "tag" << "en" << "EARLY_NEUTRAL" << kNoLabel;
        QTest::newRow("timeline action") << "timeline" << "en" << "WATCH_LONG" << "Watch Long";
        QTest::newRow("timeline setup") << "timeline" << "ms" << "PULLBACK" << "Tarikan Balik";
        // The same code gives plain "Bullish" in the directional table. The timeline expects the
        // trend wording, which keeps the divergence.
        QTest::newRow("timeline trend") << "timeline" << "en" << "BULLISH_DIVERGENCE" << "Bullish · Divergence";
        QTest::newRow("timeline strategy") << "timeline" << "zh" << "STRONG_BUY" << "强力买入";
        QTest::newRow("timeline other") << "timeline" << "en" << "ZERO_CROSS_UP" << "ZERO CROSS UP";

        QTest::newRow("trend bearish divergence ms") << "trend" << "ms" << "BEARISH_DIVERGENCE" << "Menurun · Pencapahan";
        QTest::newRow("trend strong up") << "trend" << "zh_Hant" << "STRONG_UP" << "強勢上升";
        QTest::newRow("status rebound") << "trend status" << "en" << "REBOUND_DIVERGENCE" << "Rebound/Divergence";
        // DOWN is labelled here through the trend values, while INTRADAY_UP in the next row finds
        // nothing in either place.
        QTest::newRow("status falls to trend value") << "trend status" << "zh" << "DOWN" << "下降";
        QTest::newRow("status unknown") << "trend status" << "en" << "INTRADAY_UP" << kNoLabel;
        QTest::newRow("intraday PULLBACK_DOW") << "intraday" << "en" << "PULLBACK_DOW" << "Pullback Down";
        QTest::newRow("collapse active zh") << "collapse" << "zh" << "ACTIVE" << "生效中";
        QTest::newRow("evidence code itself zh") << "evidence" << "zh" << "VWAP" << "VWAP";
        // The number at the end of the code is carried into the label, as with 240 in the next
        // row.
        QTest::newRow("evidence profile") << "evidence" << "en" << "MACD_PROFILE_2" << "MACD Profile 2";
        QTest::newRow("evidence higher zh_Hant") << "evidence" << "zh_Hant" << "HIGHER_TIMEFRAME_240" << "較高時間週期 240";
        QTest::newRow("evidence price/oi zh_Hant") << "evidence" << "zh_Hant" << "PRICE_OI" << "價格/未平倉量";
        QTest::newRow("evidence lower case") << "evidence" << "en" << "macd_profile_2" << kNoLabel;
        QTest::newRow("risk") << "risk" << "ms" << "POSSIBLE_BULLISH_EXHAUSTION" << "Kemungkinan keletihan bullish";
        // Two spellings with two word orders: BUY_9 gives "Buy 9 Setup", but BUY_SETUP_9 gives
        // "Buy Setup 9".
        QTest::newRow("td row") << "td" << "en" << "BUY_9" << "Buy 9 Setup";
        QTest::newRow("td setup form") << "td" << "en" << "BUY_SETUP_9" << "Buy Setup 9";
        QTest::newRow("td countdown") << "td" << "en" << "SELL_COUNTDOWN_7" << "Sell Countdown 7";
        QTest::newRow("td countdown zh") << "td" << "zh" << "BUY_COUNTDOWN_13" << "买入倒数 13";
        QTest::newRow("td hold") << "td" << "en" << "HOLD_SETUP_7" << kNoLabel;
        QTest::newRow("td conflicting zh_Hant") << "td" << "zh_Hant" << "BOTH_13" << "買賣13（衝突）";
    }
    void labels()
    {
        QFETCH(QString, table);
        QFETCH(QString, language);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(shown(codeTables().at(table)(catalogue(language), input)), expected);
    }

    // The raw column is JSON with single quotes for text, so 0 is a number and '0' is a text. That
    // difference decides the result: the numbers 0 and 1 mean no and yes, but the same digits as
    // text have no label.
    void yesNo_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("true") << "true" << "en" << "Yes";
        QTest::newRow("false ms") << "false" << "ms" << "Tidak";
        QTest::newRow("number 0") << "0" << "en" << "No";
        // 1.0 has to count as the number 1; a comparison of the written form would miss it.
        QTest::newRow("number 1.0 zh") << "1.0" << "zh" << "是";
        QTest::newRow("number 2") << "2" << "en" << kNoLabel;
        QTest::newRow("text yes") << "'yes'" << "en" << "Yes";
        QTest::newRow("text No ms") << "'No'" << "ms" << "Tidak";
        QTest::newRow("text 0") << "'0'" << "en" << kNoLabel;
        QTest::newRow("text 1") << "'1'" << "en" << kNoLabel;
        QTest::newRow("absent") << kAbsent << "en" << kNoLabel;
    }
    void yesNo()
    {
        QFETCH(QString, raw);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Kept in a named variable because value() builds the SignalValue from a pointer into this
        // cell, which therefore has to outlive it.
        const JsonCell cell(raw);
        const sig::SignalValue value = cell.value();
        // The formatter takes the value and its key separately. fieldKey() puts the text in upper
        // case, so 'yes' and 'No' arrive as YES and NO.
        QCOMPARE(shown(sig::formatYesNo(catalogue(language), value, sig::fieldKey(value.trimmedText()))), expected);
    }

    // The prefix is the coin, a blank and the timeframe, matched without regard to case. If it
    // does not match, the text comes back whole.
    void stripPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower-case prefix") << "btcusdt 15m drop=…" << "drop=…";
        QTest::newRow("another coin") << "ETHUSDT 15m drop" << "ETHUSDT 15m drop";
        QTest::newRow("rest trimmed") << "BTCUSDT 15m   breadth " << "breadth";
        // The colon directly after 15m means that the prefix has not ended at a blank, so nothing
        // is cut.
        QTest::newRow("colon, not the prefix") << "BTCUSDT 15m: breadth" << "BTCUSDT 15m: breadth";
    }
    void stripPrefix()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(sig::stripSymbolTimeframePrefix(text, QStringLiteral("BTCUSDT"), QStringLiteral("15m")), expected);
    }

    // Every code of every table reads as a text in each language, and the Traditional Chinese
    // texts that the catalogue does not override are the Simplified ones.
    void everyCodeHasALabelInEveryLanguage()
    {
        const QList<sig::VocabularyTableInfo> tables = sig::vocabularyTables();
        // Guards against an empty or shortened list, with which the loops below would pass without
        // checking much.
        QVERIFY(tables.size() > 30);
        int checked = 0;
        for (const sig::VocabularyTableInfo &table : tables) {
            QVERIFY2(!table.codes.isEmpty(), qPrintable(table.name));
            for (const QString &code : table.codes)
                for (const char *language : {"en", "ms", "zh", "zh_Hant"}) {
                    const std::optional<QString> label = table.format(catalogue(QString::fromLatin1(language)), code);
                    // This test has no data rows to name a failure, so the message carries table,
                    // code and language. The label is tested for presence first, since it is
                    // dereferenced right after.
                    QVERIFY2(label && !label->trimmed().isEmpty(),
                             qPrintable(table.name + QLatin1Char(' ') + code + QLatin1Char(' ') + QString::fromLatin1(language)));
                    ++checked;
                }
        }
        // Each code counts four times, once per language, so passing takes at least 251 codes.
        QVERIFY(checked > 1000);
    }

    // The pinned positions fit one code without a stage followed by four stages of nine states: 1
    // + 4 × 9 = 37. EARLY fills 1 to 9 and SETUP starts at 10, so an inserted or moved state
    // shifts a checked index.
    void macdStateCodesInOrder()
    {
        const QStringList &codes = sig::macdStateCodes();
        QCOMPARE(codes.size(), 37);
        QCOMPARE(codes.first(), QStringLiteral("MACD_NEUTRAL"));
        QCOMPARE(codes.at(1), QStringLiteral("MACD_EARLY_NEUTRAL"));
        QCOMPARE(codes.at(9), QStringLiteral("MACD_EARLY_LONG_EXIT_WATCH"));
        QCOMPARE(codes.at(10), QStringLiteral("MACD_SETUP_NEUTRAL"));
        QCOMPARE(codes.last(), QStringLiteral("MACD_TREND_LONG_EXIT_WATCH"));
        // A set drops duplicates, so a repeated code would make it smaller than 37.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 37);
        // Compares addresses, not contents: repeated calls must return the same list, so a
        // reference kept by a caller stays good.
        QCOMPARE(&sig::macdStateCodes(), &codes);
    }
};

// The generated .moc file has to be included below because the Q_OBJECT class is defined in this
// .cpp file and not in a header.
QV_TEST_CLASS(VocabularyTablesTest)
#include "vocabulary_tables_test.moc"
