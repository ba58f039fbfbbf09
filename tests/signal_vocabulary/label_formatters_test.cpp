/*
 * Table rows pin down the exact text shown for a signal value, by language, table and column. A
 * cell is written as JSON with single quotes around texts, so a row can tell the text '1' from the
 * number 1, and the text 'null' from null; a separate marker stands for a value that is absent.
 * The cases build on each other: the small formatters handle one vocabulary each, the
 * table-specific lookup may answer or decline, and the field formatter tries the table before it
 * turns to the column's own rules. Prices, plain column values and the order of timeframes need no
 * language and are tested last.
 */
#include "support/test_registry.h"
#include "vocabulary_test_support.h"

#include "core/json_coercion.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"

#include <QTest>

using namespace sigtest;

namespace {

// The marker becomes an empty optional, while an empty text stays a real value. The rows need
// both, since a fallback or table that was not given can act differently from a blank one.
std::optional<QString> optionalText(const QString &text)
{
    return text == kAbsent ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class LabelFormattersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void direction_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << "en" << kAbsent << kAbsent << "Neutral";
        // A given fallback replaces the word for neutral, but only when there is no direction to
        // show. The unknown text "Sideways" further down has the same fallback and is shown
        // itself.
        QTest::newRow("absent, fallback") << "en" << kAbsent << "-" << "-";
        QTest::newRow("blank ms") << "ms" << "'  '" << kAbsent << "Neutral";
        QTest::newRow("long with blanks") << "en" << "' long '" << kAbsent << "Long";
        QTest::newRow("long zh") << "zh" << "'LONG'" << kAbsent << "做多";
        // The strength is dropped in a direction label: strong_bullish and bullish read the same.
        // The trend columns keep it where it matters, as in "Strong Up".
        QTest::newRow("strong_bullish") << "en" << "'strong_bullish'" << kAbsent << "Bullish";
        // A change from one direction to the other is labelled by the side it starts from, here
        // bullish.
        QTest::newRow("bullish to bearish zh_Hant") << "zh_Hant" << "'BULLISH_TO_BEARISH'" << kAbsent << "看漲";
        QTest::newRow("bear ms") << "ms" << "'bear'" << kAbsent << "Menurun";
        // This formatter does not know "up" and passes it through in small letters. The field
        // formatter labels the same value "Up" in a trend column.
        QTest::newRow("up is no direction code") << "en" << "'up'" << kAbsent << "up";
        QTest::newRow("unknown keeps its case") << "en" << "' Sideways '" << "-" << "Sideways";
        QTest::newRow("number") << "en" << "2" << kAbsent << "2";
    }
    void direction()
    {
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(sig::formatDirection(catalogue(language), JsonCell(value).value(), optionalText(fallback)), expected);
    }

