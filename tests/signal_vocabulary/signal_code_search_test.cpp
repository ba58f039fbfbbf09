/*
 * Checks how words typed in one of four languages lead back to the codes and text fragments that a
 * table column is searched for. The find rows give a language, table, column and search text and
 * expect an exact, ordered list. Other tests cover the steps such a search can rest on: folding
 * blanks and case, listing the known values of a column, turning a translated history sentence
 * back into English, and matching text against a template with placeholders. Each data-driven test
 * gets its rows from the _data() slot of the same name, which QTest runs first.
 */
#include "support/test_registry.h"
#include "vocabulary_test_support.h"

#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/macd_state_codes.h"
#include "signal_vocabulary/signal_code_search.h"

#include <QTest>

using namespace sigtest;

class SignalCodeSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Folding does three things at once: it trims the ends, turns each run of blanks, tabs and
    // line ends into one blank, and lowers the case. Text made of blanks alone ends up empty.
    void normalize()
    {
        QCOMPARE(sig::normalizeSearchText(QStringLiteral("  Strong \t\n BUY ")), QStringLiteral("strong buy"));
        QCOMPARE(sig::normalizeSearchText(QStringLiteral("   ")), QString());
    }

    void find_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // A search that is empty after folding must find nothing; as a fragment, empty text would
        // otherwise match every label.
        QTest::newRow("blanks only") << "en" << "strategy_states" << "status" << "   " << QStringList{};
        QTest::newRow("blanks only, trend reason") << "en" << "trend_states" << "reason" << "  " << QStringList{};
        // The search matches part of a label, so longer labels that contain "strong buy" bring in
        // their codes as well.
        QTest::newRow("strong buy") << "en" << "strategy_states" << "status" << "strong buy"
                                    << QStringList{"STRONG_BUY", "REVERSAL_STRONG_BUY", "STRONG_BUY_TD9", "STRONG_BUY_TD13"};
        // Typing the code itself finds that code alone, not the longer codes that contain it. The
        // table name is given with outer blanks and capitals to show that neither matters.
        QTest::newRow("STRONG_BUY in full") << "en" << " Strategy_States " << "Direction" << " STRONG_BUY " << QStringList{"STRONG_BUY"};
        // Part of a code with its underscore finds nothing: codes are compared whole, and labels
        // have no underscore to match.
        QTest::newRow("strong_b") << "en" << "strategy_states" << "status" << "strong_b" << QStringList{};
        QTest::newRow("strong buy zh") << "zh" << "strategy_states" << "status" << "强力买入"
                                       << QStringList{"STRONG_BUY", "REVERSAL_STRONG_BUY", "STRONG_BUY_TD9", "STRONG_BUY_TD13"};
        // "long" fits both the code LONG and its label, and the code is still listed once.
        QTest::newRow("code and label do not repeat") << "en" << "strategy_states" << "status" << "long" << QStringList{"LONG"};
        QTest::newRow("ms label") << "ms" << "market_collapse_states" << "status" << "pantauan kejatuhan"
                                  << QStringList{"FAST_DROP_WATCH", "EARLY_DROP_WATCH"};
        QTest::newRow("blank runs in the search") << "en" << "trend_statuses" << "status" << "strong    up" << QStringList{"STRONG UP"};
        // Both spellings occur as values of this column, so a search for the right word must
        // return the two of them, or rows stored with the other spelling would be missed.
        QTest::newRow("misspelt type") << "en" << "reversal_states" << "type" << "reversal" << QStringList{"reveral", "reversal"};
        QTest::newRow("PULLBACK_DOW") << "zh_Hant" << "trend_statuses" << "intraday_status" << "下行回調"
                                      << QStringList{"PULLBACK_DOWN", "PULLBACK_DOW"};
        QTest::newRow("exit reason label") << "zh" << "strategy_trades" << "exit_reason" << "止损" << QStringList{"Trailing SL hit", "Protective SL hit", "SL hit"};
        // A search for the "Not set" label gives the text NULL and the marker __SQL_NULL__
        // together, so both forms of an unset value are covered.
        QTest::newRow("setup Not set") << "en" << "macd_states" << "setup" << "not set" << QStringList{"NULL", "__SQL_NULL__"};
        QTest::newRow("setup Not set zh") << "zh" << "macd_states" << "setup" << "未设置" << QStringList{"NULL", "__SQL_NULL__"};
        QTest::newRow("direction NULL typed") << "en" << "macd_states" << "direction" << "null" << QStringList{"NULL", "__SQL_NULL__"};
        QTest::newRow("no null marker outside macd_states") << "en" << "trend_states" << "trend" << "neutral" << QStringList{"NEUTRAL"};
        QTest::newRow("macd tag") << "en" << "macd_states" << "tag" << "early: bullish pullback" << QStringList{"MACD_EARLY_BULL_PULLBACK"};
        // A history sentence carries changing counts and cannot come from a fixed list; when the
        // search text reads as one, the whole sentence is the result.
        QTest::newRow("trend history en") << "en" << "trend_states" << "reason" << "Insufficient pro-grade trend history: 1d candles 120/200"
                                          << QStringList{"Insufficient pro-grade trend history: 1d candles 120/200"};
        // The Chinese sentence is turned back into the English one, counts kept, because the
        // stored text is English.
        QTest::newRow("trend history zh read back") << "zh" << "trend_states" << "reason" << "专业级趋势历史不足：1d K线 120/200, 4h K线 3/5"
                                                    << QStringList{"Insufficient pro-grade trend history: 1d candles 120/200, 4h candles 3/5"};
        // A single word from the opening gives the fixed English wording without counts, a
        // fragment that fits sentences with any numbers.
        QTest::newRow("trend history fragment") << "en" << "trend_states" << "reason" << "history"
                                                << QStringList{"Insufficient pro-grade trend history"};
        QTest::newRow("trend reason label and fragment") << "en" << "trend_states" << "reason" << "candles" << QStringList{"candles"};
        QTest::newRow("trend reason label") << "ms" << "trend_states" << "reason" << "adx/di 4h positif"
                                            << QStringList{"Daily uptrend with positive 4h ADX/DI", "Daily downtrend with positive 4h ADX/DI"};
        // One Malay word stands for two English fragments, and both are returned, the longer one
        // first.
        QTest::newRow("keluasan") << "ms" << "market_collapse_states" << "reason" << "keluasan" << QStringList{"fast breadth=", "breadth="};
        QTest::newRow("看涨 in an intraday reason column") << "zh" << "trend_statuses" << "intraday_reason" << "看涨" << QStringList{"bull="};
        QTest::newRow("intraday direction fragments and codes") << "en" << "trend_states" << "intraday_direction" << "short"
                                                                << QStringList{"SHORT"};
        QTest::newRow("intraday fragments, several") << "en" << "trend_states" << "intraday_reason" << "macd"
                                                     << QStringList{"No fast MACD alignment", "No preset MACD alignment", "Preset MACD"};
        QTest::newRow("unknown column") << "en" << "strategy_states" << "symbol" << "btc" << QStringList{};
    }
    void find()
    {
        QFETCH(QString, language);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // The lists are compared element by element, so a change in the order of the results fails
        // a row just as a missing code does.
        QCOMPARE(sig::findSignalCodesMatching(catalogue(language), table, column, search), expected);
    }

    void knownValues()
    {
        // This column has no list of whole values, although the find rows above show that it can
        // be searched by fragments.
        QCOMPARE(sig::knownSignalValues(QStringLiteral("trend_states"), QStringLiteral("intraday_reason")), QStringList{});
        QCOMPARE(sig::knownSignalValues(QStringLiteral("nope"), QStringLiteral("status")), QStringList{});
        QCOMPARE(sig::knownSignalValues(QStringLiteral("macd_states"), QStringLiteral("tag")), sig::macdStateCodes());
        // The commas belong to the text: this is one value, not three.
        QCOMPARE(sig::knownSignalValues(QStringLiteral("market_collapse_states"), QStringLiteral("action")),
                 QStringList{QStringLiteral("block LONG, protect open LONG, allow guarded SHORT only")});
        // A plain count, which has to be raised or lowered when a direction code is added or
        // removed.
        QCOMPARE(sig::knownSignalValues(QStringLiteral("strategy_states"), QStringLiteral("direction")).size(), 22);
        // The outer parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the list at its commas into extra macro arguments.
        QCOMPARE(sig::knownSignalValues(QStringLiteral("trend_statuses"), QStringLiteral("notified_status")),
                 (QStringList{"DOWN", "UP", "WAIT", "REBOUND/DIVERGENCE", "BEARISH DIVERGENCE", "STRONG UP"}));
        // Every known value, the backend's misspellings and blanks included, has a label of its
        // table and column in every language.
        const QStringList keys = sig::knownSignalValueKeys();
        // Without a lower limit, an empty key list would let the loops below pass without checking
        // anything.
        QVERIFY(keys.size() > 30);
        for (const QString &key : keys) {
            // A key has the form table.column: for "macd_states.tag" the first section is the
            // table, and everything after the first dot is the column.
            const QString table = key.section(QLatin1Char('.'), 0, 0);
            const QString column = key.section(QLatin1Char('.'), 1);
            for (const QString &value : sig::knownSignalValues(table, column))
                for (const char *language : {"en", "ms", "zh", "zh_Hant"}) {
                    const std::optional<QString> label =
                        sig::formatTableSpecificValue(catalogue(QString::fromLatin1(language)), table, column, value);
                    // An absent label and an empty one both fail, and the message names the key,
                    // value and language, since the loops give no row name to go by.
                    QVERIFY2(label && !label->isEmpty(), qPrintable(key + QLatin1Char(' ') + value + QLatin1Char(' ') + QString::fromLatin1(language)));
                }
        }
    }

    void delocalize_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh") << "zh" << "专业级趋势历史不足：1d K线 120/200" << "Insufficient pro-grade trend history: 1d candles 120/200";
        QTest::newRow("zh_Hant two parts") << "zh_Hant" << "專業級趨勢歷史不足：1d K線 1/2, 4h K線 3/4"
                                           << "Insufficient pro-grade trend history: 1d candles 1/2, 4h candles 3/4";
        // The sentence starts with a small letter, so reading back ignores case just as the
        // forward direction does.
        QTest::newRow("ms") << "ms" << "sejarah trend gred profesional tidak mencukupi: 1d lilin 5/9"
                            << "Insufficient pro-grade trend history: 1d candles 5/9";
        QTest::newRow("en in capitals") << "en" << "INSUFFICIENT PRO-GRADE TREND HISTORY: 1D CANDLES 1/2"
                                        << "Insufficient pro-grade trend history: 1D candles 1/2";
        // The sentence is English but the catalogue is Chinese: only the wording of the given
        // language is read back.
        QTest::newRow("another language's sentence") << "zh" << "Insufficient pro-grade trend history: 1d candles 1/2" << kNoLabel;
        // The second part, "4h", has no counts, and the first good part is not returned on its
        // own.
        QTest::newRow("a part that does not read") << "zh" << "专业级趋势历史不足：1d K线 120/200, 4h" << kNoLabel;
        // The opening alone is not enough; at least one interval with its counts must follow.
        QTest::newRow("nothing required") << "en" << "Insufficient pro-grade trend history: " << kNoLabel;
    }
    void delocalize()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shown(sig::delocalizeTrendHistoryReason(catalogue(language), text)), expected);
    }

    void textTemplate_data()
    {
        QTest::addColumn<QString>("textTemplate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("placeholders");
        QTest::addColumn<QString>("expected");  // parts joined with "|"
        QTest::newRow("english template") << "Insufficient pro-grade trend history: __R__" << "INSUFFICIENT PRO-GRADE TREND HISTORY: X"
                                          << QStringList{"__R__"} << "X";
        // Brackets, dots, plus and question marks in a template stand for themselves, so they must
        // be escaped before the template becomes a pattern.
        QTest::newRow("pattern characters literal") << "a(b).c+ [__X__]?" << "A(B).C+ [12]?" << QStringList{"__X__"} << "12";
        QTest::newRow("dot is not any character") << "a.b __X__" << "axb 1" << QStringList{"__X__"} << kNoLabel;
        // The first placeholder takes as little as it can: "1", leaving "2 to 3" for the second. A
        // greedy match would give "1 to 2" and "3".
        QTest::newRow("two placeholders, lazy") << "__A__ to __B__" << "1 to 2 to 3" << QStringList{"__A__", "__B__"} << "1|2 to 3";
        QTest::newRow("whole text only") << "x __A__" << "yx 1" << QStringList{"__A__"} << kNoLabel;
        // A match without placeholders gives an empty list, which joins to empty text and so stays
        // distinct from kNoLabel, the sign of no match.
        QTest::newRow("no placeholder") << "plain" << "PLAIN" << QStringList{} << "";
    }
    void textTemplate()
    {
        QFETCH(QString, textTemplate);
        QFETCH(QString, text);
        QFETCH(QStringList, placeholders);
        QFETCH(QString, expected);
        const std::optional<QStringList> parts = sig::matchTextTemplate(textTemplate, text, placeholders);
        QCOMPARE(parts ? parts->join(QLatin1Char('|')) : kNoLabel, expected);
    }

    // Far more templates than the compiled patterns kept: each still matches by its own pattern,
    // the first ones again after they have left the cache.
    void textTemplateBeyondThePatternsKept()
    {
        const QStringList placeholders{QStringLiteral("__A__")};
        // The second round asks for the same 300 templates again with another value, v1 instead of
        // v0, so a result kept from the first round would be noticed.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 300; ++i) {
                const QString textTemplate = QStringLiteral("t%1 __A__").arg(i);
                const std::optional<QStringList> parts = sig::matchTextTemplate(textTemplate, QStringLiteral("T%1 v%2").arg(i).arg(round), placeholders);
                QVERIFY2(parts && *parts == QStringList{QStringLiteral("v%1").arg(round)}, qPrintable(textTemplate));
                // The text carries the next template's number, for example "T6 v" against "t5
                // __A__". A pattern fetched for the wrong template could match here, so this must
                // fail.
                QVERIFY(!sig::matchTextTemplate(textTemplate, QStringLiteral("T%1 v").arg(i + 1), placeholders));
            }
        }
    }
};

QV_TEST_CLASS(SignalCodeSearchTest)
#include "signal_code_search_test.moc"
