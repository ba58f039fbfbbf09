/*
 * Checks how a table column's key becomes the label a user reads, how rows are ordered by one
 * column and which roles may see a column. The tests are mostly pairs: a slot ending in _data
 * lists named rows, and the slot of the same name runs once for each row. Label lookups take the
 * locale as an argument, except in fallbackAndCatalogue, which goes through the current catalogue
 * shared by the whole process. That shared state is why cleanup sets English again.
 */
#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "widget_kit/column_labels.h"

#include <QTest>

using namespace widget_kit;

class ColumnLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even when a check failed and
    // returned early, so the traditional Chinese set in fallbackAndCatalogue cannot leak into a
    // later test.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    void labelByLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "en" << "entry_price" << "Entry Price";
        QTest::newRow("simplified") << "zh" << "entry_price" << "入场价格";
        // The script subtag selects the traditional table. The next row shows that hyphens work as
        // well as underscores and that a region after the script changes nothing.
        QTest::newRow("traditional by script") << "zh_Hant" << "entry_price" << "入場價格";
        QTest::newRow("traditional with region") << "zh-Hant-TW" << "entry_price" << "入場價格";
        // A region alone does not imply a script: zh_TW gets the simplified label, although
        // zh-Hant-TW gets the traditional one.
        QTest::newRow("chinese, Taiwan, no script") << "zh_TW" << "entry_price" << "入场价格";
        QTest::newRow("malay") << "ms_MY" << "entry_price" << "Harga Masuk";
        QTest::newRow("french falls back to english") << "fr" << "entry_price" << "Entry Price";
        QTest::newRow("blank-spaced words") << "en" << "  Entry Price  " << "Entry Price";
        // The Chinese label can only come from the table, so this row shows that the lookup
        // ignores the case of the key. An English row could not tell, because humanising may give
        // the same text.
        QTest::newRow("upper case") << "zh" << "ENTRY_PRICE" << "入场价格";
        // A key the table lacks is turned into words instead of being shown raw or left empty.
        QTest::newRow("unknown key humanised") << "en" << "max_drawdown_pct" << "Max Drawdown Pct";
        QTest::newRow("unknown key in chinese humanised") << "zh" << " max_drawdown_pct " << "Max Drawdown Pct";
        // Humanising would give "Id", so this label has to come from the table.
        QTest::newRow("id is ID") << "en" << "id" << "ID";
        QTest::newRow("table id") << "ms" << "market_collapse_states" << "Keadaan Runtuh Pasaran";
        // The English and Malay tables both say "PnL", so the row holds for either of them.
        // Humanising the key would give "Pnl" and fail.
        QTest::newRow("deprecated code") << "in" << "pnl" << "PnL";
    }
    void labelByLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        // QTEST compares the result with the "expected" column of the current row, which is why
        // that column is not fetched above.
        QTEST(columnLabelForLocale(locale, key), "expected");
    }

    void fallbackAndCatalogue()
    {
        // The "Or" variant returns the caller's own fallback for an unknown key, where the plain
        // lookup would answer "Max Drawdown Pct".
        QCOMPARE(columnLabelOrForLocale(QStringLiteral("en"), QStringLiteral("max_drawdown_pct"), QStringLiteral("—")),
                 QStringLiteral("—"));
        // A known key wins over the fallback.
        QCOMPARE(columnLabelOrForLocale(QStringLiteral("zh_Hant"), QStringLiteral("pnl"), QStringLiteral("—")),
                 QStringLiteral("盈虧"));
        QWidget host;
        // From here the locale comes from the catalogue instead of an argument. The result is
        // checked so that a locale that failed to load shows up here and not as a wrong label
        // below.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant")));
        QCOMPARE(columnLabel(&host, QStringLiteral("symbol")), QStringLiteral("交易對"));
        const DataColumnHeader header = buildDataColumnHeader(&host, QStringLiteral("risk_reward"));
        QCOMPARE(header.label, QStringLiteral("風險回報比"));
        // With nothing but a key given, a header is sortable and not numeric.
        QVERIFY(header.sortable && !header.numeric);
    }

    void humanizeKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("snake case") << "entry_price" << "Entry Price";
        // Digits do not split a word, and "1d" stays as it is because its first character has no
        // upper case.
        QTest::newRow("digits kept") << "ema200_1d" << "Ema200 1d";
        // Empty pieces between underscores are dropped, so leading and doubled underscores leave
        // no stray blanks.
        QTest::newRow("runs of underscores") << "__a__b" << "A B";
        // Just the first letter of a word is raised; the capital inside "macdSignal" survives.
        QTest::newRow("rest of a word kept") << "macdSignal_value" << "MacdSignal Value";
        // Blanks separate words as underscores do, and runs of them shrink to one.
        QTest::newRow("blanks") << "  open   trades " << "Open Trades";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only underscores") << "___" << "";
    }
    void humanizeKey()
    {
        QFETCH(QString, key);
        // The qualified name is needed: inside this class the plain name finds the test slot,
        // which hides the function from the namespace.
        QTEST(widget_kit::humanizeKey(key), "expected");
    }

    // Every key has a label in every language, in one order; 161 English labels are the key
    // humanised and the 95 others are the table's own.
    void tableIsComplete()
    {
        const QStringList keys = columnLabelKeys(QStringLiteral("en"));
        QCOMPARE(keys.size(), 256);
        QCOMPARE(keys.first(), QStringLiteral("id"));
        QCOMPARE(keys.last(), QStringLiteral("trend_status"));
        // Pins a position inside the list as well as both ends, so a key moved within the table is
        // noticed.
        QCOMPARE(keys.indexOf(QStringLiteral("alert_events")), 236);
        for (const QString &language : columnLabelLanguages()) {
            // Comparing the lists checks the order too, not just which keys are present.
            QCOMPARE(columnLabelKeys(language), keys);
            const LabelMap *map = columnLabelMap(language);
            // The pointer is tested before its size is read, since a language without a table
            // gives null. The message names the language that failed.
            QVERIFY2(map && map->size() == 256, qPrintable(language));
            for (const QString &key : keys)
                QVERIFY2(!map->value(key).trimmed().isEmpty(), qPrintable(language + QLatin1Char(':') + key));
        }
        const LabelMap &en = *columnLabelMap(QStringLiteral("en"));
        // Counts the English labels that equal their humanised key. A change to a label or to the
        // humanising rule moves the count away from 161.
        int humanised = 0;
        for (const QString &key : keys)
            humanised += en.value(key) == widget_kit::humanizeKey(key) ? 1 : 0;
        QCOMPARE(humanised, 161);
        // Humanising would give "Plus Di 4h", so this is one of the table's own labels.
        QCOMPARE(en.value(QStringLiteral("plus_di_4h")), QStringLiteral("+DI (4H)"));
        QCOMPARE(en.value(QStringLiteral("kdj_tag")), QStringLiteral("KDJ Signal"));
        // The map lookup does not fall back to English; the "fr" row of labelByLocale shows that
        // the fallback happens in the label lookup.
        QVERIFY(!columnLabelMap(QStringLiteral("fr")));
    }

    void tellingRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("labels");  // en, ms, zh, zh_Hant
        QTest::newRow("id") << "id" << QStringList{"ID", "ID", "编号", "編號"};
        QTest::newRow("symbol") << "symbol" << QStringList{"Symbol", "Simbol", "交易对", "交易對"};
        QTest::newRow("timeframe") << "timeframe" << QStringList{"Timeframe", "Rangka Masa", "周期", "週期"};
        QTest::newRow("direction") << "direction" << QStringList{"Direction", "Arah", "方向", "方向"};
        QTest::newRow("pnl") << "pnl" << QStringList{"PnL", "PnL", "盈亏", "盈虧"};
        QTest::newRow("status") << "status" << QStringList{"Status", "Status", "状态", "狀態"};
        QTest::newRow("confidence") << "confidence_score" << QStringList{"Confidence Score", "Skor Keyakinan", "信心分数", "信心分數"};
        // The two Chinese labels use different words here, so the traditional table cannot be
        // derived from the simplified one character by character.
        QTest::newRow("created") << "created_at" << QStringList{"Created At", "Dicipta Pada", "创建时间", "建立時間"};
        QTest::newRow("mfe") << "mfe_pct"
                             << QStringList{"Max Favorable Excursion %", "Ayunan Menguntungkan Maksimum %", "最大有利波动 %",
                                            "最大有利波動 %"};
        QTest::newRow("risk reward") << "risk_reward" << QStringList{"Risk/Reward", "Risiko/Ganjaran", "风险回报比", "風險回報比"};
        QTest::newRow("strategy trades") << "strategy_trades" << QStringList{"Strategy Trades", "Dagangan Strategi", "策略交易", "策略交易"};
    }
    void tellingRows()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, labels);
        // This order must match the order of the labels in each row, because the two lists are
        // read by the same index.
        const QStringList languages{"en", "ms", "zh", "zh_Hant"};
        for (int i = 0; i < languages.size(); ++i)
            QCOMPARE(columnLabelMap(languages.at(i))->value(key), labels.at(i));
    }

    void compareRowsByKey_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("sign");
        // As numbers 9 comes before 10; as texts "10" would come first and the sign would turn.
        QTest::newRow("numbers") << "{\"v\":9}" << "{\"v\":10}" << true << -1;
        QTest::newRow("numbers descending") << "{\"v\":9}" << "{\"v\":10}" << false << 1;
        QTest::newRow("integer and real") << "{\"v\":2}" << "{\"v\":2.0}" << true << 0;
        QTest::newRow("missing last when ascending") << "{}" << "{\"v\":1}" << true << 1;
        // A missing value ranks above a present one, and descending order turns that round like
        // everything else, so the null row moves to the front.
        QTest::newRow("null first when descending") << "{\"v\":null}" << "{\"v\":1}" << false << -1;
        QTest::newRow("value before missing") << "{\"v\":1}" << "{}" << true << -1;
        // An explicit null and an absent key count as the same.
        QTest::newRow("both missing") << "{\"v\":null}" << "{}" << true << 0;
        // "B" is 0x42 and "a" is 0x61, so capitals sort before small letters and no locale rules
        // apply.
        QTest::newRow("texts by code units") << "{\"v\":\"B\"}" << "{\"v\":\"a\"}" << true << -1;
        // With one side a text, both are compared as texts: "10" comes before "9" because "1" is
        // less than "9". As numbers the sign would be 1.
        QTest::newRow("number against text as texts") << "{\"v\":10}" << "{\"v\":\"9\"}" << true << -1;
    }
    void compareRowsByKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, ascending);
        QFETCH(int, sign);
        const int r = widget_kit::compareRowsByKey(json::decode(a.toUtf8()).as_object(), json::decode(b.toUtf8()).as_object(),
                                                  QStringLiteral("v"), ascending);
        // Reduces the result to -1, 0 or 1, so the comparison may return any number of the right
        // sign.
        QCOMPARE(r < 0 ? -1 : r > 0 ? 1 : 0, sign);
    }

    void columnRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<bool>("admin");
        QTest::newRow("entry context") << "strategy_trades" << "entry_context_json" << false << false << true;
        // Hidden from administrators as well, so the rule is more than a ladder that ends with
        // admin.
        QTest::newRow("planned risk, for nobody") << "strategy_trades" << "planned_risk" << false << false << false;
        QTest::newRow("best evidence") << "early_signal_candidates" << "best_evidence_json" << false << true << true;
        QTest::newRow("evidence") << "early_signal_candidates" << "evidence_json" << false << false << false;
        // Case and outer blanks are ignored in both names. Without that the pair would match no
        // rule and be visible to everyone.
        QTest::newRow("case and spaces") << " Strategy_Trades " << "  PLANNED_RISK " << false << false << false;
        QTest::newRow("reversal reason") << "reversal_states" << "reason" << false << false << true;
        QTest::newRow("an ordinary column") << "trend_statuses" << "symbol" << true << true << true;
        // The same column is hidden from members in strategy_trades, so a rule belongs to its
        // table and an unlisted table hides nothing.
        QTest::newRow("an unknown table") << "anything" << "entry_context_json" << true << true << true;
    }
    void columnRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, member);
        QFETCH(bool, subadmin);
        QFETCH(bool, admin);
        // The two flags are admin and then subadmin; a member has neither.
        QCOMPARE(isTableColumnVisible(table, column, false, false), member);
        QCOMPARE(isTableColumnVisible(table, column, false, true), subadmin);
        QCOMPARE(isTableColumnVisible(table, column, true, false), admin);
    }
};

QV_TEST_CLASS(ColumnLabelsTest)
#include "column_labels_test.moc"