    void smallFormatters_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("participation New_Longs") << "participation" << "en" << "'New_Longs'" << "New Longs";
        QTest::newRow("participation ms") << "participation" << "ms" << "'SHORT_COVERING'" << "Penutupan Short";
        // Case is ignored here but blanks are not removed, so one leading blank makes a known
        // action unknown and it reads as neutral. The direction formatter, in contrast, trims its
        // value.
        QTest::newRow("participation leading blank") << "participation" << "en" << "' NEW_LONGS'" << "Neutral";
        QTest::newRow("participation absent zh") << "participation" << "zh" << kAbsent << "中性";
        QTest::newRow("status in-active") << "status" << "en" << "'in-active'" << "In-Active";
        QTest::newRow("status missing scanner") << "status" << "en" << "'missing scanner'" << "Missing";
        QTest::newRow("status scanner only zh_Hant") << "status" << "zh_Hant" << "'Scanner only'" << "僅掃描器";
        QTest::newRow("status error ms") << "status" << "ms" << "'error'" << "Gagal";
        // An empty status stays empty, while an empty tag further down becomes a dash.
        QTest::newRow("status empty") << "status" << "en" << "''" << "";
        QTest::newRow("status Foo") << "status" << "en" << "' Foo '" << "Foo";
        QTest::newRow("tag rsi-overbought") << "tag" << "en" << "'rsi-overbought'" << "RSI Overbought";
        // Oversold alone is neutral for KDJ; the next row becomes bullish through the recovery in
        // its name. A rule that looked only for "OVERSOLD" would get one of the two wrong.
        QTest::newRow("tag KDJ oversold") << "tag" << "en" << "'KDJ_OVERSOLD'" << "KDJ Neutral";
        QTest::newRow("tag KDJ bullish zh") << "tag" << "zh" << "'KDJ_J_OVERSOLD_RECOVERY'" << "KDJ 看涨";
        QTest::newRow("tag BBI bearish ms") << "tag" << "ms" << "'bbi_bearish_cross'" << "BBI Menurun";
        // An unknown tag is still made readable: underscores become blanks and the letters keep
        // their case.
        QTest::newRow("tag unknown") << "tag" << "en" << "'custom_tag_x'" << "custom tag x";
        // Hyphens and underscores join the parts of a known tag, but a blank does not. This text
        // is therefore unknown and is shown as it came, not as "RSI Overbought".
        QTest::newRow("tag with a blank") << "tag" << "en" << "'RSI OVERBOUGHT'" << "RSI OVERBOUGHT";
        QTest::newRow("tag empty") << "tag" << "en" << "''" << "-";
        QTest::newRow("tag absent") << "tag" << "en" << kAbsent << "-";
    }
    void smallFormatters()
    {
        QFETCH(QString, formatter);
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const l10n::AppLocalizations &l = catalogue(language);
        const sig::SignalValue v = JsonCell(value).value();
        // Any name other than the first two goes to the tag formatter, so a misspelt formatter in
        // a row would be tested as a tag.
        if (formatter == QLatin1String("participation"))
            QCOMPARE(sig::formatParticipationAction(l, v), expected);
        else if (formatter == QLatin1String("status"))
            QCOMPARE(sig::formatSignalStatus(l, v), expected);
        else
            QCOMPARE(sig::formatIndicatorTag(l, v), expected);
    }

    void fieldValue_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // The column name is trimmed and lower-cased before it is matched, and the blank inside
        // the value counts as a separator like a hyphen.
        QTest::newRow("Status in active") << "en" << kAbsent << " Status " << "'in active'" << kAbsent << "In-Active";
        // For an unknown status the given fallback wins over the value, and without one the value
        // itself is shown. The row for an unknown indicator tag behaves the other way: its text is
        // shown although a fallback is given.
        QTest::newRow("status foo uses the fallback") << "en" << kAbsent << "status" << "'foo'" << "F" << "F";
        QTest::newRow("status foo") << "en" << kAbsent << "status" << "'foo'" << kAbsent << "foo";
        QTest::newRow("delivery_status") << "zh" << kAbsent << "delivery_status" << "'SENT'" << kAbsent << "已发送";
        // The text 'null' is treated as a missing margin mode, which reads as cross.
        QTest::newRow("margin null") << "en" << kAbsent << "margin_mode" << "'null'" << kAbsent << "Cross";
        QTest::newRow("margin isolated zh_Hant") << "zh_Hant" << kAbsent << "margin_mode" << "'ISOLATED'" << kAbsent << "逐倉";
        QTest::newRow("is_enabled true") << "en" << kAbsent << "is_enabled" << "true" << kAbsent << "Yes";
        QTest::newRow("flag 0 ms") << "ms" << kAbsent << "vwap_above" << "0" << kAbsent << "Tidak";
        // Flag columns translate a boolean or a number such as 0, but not a text. The quoted '1'
        // is therefore shown as it is and not as "Yes".
        QTest::newRow("flag text 1 keeps its text") << "en" << kAbsent << "obv_confirmed" << "'1'" << kAbsent << "1";
        QTest::newRow("not a flag column") << "en" << kAbsent << "count" << "true" << kAbsent << "true";
        // A truly absent value reads "Not set" even when a fallback is given. A text of blanks is
        // different: it takes the fallback, or ends up empty if there is none.
        QTest::newRow("absent, fallback given") << "en" << kAbsent << "symbol" << kAbsent << "-" << "Not set";
        QTest::newRow("null zh_Hant") << "zh_Hant" << kAbsent << "symbol" << "null" << kAbsent << "未設定";
        QTest::newRow("blanks, fallback") << "en" << kAbsent << "symbol" << "'  '" << "-" << "-";
        QTest::newRow("blanks") << "en" << kAbsent << "symbol" << "'  '" << kAbsent << "";
        QTest::newRow("direction column") << "ms" << kAbsent << "signal_direction" << "'strong_bullish'" << kAbsent << "Menaik";
        QTest::newRow("direction-like UP") << "en" << kAbsent << "trend" << "'up'" << kAbsent << "Up";
        QTest::newRow("alignment count") << "en" << kAbsent << "alignment" << "'3 timeframe(s)'" << kAbsent << "3 timeframe(s)";
        // The number is taken out of the text and put into the translated phrase, so 3 survives in
        // the Chinese label.
        QTest::newRow("alignment count zh") << "zh" << kAbsent << "alignment" << "'3 timeframe(s)'" << kAbsent << "3 个周期";
        QTest::newRow("alignment direction first") << "en" << kAbsent << "alignment" << "'bullish'" << kAbsent << "Bullish";
        QTest::newRow("regime") << "zh_Hant" << kAbsent << "regime" << "'ranging'" << kAbsent << "震盪行情";
        QTest::newRow("entry type") << "en" << kAbsent << "entry_type" << "'live-mtf-conv'" << kAbsent << "Multi-timeframe convergence";
        QTest::newRow("breakout reason") << "ms" << kAbsent << "breakout_reason" << "'price above resistance'" << kAbsent
                                         << "Harga melepasi rintangan";
        QTest::newRow("expansion") << "en" << kAbsent << "expansion" << "'volume'" << kAbsent << "Volume";
        QTest::newRow("indicator column") << "en" << kAbsent << "rsi_tag" << "'RSI_STRONG_BULL'" << kAbsent << "RSI Strong Bullish";
        QTest::newRow("indicator column, unknown tag") << "en" << kAbsent << "ema_tag" << "'ema_flat'" << "F" << "ema flat";
        QTest::newRow("preset column") << "zh" << kAbsent << "preset_name" << "'Time-to-Market'" << kAbsent << "快速入市";
        // A slash is not accepted as a separator by the column's own rules, so this is no known
        // status and stays unchanged. The trend status table, tested further down, does know a
        // value with a slash.
        QTest::newRow("slash kept in the field key") << "en" << kAbsent << "status" << "'IN/ACTIVE'" << kAbsent << "IN/ACTIVE";
        // The table's vocabulary is asked before the column's. A plain status column has no label
        // for "strong-buy" in these rows, but the strategy table turns it into "Strong Buy".
        QTest::newRow("table first") << "en" << "strategy_states" << "status" << "'strong-buy'" << kAbsent << "Strong Buy";
        // When the table has no label, the column's rules take over. They treat the value as a
        // direction, do not know WAIT, and leave it unchanged.
        QTest::newRow("table without a label goes on") << "en" << "macd_states" << "direction" << "'WAIT'" << kAbsent << "WAIT";
        // The MACD table has its own word for an empty direction, so the fallback is not reached.
        // The trend table has none for an empty reason, and there the dash is shown.
        QTest::newRow("macd direction empty") << "ms" << "macd_states" << "direction" << "''" << "-" << "Belum ditetapkan";
        QTest::newRow("trend reason empty") << "en" << "trend_states" << "reason" << "''" << "-" << "-";
        QTest::newRow("number keeps its text") << "en" << kAbsent << "score" << "37.5" << kAbsent << "37.5";
    }
    void fieldValue()
    {
        QFETCH(QString, language);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(sig::formatSignalFieldValue(catalogue(language), column, JsonCell(value).value(), optionalText(fallback),
                                             optionalText(table)),
                 expected);
        // Cell after cell through one formatter of the column: the same text, the fallback made
        // only for a cell that shows it.
        const sig::SignalFieldFormatter formatter(catalogue(language), column, optionalText(table));
        // Two rounds with one formatter show that nothing kept from the first cell changes the
        // text of the second.
        for (int cell = 0; cell < 2; ++cell) {
            int made = 0;
            std::function<QString()> lazy;
            // Without a fallback the function stays empty, which is how the formatter learns that
            // none was given.
            if (optionalText(fallback))
                lazy = [&made, fallback] { ++made; return fallback; };
            QCOMPARE(formatter.format(JsonCell(value).value(), lazy), expected);
            // The fallback is expected to be made once when it is the text shown, and otherwise
            // not at all. The test infers this by comparing texts, so a row whose normal label
            // equals its fallback would be counted wrongly.
            QCOMPARE(made, optionalText(fallback) && expected == fallback ? 1 : 0);
        }
    }

    void tableSpecific_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("macd direction empty") << "en" << "macd_states" << "direction" << "''" << "Not set";
        QTest::newRow("macd direction absent") << "zh" << "macd_states" << "direction" << kAbsent << "未设置";
        QTest::newRow("macd direction null text") << "en" << "macd_states" << "direction" << "'null'" << "Not set";
        // The marker for no label means that the lookup declined, which is not the same as an
        // empty label. The caller can then go on to the column's rules.
        QTest::newRow("macd direction WAIT") << "en" << "macd_states" << "direction" << "'WAIT'" << kNoLabel;
        QTest::newRow("macd setup absent") << "en" << "macd_states" << "setup" << kAbsent << "Not set";
        QTest::newRow("macd reason NULL") << "ms" << "macd_states" << "reason" << "'NULL'" << "Belum ditetapkan";
        QTest::newRow("macd reason sentence") << "zh" << "macd_states" << "reason" << "' price closed above the short MA while MACD strengthened '"
                                              << "价格收于短期均线上方，同时 MACD 走强";
        // Blanks and capitals in the table name are ignored, so " MACD_States " finds the same
        // vocabulary as "macd_states".
        QTest::newRow("macd tag") << "en" << " MACD_States " << "tag" << "'macd-setup-bull-zero-break'" << "Setup: Bullish Zero Break";
        QTest::newRow("macd preset") << "ms" << "macd_states" << "preset_key" << "'volatility_controlled'" << "Volatiliti Terkawal";
        QTest::newRow("macd preset unknown") << "en" << "macd_states" << "preset_key" << "'mine'" << kNoLabel;
        QTest::newRow("macd role shared row") << "zh_Hant" << "macd_states" << "role" << "'setup'" << "佈局";
        QTest::newRow("profile role") << "en" << "profile_macd_states" << "role" << "'trend'" << "Trend";
        QTest::newRow("trend reason empty") << "en" << "trend_states" << "reason" << "''" << kNoLabel;
        // Without a table there is nothing to look up, and the result is no label even for LONG,
        // which the general formatters know. A table name made of blanks counts as none.
        QTest::newRow("absent table") << "en" << kAbsent << "status" << "'LONG'" << kNoLabel;
        QTest::newRow("blank table") << "en" << "  " << "status" << "'LONG'" << kNoLabel;
        // The misspelt value is accepted as an alias and gets the normal word for a reversal.
        QTest::newRow("reversal type misspelt") << "zh" << "reversal_states" << "type" << "'reveral'" << "反转";
        QTest::newRow("reversal type other") << "en" << "reversal_states" << "type" << "'swing'" << kNoLabel;
        // The list is split at the commas, each item is labelled by itself, and the labels are
        // joined again.
        QTest::newRow("opp items") << "en" << "reversal_states" << "opp_items" << "'Trend, Trend_Strength'" << "Trend, Trend Strength";
        // Runs of blanks and the case of the letters do not matter, but the whole sentence has to
        // match. Its first clause alone, in the next row, gets no label.
        QTest::newRow("collapse action") << "ms" << "market_collapse_states" << "action"
                                         << "'block LONG,   protect open LONG, allow guarded SHORT only'"
                                         << "Sekat posisi beli, lindungi posisi beli terbuka, benarkan posisi jual terkawal sahaja";
        QTest::newRow("collapse action changed") << "en" << "market_collapse_states" << "action" << "'block LONG'" << kNoLabel;
        QTest::newRow("exit reason tp-hit") << "en" << "strategy_trades" << "exit_reason" << "'TP-HIT'" << "TP hit";
        QTest::newRow("exit reason any case") << "zh_Hant" << "strategy_trades" << "exit_reason" << "'tp hit'" << "觸及止盈價";
        QTest::newRow("trend status slash") << "en" << "trend_statuses" << "status" << "'REBOUND/DIVERGENCE'" << "Rebound/Divergence";
        // The hyphen and the slash lead to the same label, so both spellings of this status are
        // shown alike.
        QTest::newRow("trend status hyphen") << "en" << "trend_statuses" << "notified_status" << "'rebound-divergence'" << "Rebound/Divergence";
        QTest::newRow("trend status STRONG UP") << "en" << "trend_statuses" << "status" << "'STRONG UP'" << "Strong Up";
        QTest::newRow("trend bullish divergence") << "en" << "trend_states" << "trend" << "'BULLISH_DIVERGENCE'" << "Bullish · Divergence";
        QTest::newRow("trend status unknown") << "en" << "trend_statuses" << "status" << "'INTRADAY_UP'" << kNoLabel;
        QTest::newRow("intraday WAIT") << "ms" << "trend_statuses" << "notified_intraday_trend" << "'wait'" << "Tunggu";
        // The reason pattern is tried before the plain directions. The words bull and bear are
        // replaced while their counts stay in place, so bull=1 becomes Bullish=1; the next row is
        // no reason and is read as a direction.
        QTest::newRow("intraday direction reason first") << "en" << "trend_statuses" << "intraday_direction"
                                                         << "'No preset MACD alignment: bull=1 bear=2'"
                                                         << "No preset MACD alignment: Bullish=1 Bearish=2";
        QTest::newRow("intraday direction signal") << "zh" << "trend_statuses" << "intraday_direction" << "'long'" << "做多";
        QTest::newRow("trend_states intraday direction") << "en" << "trend_states" << "intraday_direction" << "'SHORT'" << "Short";
        QTest::newRow("evidence lower case") << "en" << "market_confirmation_summary" << "evidence_source" << "'macd_profile_2'"
                                             << "MACD Profile 2";
        QTest::newRow("td context") << "zh_Hant" << "market_confirmation_summary" << "td_context" << "'sell_setup_9'" << "賣出設置 9";
        // Known words inside the sentence are translated, while the timeframe and the tick mark
        // are carried over unchanged.
        QTest::newRow("htf details") << "en" << "strategy_htf_states" << "details" << "'HTF alignment: 1h bearish \u2713'"
                                     << "HTF Alignment: 1h Bearish \u2713";
        QTest::newRow("unknown column") << "en" << "macd_states" << "symbol" << "'BTC'" << kNoLabel;
    }
    void tableSpecific()
    {
        QFETCH(QString, language);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(shown(sig::formatTableSpecificValue(catalogue(language), optionalText(table), column, JsonCell(value).value())),
                 expected);
    }

    void columnValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leverage 10.0") << "leverage" << "10.0" << "10x";
        QTest::newRow("leverage 20") << "leverage" << "20" << "20x";
        // Leverage is cut to a whole number and not rounded, so 12.7 gives 12x where rounding
        // would give 13x.
        QTest::newRow("leverage 12.7 cut") << "leverage" << "12.7" << "12x";
        QTest::newRow("leverage text") << "leverage" << "'25'" << "25x";
        // With no usable number the leverage is shown as 1x and not as a dash, for an absent value
        // as well as for a text like "high".
        QTest::newRow("leverage absent") << "leverage" << kAbsent << "1x";
        QTest::newRow("leverage not a number") << "leverage" << "'high'" << "1x";
        // The leverage column is matched with its exact case. This one is treated as an ordinary
        // number, so 10.0 loses its zero and gets no x, whereas the price columns do accept
        // capitals, as the PNL row shows.
        QTest::newRow("Leverage is not leverage") << "Leverage" << "10.0" << "10";
        // The text is read as a number without its commas and then written anew, so 1,234.5 gains
        // its second decimal. The next row drops a dollar sign in the same way.
        QTest::newRow("entry price text") << "entry_price" << "'1,234.5'" << "1,234.50";
        QTest::newRow("dollar text") << "price" << "'$1,234'" << "1,234.00";
        // Small prices keep up to eight decimals, since two would show this one as zero. The
        // digits after the eighth decimal are 5678, which rounds the last 4 up to 5.
        QTest::newRow("small price") << "tp" << "0.000012345678" << "0.00001235";
        QTest::newRow("PNL in capitals") << "PNL" << "3" << "3.00";
        QTest::newRow("price dash") << "sl" << "'-'" << "-";
        QTest::newRow("price absent") << "avg_win" << kAbsent << "-";
        QTest::newRow("price boolean") << "trailing_sl" << "true" << "-";
        QTest::newRow("pct") << "win_pct" << "12.345" << "12.35";
        QTest::newRow("pct text") << "win_pct" << "'7'" << "7.00";
        QTest::newRow("pct not a number") << "drop_pct" << "'n/a'" << "-";
        // The text NaN does parse as a number, but not a finite one, and gets the long dash. The
        // text n/a does not parse at all and gets the plain hyphen.
        QTest::newRow("pct NaN text") << "drop_pct" << "'NaN'" << "\u2014";
        QTest::newRow("price infinite text") << "entry_price" << "'-inf'" << "\u2014";
        QTest::newRow("score text trimmed of zeros") << "bull_score" << "'8.250'" << "8.25";
        // In a column that is neither a price nor a percentage, trailing zeros are dropped, and
        // the decimal point goes too when nothing follows it: 3.000 becomes 3.
        QTest::newRow("12.50") << "breakout_level" << "'12.50'" << "12.5";
        QTest::newRow("3.000") << "breakout_level" << "'3.000'" << "3";
        QTest::newRow("real 3.0") << "score" << "3.0" << "3";
        QTest::newRow("real 37.5") << "score" << "37.5" << "37.5";
        QTest::newRow("timeframe") << "timeframe" << "'15m'" << "15m";
        // A text in exponent form is left alone, although it could be read as a number and written
        // out in decimals.
        QTest::newRow("exponent text unchanged") << "ratio" << "'1e-7'" << "1e-7";
        QTest::newRow("integer") << "count" << "12" << "12";
        QTest::newRow("absent") << "symbol" << kAbsent << "";
    }
    void columnValue()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(sig::formatColumnValue(column, JsonCell(value).value()), expected);
    }

    void priceValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouped text") << "'1,234.5'" << "1,234.50";
        // Two decimals are the least that is shown, not the most: 0.125 keeps its third digit
        // instead of being rounded to 0.13.
        QTest::newRow("number") << "0.125" << "0.125";
        // This value is a power of two and is stored exactly, so the ninth decimal is a true tie.
        // It rounds away from zero to 0.00195313, where rounding to the even digit would give
        // 0.00195312.
        QTest::newRow("nine decimals, a tie") << "0.001953125" << "0.00195313";
        // The nearest double lies slightly below the tie, so the value rounds down to 1.00000000.
        // The spare zeros are then dropped until two decimals are left.
        QTest::newRow("below a tie") << "1.000000005" << "1.00";
        QTest::newRow("negative") << "-27123.5" << "-27,123.50";
        QTest::newRow("empty text") << "''" << "-";
        QTest::newRow("boolean") << "true" << "-";
    }
    void priceValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(sig::formatPriceValue(JsonCell(value).value()), expected);
    }

    void timeframeOrder_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fixed order") << "['1d', '15m', '4h', '5m', '1h']" << QStringList{"5m", "15m", "1h", "4h", "1d"};
        // 30m and 12h belong to the fixed order and come first. The other three follow by code
        // unit, which puts 1M before 1w because a capital sorts before a small letter, and 3d
        // last.
        QTest::newRow("others after, in text order") << "['3d', '1w', '30m', '12h', '1M']" << QStringList{"30m", "12h", "1M", "1w", "3d"};
        // " 4h" is trimmed before the comparison and then counts as a repeat of 4h. The null and
        // the empty text are dropped, so six entries leave two.
        QTest::newRow("repeats and empties dropped") << "['4h', '', ' 4h', null, '2h', '4h']" << QStringList{"2h", "4h"};
        QTest::newRow("empty") << "[]" << QStringList{};
    }
    void timeframeOrder()
    {
        QFETCH(QString, values);
        QFETCH(QStringList, expected);
        QString json = values;
        // Single quotes keep the rows readable and are swapped here for the double quotes JSON
        // needs. A value that contained an apostrophe would break the text.
        json.replace(QLatin1Char('\''), QLatin1Char('"'));
        const json::Value list = json::decode(json.toUtf8());
        QCOMPARE(sig::orderTimeframes(json::textList(&list)), expected);
    }
};

QV_TEST_CLASS(LabelFormattersTest)
#include "label_formatters_test.moc"
