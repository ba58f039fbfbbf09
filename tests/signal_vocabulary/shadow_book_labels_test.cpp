// The three rule labels of a shadow book in the four languages, and the rule numbers.
#include "support/test_registry.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/shadow_book_labels.h"

#include <QTest>

namespace {

// Gives the catalogue for a language code and falls back to English for any code it does not list,
// so a typing error in a row shows up as an English label.
const l10n::AppLocalizations &labelsCatalogue(const QString &language)
{
    // The four pointers are static because the function returns a reference into what they hold;
    // local ones could let the catalogue go when the call ends.
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    static const l10n::CataloguePtr ms = l10n::lookupAppLocalizations(u"ms");
    static const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    static const l10n::CataloguePtr hant = l10n::lookupAppLocalizations(u"zh_Hant");
    if (language == QLatin1String("ms"))
        return *ms;
    if (language == QLatin1String("zh"))
        return *zh;
    if (language == QLatin1String("zh_Hant"))
        return *hant;
    return *en;
}

// Sets every optional part of a rule at once. The numbers come partly as text ("0.50") and partly
// as JSON numbers (1, 0.25), so the row also covers both ways of reading them.
const char kFullRecord[] = R"({"preset_key":"balanced_intraday","trigger":"cross","scanner_mode":"not_opposed",
 "skips_neutral_guard":true,"direction_filter":"SHORT","skips_live_direction":true,"pullback_atr":"0.50",
 "max_lateness_atr":1,"trailing":"2r","min_market_er":0.25,"market_direction":true,"bear_divergence":true,
 "trend_split":true,"day_stop_r":3})";

} // namespace

// Compares three ways to name the same kind of rule. "rule" builds the label from separate record
// fields, "key" parses the colon-separated book_key and prints its parts in a fixed order, and
// "describe" follows the order and the number spelling of the key itself. Running the same key
// through the last two makes their differences visible.
class ShadowBookLabelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("builder");  // rule, key or describe
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");
        // The pullback stands before the neutral guard here, the reverse of the fixed order, so
        // the two rows that use this key get different labels.
        const QString relaxed = R"({"book_key":"balanced_intraday:cross:relaxed:pullback0.50:no_neutral_guard"})";
        // The key has no "relaxed" part, so both builders add Strict Scanner. Its last part, the
        // short rule with volume, moves to just after the scanner in the "key" row and stays last
        // in the "describe" row.
        const QString exits =
            R"({"book_key":"system_baseline:cross:trail1.5atr:btc_er0.30:daystop2.0:short_vol1.50"})";
        // The text 0.50 is read as a number and printed as 0.5, and the guard moves ahead of the
        // pullback.
        QTest::newRow("key: fixed order, numbers reformatted")
            << "en" << "key" << relaxed
            << "Balanced Intraday · Cross · Relaxed Scanner · No Neutral Guard · Pullback 0.5 ATR";
        QTest::newRow("describe: key order, numbers as written")
            << "en" << "describe" << relaxed
            << "Balanced Intraday · Cross · Relaxed Scanner · Pullback 0.50 ATR · No Neutral Guard";
        // Numbers lose their trailing zeros, so daystop2.0 becomes -2R and btc_er0.30 becomes 0.3.
        // The minus sign comes from the label, since the key has none.
        QTest::newRow("key: exits and market in their order")
            << "en" << "key" << exits
            << "System Baseline · Cross · Strict Scanner · SHORT only, volume > 1.5× · Trailing SL 1.5 ATR, no TP"
               " · BTC 1h trend (ER ≥ 0.3) · Day stop -2R";
        QTest::newRow("describe: exits as the key lists them")
            << "en" << "describe" << exits
            << "System Baseline · Cross · Strict Scanner · Trailing SL 1.5 ATR, no TP · BTC 1h trend (ER ≥ 0.30)"
               " · Day stop -2.0R · SHORT only, volume > 1.50×";
        // "pullbackx" holds no number and "mystery" is not a known part, and this builder drops
        // both without giving up the rest. The trigger "momentum" has no label either, but it is
        // kept as written.
        QTest::newRow("key: an unparsable pullback left out")
            << "en" << "key" << R"({"book_key":"aggressive:momentum:pullbackx:short:trail:mystery"})"
            << "Aggressive · momentum · Strict Scanner · SHORT only · Trailing SL (live rules)";
        QTest::newRow("describe: unparsable pullback and unknown part as written")
            << "en" << "describe" << R"({"book_key":"aggressive:momentum:pullbackx:short:trail:mystery"})"
            << "Aggressive · momentum · Strict Scanner · Pullback x ATR · SHORT only · Trailing SL (live rules) · mystery";
        // The unit after the number decides the meaning: trail1r says from which R trailing
        // starts, whereas trail1.5atr in the keys above gives a distance.
        QTest::newRow("describe: trailing from R, direction, divergence, split")
            << "en" << "describe"
            << R"({"book_key":"time_to_market:slope_turn:trail1r:btc_dir:beardiv30m:ctx:maxlate0.8:no_direction_check"})"
            << "Time-to-Market · Slope Turn · Strict Scanner · Trailing SL from 1R · With BTC 1h direction"
               " · No LONG after 30m Bear div · LONG before trend confirms, SHORT confirmed · Lateness ≤ 0.8 ATR"
               " · No Direction Check";
        // Three parts are too few to be taken apart, although preset, trigger and scanner could
        // all be named. With no book_label the raw key is shown; four parts, as in the rows below,
        // are enough.
        QTest::newRow("key: three parts, no label: the key")
            << "en" << "key" << R"({"book_key":"balanced_intraday:cross:relaxed"})" << "balanced_intraday:cross:relaxed";
        QTest::newRow("describe: three parts: the label")
            << "en" << "describe" << R"({"book_key":"a:b:c","book_label":"Book A"})" << "Book A";
        // The label supplies just the profile name. Cross appears once in the result, so the whole
        // label is not put in front of the trigger. The unknown parts x and y are dropped.
        QTest::newRow("key: unknown profile named by the label")
            << "en" << "key" << R"({"book_key":"my_profile:cross:x:y","book_label":"My Profile · Cross"})"
            << "My Profile · Cross · Strict Scanner";
        // The scanner takes third place even though "relaxed" comes after x in the key; the other
        // parts then follow in key order, unknown ones as written.
        QTest::newRow("describe: unknown profile without a label")
            << "en" << "describe" << R"({"book_key":"my_profile:cross:x:relaxed"})"
            << "my_profile · Cross · Relaxed Scanner · x";
        QTest::newRow("smc with s5: the long text")
            << "en" << "key" << R"({"book_key":"smc_bos_ob:cross:s5:relaxed"})"
            << "SMC sweep + order block retest · swing 5 · sweep 10 · stop ≥ 0.8% · 15m";
        // "s50" begins with "s5" but must not count as it, so the part has to match as a whole.
        QTest::newRow("smc without s5: the short text")
            << "en" << "describe" << R"({"book_key":"smc_bos_ob:cross:s50:relaxed"})"
            << "SMC sweep + order block retest · 15m";
        // The rule builder reads book_key too for this preset: the target of 0.5R comes from the
        // min0.5r part, and x and y add nothing.
        QTest::newRow("smc market at least half an R")
            << "en" << "rule" << R"({"preset_key":"smc_market","book_key":"smc_market:x:min0.5r:y"})"
            << "SMC sweep + order block · enter at detection · target ≥ 0.5R · 15m";
        // A fixed preset has one complete text, so no trigger or scanner wording is added to it.
        QTest::newRow("rule: a fixed preset") << "en" << "rule" << R"({"preset_key":"swing_reclaim"})"
                                              << "Swing Reclaim · Volume 3x · 1h";
        // Fixes the full order of the parts. A field added to the rule label needs its place here
        // and in the Chinese row that uses the same record.
        QTest::newRow("rule: every field") << "en" << "rule" << QString::fromUtf8(kFullRecord)
                                           << "Balanced Intraday · Cross · Relaxed Scanner · No Neutral Guard · SHORT only"
                                              " · No Direction Check · Pullback 0.5 ATR · Lateness ≤ 1 ATR"
                                              " · Trailing SL from 2R · BTC 1h trend (ER ≥ 0.25) · With BTC 1h direction"
                                              " · No LONG after 30m Bear div · LONG before trend confirms, SHORT confirmed"
                                              " · Day stop -3R";
        // "soon" is not a trailing mode, so that part is left out, while an unknown trigger is
        // shown as it is. A missing scanner mode gives Strict Scanner.
        QTest::newRow("rule: unknown preset by its name, odd trailing dropped")
            << "en" << "rule" << R"({"preset_key":"p9","preset_name":"Nine","trigger":"x","trailing":"soon"})"
            << "Nine · x · Strict Scanner";
        QTest::newRow("rule: unknown preset without a name")
            << "en" << "rule" << R"({"preset_key":"p9","trigger":"cross"})" << "p9 · Cross · Strict Scanner";
        // Direction and volume ratio share one part of the label, and the ratio 2.0 is printed as
        // 2.
        QTest::newRow("ms rule: short with volume, live trailing")
            << "ms" << "rule"
            << R"({"preset_key":"time_to_market","trigger":"slope_turn","direction_filter":"SHORT","min_volume_ratio":2.0,"trailing":"live"})"
            << "Masa-ke-Pasaran · Pusingan Cerun · Pengimbas Ketat · SHORT sahaja, volum > 2× · SL mengekori (peraturan langsung)";
        QTest::newRow("ms describe") << "ms" << "describe" << exits
                                     << "Garis Dasar Sistem · Silang · Pengimbas Ketat · SL mengekori 1.5 ATR, tiada TP"
                                        " · Trend BTC 1j (ER ≥ 0.30) · Henti harian -2.0R · SHORT sahaja, volum > 1.50×";
        QTest::newRow("zh key") << "zh" << "key" << relaxed << "均衡日内 · 交叉 · 宽松扫描器 · 无中性保护 · 回调 0.5 ATR";
        QTest::newRow("zh rule") << "zh" << "rule" << QString::fromUtf8(kFullRecord)
                                 << "均衡日内 · 交叉 · 宽松扫描器 · 无中性保护 · 仅做空 · 无方向检查 · 回调 0.5 ATR"
                                    " · 滞后 ≤ 1 ATR · 2R 起移动止损 · BTC 1小时趋势（ER ≥ 0.25） · 顺应 BTC 1小时方向"
                                    " · 30分钟看跌背离后不开多 · 趋势确认前做多，确认后做空 · 单日止损 -3R";
        QTest::newRow("zh_Hant describe") << "zh_Hant" << "describe" << exits
                                          << "系統基準 · 交叉 · 嚴格掃描器 · 1.5 ATR 移動止損，無止盈 · BTC 1小時趨勢（ER ≥ 0.30）"
                                             " · 單日停損 -2.0R · 僅做空, 成交量 > 1.50×";
        QTest::newRow("zh_Hant fixed preset") << "zh_Hant" << "key" << R"({"book_key":"wvf_stoch:a:b:c"})"
                                              << "威廉恐慌指數 + 隨機指標 · 4h";
        // Four parts are enough for this builder even when the last one, x, is unknown and falls
        // away.
        QTest::newRow("zh_Hant aggressive") << "zh_Hant" << "key" << R"({"book_key":"aggressive:slope_turn:relaxed:x"})"
                                            << "積極 · 斜率轉向 · 寬鬆掃描器";
    }
    void labels()
    {
        QFETCH(QString, language);
        QFETCH(QString, builder);
        QFETCH(QString, record);
        QFETCH(QString, expected);
        // The decoded value has to stay in a named variable, because the object reference taken
        // from it is used until the label is built.
        const json::Value value = json::decode(record.toUtf8());
        const json::Object &o = value.as_object();
        const l10n::AppLocalizations &l = labelsCatalogue(language);
        // Any builder name other than "rule" or "key" ends up at describe, so a misspelt name in a
        // row would test that one.
        const QString label = builder == QLatin1String("rule")  ? sig::shadowBookRuleLabel(sig::readShadowBookRule(o), l)
                              : builder == QLatin1String("key") ? sig::bookKeyRuleLabel(sig::readShadowBookKey(o), l)
                                                                : sig::describeShadowBookKey(sig::readShadowBookKey(o), l);
        QCOMPARE(label, expected);
    }

    void formatRuleNumber_data()
    {
        QTest::addColumn<QString>("json");  // empty: no value
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole real") << "2.0" << "2";
        QTest::newRow("half") << "0.5" << "0.5";
        QTest::newRow("quarters") << "1.25" << "1.25";
        QTest::newRow("text with a trailing zero") << "\"0.50\"" << "0.5";
        QTest::newRow("negative whole") << "-3" << "-3";
        // 0.1 has no exact binary form; the number must print in its short form and not with a
        // tail of digits.
        QTest::newRow("a tenth reads back") << "0.1" << "0.1";
        // Text that is no number gives 0, the same result as a missing value, so the caller gets
        // something printable in both cases.
        QTest::newRow("unreadable text") << "\"abc\"" << "0";
        QTest::newRow("absent") << "" << "0";
    }
    void formatRuleNumber()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Empty text is not a JSON document, so the absent case skips the decoder and passes a
        // null pointer instead.
        if (json.isEmpty()) {
            QCOMPARE(sig::formatRuleNumber(nullptr), expected);
            return;
        }
        const json::Value v = json::decode(json.toUtf8());
        QCOMPARE(sig::formatRuleNumber(&v), expected);
    }
};

QV_TEST_CLASS(ShadowBookLabelsTest)
#include "shadow_book_labels_test.moc"
