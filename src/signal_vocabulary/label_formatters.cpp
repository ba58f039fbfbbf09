/*
 * Translates signal codes and sentences into labels of the catalogue's language, choosing the rule
 * by table and column. SignalFieldFormatter::format first asks the rule registered for the table
 * and column, then handles absent and empty values, then tries the general column rules in turn,
 * and ends at the fallback. The direction, participation, status and indicator tag functions can
 * also be called alone, each with a set answer for codes that no row holds. The lookup tables are
 * built at first use and stay constant afterwards.
 */
#include "signal_vocabulary/label_formatters.h"

#include "signal_vocabulary/column_tables.h"
#include "signal_vocabulary/macd_state_codes.h"
#include "signal_vocabulary/sentence_parsers.h"
#include "signal_vocabulary/strategy_macd_tables.h"
#include "signal_vocabulary/trend_tables.h"
#include "signal_vocabulary/vocabulary_table.h"

#include <QSet>

namespace sig {

namespace {

using L = l10n::AppLocalizations;

// formatDirection answers LONG and SHORT before it looks here, so there only NEUTRAL depends on
// this table; appendFormatterTables lists the codes of all three rows.
const CodeTable &directionTable()
{
    static const CodeTable table{
        {{"LONG"}, word(&L::sigLong)},
        {{"SHORT"}, word(&L::sigShort)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
    };
    return table;
}

const CodeTable &participationTable()
{
    static const CodeTable table{
        {{"NEW_LONGS"}, word(&L::sigNewLongs)},
        {{"LONG_LIQUIDATION"}, word(&L::sigLongLiquidation)},
        {{"NEW_SHORTS"}, word(&L::sigNewShorts)},
        {{"SHORT_COVERING"}, word(&L::sigShortCovering)},
    };
    return table;
}

// Codes in one row share a label, as FAILED and ERROR do. formatSignalStatus shows a code without
// a row as the received text, so a missing row appears as an untranslated code.
const CodeTable &statusTable()
{
    static const CodeTable table{
        {{"ACTIVE"}, word(&L::sigStatusActive)},
        // "in-active" and "in active" reach this row as IN_ACTIVE.
        {{"INACTIVE", "IN_ACTIVE"}, word(&L::sigStatusInactive)},
        {{"OPEN"}, word(&L::sigStatusOpen)},
        {{"CLOSED"}, word(&L::sigStatusClosed)},
        {{"PENDING"}, word(&L::sigStatusPending)},
        {{"EXPIRED"}, word(&L::sigStatusExpired)},
        {{"ENABLED"}, word(&L::sigStatusEnabled)},
        {{"DISABLED"}, word(&L::sigStatusDisabled)},
        {{"SENT"}, word(&L::sigStatusSent)},
        {{"FAILED", "ERROR"}, word(&L::sigStatusFailed)},
        {{"BLOCKED"}, word(&L::sigStatusBlocked)},
        {{"SKIPPED"}, word(&L::sigStatusSkipped)},
        {{"COMPLETED"}, word(&L::sigStatusCompleted)},
        {{"ALIGNED"}, word(&L::sigStatusAligned)},
        {{"WATCH"}, word(&L::sigStatusWatch)},
        {{"CONFLICT"}, word(&L::sigConflict)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
        {{"UNAVAILABLE"}, word(&L::sigStatusUnavailable)},
        {{"EARLY"}, word(&L::sigEarly)},
        {{"COMPLETE"}, word(&L::sigStatusComplete)},
        {{"ARMED"}, word(&L::sigStatusArmed)},
        {{"QUALIFIED"}, word(&L::sigStatusQualified)},
        {{"INVALIDATED"}, word(&L::sigStatusInvalidated)},
        {{"CLAIMED"}, word(&L::sigStatusClaimed)},
        {{"OBSERVED"}, word(&L::sigStatusObserved)},
        {{"BREAKOUT"}, word(&L::sigStatusBreakout)},
        {{"CONFIRMED"}, word(&L::sigConfirmed)},
        {{"SCANNER_ONLY"}, word(&L::sigStatusScannerOnly)},
        {{"STALE"}, word(&L::sigStatusStale)},
        {{"MISSING", "MISSING_SCANNER"}, word(&L::sigStatusMissing)},
        {{"INCOMPLETE"}, word(&L::sigStatusIncomplete)},
    };
    return table;
}

// Short and long spellings share a row, so EMA_BULL_CROSS and EMA_BULLISH_CROSS read alike. The
// KDJ and BBI rows keep only the side: KDJ_J_OVERSOLD_RECOVERY uses the bullish word, while plain
// KDJ_OVERSOLD uses the neutral one.
const CodeTable &indicatorTagTable()
{
    static const QString kdj = QStringLiteral("KDJ ");
    static const QString bbi = QStringLiteral("BBI ");
    static const CodeTable table{
        {{"EMA_TRIPLE_UPTREND"}, word(&L::sigTagEmaTripleUptrend)},
        {{"EMA_TRIPLE_DOWNTREND"}, word(&L::sigTagEmaTripleDowntrend)},
        {{"EMA_BULL_CROSS", "EMA_BULLISH_CROSS"}, word(&L::sigTagEmaBullishCross)},
        {{"EMA_BEAR_CROSS", "EMA_BEARISH_CROSS"}, word(&L::sigTagEmaBearishCross)},
        {{"OBV_STRONG_ACCUM", "OBV_STRONG_ACCUMULATION"}, word(&L::sigTagObvStrongAccumulation)},
        {{"OBV_STRONG_DIST", "OBV_STRONG_DISTRIBUTION"}, word(&L::sigTagObvStrongDistribution)},
        {{"OBV_WEAK_ACCUM", "OBV_WEAK_ACCUMULATION"}, word(&L::sigTagObvWeakAccumulation)},
        {{"OBV_WEAK_DIST", "OBV_WEAK_DISTRIBUTION"}, word(&L::sigTagObvWeakDistribution)},
        {{"RSI_EXTREME_BULL", "RSI_EXTREME_BULLISH"}, word(&L::sigTagRsiExtremeBullish)},
        {{"RSI_OVERBOUGHT"}, word(&L::sigTagRsiOverbought)},
        {{"RSI_STRONG_BULL", "RSI_STRONG_BULLISH"}, word(&L::sigTagRsiStrongBullish)},
        {{"RSI_NEUTRAL"}, word(&L::sigTagRsiNeutral)},
        {{"RSI_WEAK_BULL", "RSI_WEAK_BULLISH"}, word(&L::sigTagRsiWeakBullish)},
        {{"RSI_WEAK_BEAR", "RSI_WEAK_BEARISH"}, word(&L::sigTagRsiWeakBearish)},
        {{"RSI_EXTREME_BEAR", "RSI_EXTREME_BEARISH"}, word(&L::sigTagRsiExtremeBearish)},
        {{"RSI_OVERSOLD"}, word(&L::sigTagRsiOversold)},
        {{"RSI_NEUTRAL_BULL", "RSI_NEUTRAL_BULLISH"}, word(&L::sigTagRsiNeutralBullish)},
        {{"RSI_NEUTRAL_BEAR", "RSI_NEUTRAL_BEARISH"}, word(&L::sigTagRsiNeutralBearish)},
        {{"MACD_STRONG_BULL", "MACD_STRONG_BULLISH"}, word(&L::sigTagMacdStrongBullish)},
        {{"MACD_WEAK_BULL", "MACD_WEAK_BULLISH"}, word(&L::sigTagMacdWeakBullish)},
        {{"MACD_STRONG_BEAR", "MACD_STRONG_BEARISH"}, word(&L::sigTagMacdStrongBearish)},
        {{"MACD_WEAK_BEAR", "MACD_WEAK_BEARISH"}, word(&L::sigTagMacdWeakBearish)},
        {{"MACD_BULL_CROSS", "MACD_BULLISH_CROSS"}, word(&L::sigTagMacdBullishCross)},
        {{"MACD_BEAR_CROSS", "MACD_BEARISH_CROSS"}, word(&L::sigTagMacdBearishCross)},
        {{"KDJ_BULLISH_CROSS_OVERSOLD", "KDJ_J_OVERSOLD_RECOVERY", "KDJ_BULLISH_ALIGNMENT"}, prefixed(kdj, &L::sigBullish)},
        {{"KDJ_BEARISH_CROSS_OVERBOUGHT", "KDJ_J_OVERBOUGHT_REVERSAL", "KDJ_BEARISH_ALIGNMENT"}, prefixed(kdj, &L::sigBearish)},
        {{"KDJ_OVERSOLD", "KDJ_OVERBOUGHT", "KDJ_NEUTRAL"}, prefixed(kdj, &L::sigNeutral)},
        {{"BBI_BULLISH_CROSS", "BBI_BULLISH_ALIGNMENT"}, prefixed(bbi, &L::sigBullish)},
        {{"BBI_BEARISH_CROSS", "BBI_BEARISH_ALIGNMENT"}, prefixed(bbi, &L::sigBearish)},
        {{"BBI_NEUTRAL"}, prefixed(bbi, &L::sigNeutral)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
    };
    return table;
}

// Serves the macd_states rule, the preset columns of any table in format, and formatPresetLabel,
// so a row added here reaches them all.
const CodeTable &presetTable()
{
    static const CodeTable table{
        {{"BALANCED_INTRADAY"}, word(&L::sigPresetBalancedIntraday)},
        {{"TIME_TO_MARKET"}, word(&L::sigPresetTimeToMarket)},
        {{"VOLATILITY_CONTROLLED"}, word(&L::sigPresetVolatilityControlled)},
        {{"AGGRESSIVE"}, word(&L::sigPresetAggressive)},
        {{"SYSTEM_BASELINE"}, word(&L::sigPresetSystemBaseline)},
    };
    return table;
}

// Reached through the role column of the four tables registered below; format has no general rule
// for role, so other tables get no label from here.
const CodeTable &macdRoleTable()
{
    static const CodeTable table{
        {{"EARLY"}, word(&L::sigEarly)},
        {{"SETUP"}, word(&L::sigSetup)},
        {{"CONFIRM"}, word(&L::sigConfirm)},
        {{"TREND"}, word(&L::sigTrend)},
    };
    return table;
}

// One row of the table-and-column table: V the value text, G its code key.
using TableRule = OptionalLabel (*)(const L &l, const QString &V, const QString &G);

// Rules by table, then by column (two lookups, no key text made per call).
using TableRules = QHash<QString, QHash<QString, TableRule>>;

// Built once by the lambda at the first call and constant after that, so the references and rule
// pointers handed out stay valid.
const TableRules &tableRules()
{
    static const TableRules rules = [] {
        TableRules r;
        // Registers one rule for each pairing of the given tables and columns. Names must be
        // written trimmed and in lower case, because the lookups arrive in that form.
        const auto add = [&r](std::initializer_list<const char *> tables, std::initializer_list<const char *> columns,
                              TableRule rule) {
            for (const char *t : tables) {
                // operator[] creates the inner hash at a table's first mention, and later calls
                // add to it. The reference is taken anew for each table, because growing r may
                // move its entries.
                QHash<QString, TableRule> &byColumn = r[QString::fromLatin1(t)];
                for (const char *c : columns) {
                    const QString key = QString::fromLatin1(c);
                    // The first rule for a pair stays: a later add for the same table and column
                    // changes nothing, so a rule is replaced by editing its earlier entry.
                    if (!byColumn.contains(key))
                        byColumn.insert(key, rule);
                }
            }
        };
        // The rules are stored as plain function pointers, so a lambda here can capture nothing
        // and must return exactly OptionalLabel. Rules for sentences read V, the trimmed text;
        // rules for codes read G, its normalised key.
        add({"strategy_htf_states"}, {"details"}, [](const L &l, const QString &V, const QString &) {
            return formatHtfAlignmentDetails(l, V);
        });
        add({"strategy_states"}, {"status", "direction"}, [](const L &l, const QString &, const QString &G) {
            return formatStrategySignal(l, G);
        });
        add({"strategy_trades"}, {"exit_reason"}, [](const L &l, const QString &, const QString &G) {
            return formatExitReason(l, G);
        });
        add({"market_collapse_states"}, {"status"}, [](const L &l, const QString &, const QString &G) {
            return formatCollapseStatus(l, G);
        });
        add({"market_collapse_states"}, {"action"}, [](const L &l, const QString &V, const QString &) -> OptionalLabel {
            // Only this one sentence has a label. It is matched whole after lower-casing and
            // collapsing blank runs, so letter case and double spaces do not matter but a changed
            // word does.
            if (collapseBlankRuns(V.toLower()) == QLatin1String("block long, protect open long, allow guarded short only"))
                return l.sigCollapseActionBlockLong();
            return std::nullopt;
        });
        add({"market_collapse_states"}, {"reason"}, [](const L &l, const QString &V, const QString &) {
            return formatCollapseReason(l, V);
        });
        add({"reversal_states"}, {"type"}, [](const L &l, const QString &, const QString &G) -> OptionalLabel {
            // REVERAL is matched as a code beside REVERSAL, with the same label; without it that
            // spelling would end at the fallback.
            if (G == QLatin1String("REVERAL") || G == QLatin1String("REVERSAL"))
                return l.sigReversal();
            return std::nullopt;
        });
        add({"reversal_states"}, {"signal"}, [](const L &l, const QString &, const QString &G) {
            return formatStrategySignal(l, G);
        });
        add({"reversal_states"}, {"opp_items"}, [](const L &l, const QString &V, const QString &) -> OptionalLabel {
            return formatOpportunityItems(l, V);
        });
        add({"macd_states"}, {"preset_key", "preset_name"}, [](const L &l, const QString &, const QString &G) {
            return presetTable().find(l, G);
        });
        add({"macd_states"}, {"tag"}, [](const L &l, const QString &, const QString &G) { return formatMacdStateTag(l, G); });
        add({"macd_states"}, {"action"}, [](const L &l, const QString &, const QString &G) { return formatMacdAction(l, G); });
        add({"macd_states"}, {"direction"}, [](const L &l, const QString &, const QString &G) -> OptionalLabel {
            if (G == QLatin1String("LONG"))
                return l.sigLong();
            if (G == QLatin1String("SHORT"))
                return l.sigShort();
            // A value with the key NULL reads like an empty one. Empty text does not get here,
            // since tableSpecificLabel answers it first for this column.
            if (G == QLatin1String("NULL"))
                return l.sigNotSet();
            return std::nullopt;
        });
        add({"macd_states"}, {"reason"}, [](const L &l, const QString &V, const QString &G) -> OptionalLabel {
            if (G == QLatin1String("NULL"))
                return l.sigNotSet();
            return formatMacdReason(l, V);
        });
        add({"macd_states"}, {"source"}, [](const L &l, const QString &, const QString &G) { return formatMacdSource(l, G); });
        add({"macd_states"}, {"setup"}, [](const L &l, const QString &, const QString &G) { return formatMacdSetup(l, G); });
        add({"trend_states"}, {"trend", "previous_trend"}, [](const L &l, const QString &, const QString &G) {
            return formatTrendValue(l, G);
        });
        add({"trend_states"}, {"intraday_trend"}, [](const L &l, const QString &, const QString &G) {
            return formatIntradayTrend(l, G);
        });
        add({"trend_states"}, {"intraday_direction"}, [](const L &l, const QString &, const QString &G) {
            return formatStrategySignal(l, G);
        });
        add({"trend_states"}, {"reason"}, [](const L &l, const QString &V, const QString &) { return formatTrendReason(l, V); });
        add({"trend_states"}, {"intraday_reason"}, [](const L &l, const QString &V, const QString &) {
            return formatIntradayMacdReason(l, V);
        });
        add({"trend_macd_states", "profile_macd_states", "personal_macd_states", "macd_states"}, {"role"},
            [](const L &l, const QString &, const QString &G) { return macdRoleTable().find(l, G); });
        add({"trend_statuses"}, {"status", "notified_status"}, [](const L &l, const QString &, const QString &G) {
            return formatTrendStatus(l, G);
        });
        add({"trend_statuses"}, {"trend", "notified_trend"}, [](const L &l, const QString &, const QString &G) {
            return formatTrendValue(l, G);
        });
        add({"trend_statuses"}, {"intraday_status", "intraday_trend", "notified_intraday_status", "notified_intraday_trend"},
            [](const L &l, const QString &, const QString &G) -> OptionalLabel {
                // WAIT is answered before formatIntradayTrend is asked; the trend_states rule for
                // intraday_trend has no such step.
                if (G == QLatin1String("WAIT"))
                    return l.sigWait();
                return formatIntradayTrend(l, G);
            });
        add({"trend_statuses"}, {"intraday_direction"}, [](const L &l, const QString &V, const QString &G) {
            // The text is tried as a reason first and its key as a signal second, so both kinds of
            // content can get a label. The notified_intraday_direction rule below reads only the
            // key.
            if (OptionalLabel label = formatIntradayMacdReason(l, V))
                return label;
            return formatStrategySignal(l, G);
        });
        add({"trend_statuses"}, {"notified_intraday_direction"}, [](const L &l, const QString &, const QString &G) {
            return formatStrategySignal(l, G);
        });
        add({"trend_statuses"}, {"intraday_reason"}, [](const L &l, const QString &V, const QString &) {
            return formatIntradayMacdReason(l, V);
        });
        add({"market_confirmation_summary"}, {"td_context"}, [](const L &l, const QString &, const QString &G) {
            return formatTdContext(l, G);
        });
        add({"market_confirmation_summary"}, {"risk_context"}, [](const L &l, const QString &, const QString &G) {
            return formatRiskContext(l, G);
        });
        add({"market_confirmation_summary"}, {"evidence_source"}, [](const L &l, const QString &, const QString &G) {
            return formatEvidenceSource(l, G);
        });
        return r;
    }();
    return rules;
}

QSet<QString> latinSet(std::initializer_list<const char *> names)
{
    QSet<QString> out;
    for (const char *n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}

bool isIndicatorColumn(const QString &c)
{
    static const QSet<QString> names =
        latinSet({"ema", "ema_tag", "obv_tag", "rsi_tag", "macd", "macd_tag", "macd_state", "kdj_tag", "bbi_tag"});
    return names.contains(c);
}

// A column listed here still goes on to the later rules when its value is no direction; alignment
// depends on that for its timeframe counts.
bool isDirectionLikeColumn(const QString &c)
{
    static const QSet<QString> names =
        latinSet({"direction", "trend", "alignment", "primary_direction", "signal_direction", "watch_direction",
                  "intraday_direction", "setup_direction", "early_warning_direction", "macd_agreement",
                  "price_oi_direction"});
    return names.contains(c);
}

// The patterns cover families such as is_open or alerts_enabled, and the set adds single names.
// The bare enabled and confirmed need their entries, because the suffix tests want a leading
// underscore.
bool isFlagColumn(const QString &c)
{
    static const QSet<QString> names =
        latinSet({"active", "atr_high", "atr_low", "atr_rising", "confirmed", "cvd_confirmed", "db_macd_confirmed",
                  "enabled", "exit_signal", "fresh", "histogram_expanding", "obv_confirming", "obv_new_high",
                  "pullback_hold_above", "pullback_hold_below", "pullback_reject", "pullback_test_recover",
                  "trend_changed", "vwap_above", "watch"});
    return c.startsWith(QLatin1String("is_")) || c.endsWith(QLatin1String("_enabled")) ||
           c.endsWith(QLatin1String("_confirmed")) || names.contains(c);
}

} // namespace

// Exact LONG and SHORT come first, then the bullish and bearish forms, then the table. A key such
// as STRONG_BULLISH is bullish because the word is searched for, not compared; a key holding both
// words is bullish too, as that test comes first. An unknown code comes back as the trimmed text,
// and empty text gives the fallback or, without one, the neutral word.
QString formatDirection(const l10n::AppLocalizations &l, const SignalValue &value, const std::optional<QString> &fallback)
{
    const QString v = value.trimmedText();
    if (v.isEmpty())
        return fallback ? *fallback : l.sigNeutral();
    const QString key = directionKey(v);
    if (key == QLatin1String("LONG"))
        return l.sigLong();
    if (key == QLatin1String("SHORT"))
        return l.sigShort();
    if (key == QLatin1String("BULL") || key.contains(QLatin1String("BULLISH")))
        return l.sigBullish();
    if (key == QLatin1String("BEAR") || key.contains(QLatin1String("BEARISH")))
        return l.sigBearish();
    return directionTable().find(l, key).value_or(v);
}

// A key without a row gives the neutral word, not the received text, so a caller cannot tell an
// unknown action from a neutral one by the result.
QString formatParticipationAction(const l10n::AppLocalizations &l, const SignalValue &value)
{
    return participationTable().find(l, participationKey(value)).value_or(l.sigNeutral());
}

// Unknown statuses come back exactly as the trimmed text. SignalFieldFormatter::format compares
// with that text to see whether a label was found, so changing this return would change the status
// rule there.
QString formatSignalStatus(const l10n::AppLocalizations &l, const SignalValue &value)
{
    const QString v = value.trimmedText();
    if (v.isEmpty())
        return QString();
    return statusTable().find(l, fieldKey(v)).value_or(v);
}

// The fallback serves empty values only; a tag without a row is shown in its own words.
QString formatIndicatorTag(const l10n::AppLocalizations &l, const SignalValue &value, const QString &fallback)
{
    const QString v = value.trimmedText();
    if (v.isEmpty())
        return fallback;
    if (OptionalLabel label = indicatorTagTable().find(l, tagKey(v)))
        return *label;
    // The received letter case stays and only the underscores go: "Volume_Spike" becomes "Volume
    // Spike". replace edits in place, so it works on a copy of the const v.
    return QString(v).replace(QLatin1Char('_'), QLatin1Char(' '));
}

OptionalLabel formatPresetLabel(const l10n::AppLocalizations &l, const QString &key) { return presetTable().find(l, key); }

namespace {

// The table's rule for a column, looked up once: `t` and `c` trimmed and in lower case.
TableRule tableRuleOf(const QString &t, const QString &c)
{
    if (t.isEmpty())
        return nullptr;
    const TableRules &rules = tableRules();
    // constFind searches the static hash without copying the inner one. A nullptr result means
    // that the pair has no rule.
    const auto byColumn = rules.constFind(t);
    if (byColumn == rules.constEnd())
        return nullptr;
    const auto it = byColumn->constFind(c);
    return it == byColumn->constEnd() ? nullptr : *it;
}

OptionalLabel tableSpecificLabel(const L &l, const QString &t, const QString &c, TableRule rule, const QString &v)
{
    // Must come before the next test, which drops empty text: an empty setup, direction or reason
    // of macd_states reads as not set, while an empty tag of that table gives no label.
    if (t == QLatin1String("macd_states") && v.isEmpty() &&
        (c == QLatin1String("setup") || c == QLatin1String("direction") || c == QLatin1String("reason")))
        return l.sigNotSet();
    if (v.isEmpty() || !rule)
        return std::nullopt;
    return rule(l, v, normalizeCodeKey(v));
}

} // namespace

// Applies the table's rules alone: without a table name or a fitting rule there is no label, and
// the general column rules are not tried. Both names are trimmed and lowered here, so "
// Macd_States" finds macd_states.
OptionalLabel formatTableSpecificValue(const l10n::AppLocalizations &l, const std::optional<QString> &table,
                                       const QString &column, const SignalValue &value)
{
    const QString t = table ? lowerTrimmed(*table) : QString();
    if (t.isEmpty())
        return std::nullopt;
    const QString c = lowerTrimmed(column);
    return tableSpecificLabel(l, t, c, tableRuleOf(t, c), value.trimmedText());
}

// Normalises the names and finds the rule once, so one object can format a whole column without
// repeating the lookup. m_rule is computed from m_table and m_column, so the class must declare
// those two before it: members are initialised in declaration order.
SignalFieldFormatter::SignalFieldFormatter(const l10n::AppLocalizations &l, const QString &column,
                                           const std::optional<QString> &table)
    : m_l(l), m_table(table ? lowerTrimmed(*table) : QString()), m_column(lowerTrimmed(column)),
      m_rule(tableRuleOf(m_table, m_column))
{
}

// The first step that yields a label ends the call, so the order of the blocks is their priority.
// A block whose column fits but whose value has no label passes on to the next; the indicator
// block is the exception and returns at once. The fallback is a function so that its text is built
// only when it is needed.
QString SignalFieldFormatter::format(const SignalValue &value, const std::function<QString()> &fallback) const
{
    const L &l = m_l;
    const QString &c = m_column;
    const QString v = value.trimmedText();
    // Comes before the absent and empty tests because a table can label an empty value: an empty
    // macd_states setup must read as not set, not as the fallback.
    if (!m_table.isEmpty()) {
        if (OptionalLabel label = tableSpecificLabel(l, m_table, c, m_rule, v))
            return *label;
    }
    // An absent value reads as not set even if a fallback was given; a value that is present but
    // empty takes the fallback below.
    if (value.isAbsent())
        return l.sigNotSet();
    // Calling an empty std::function throws, so it is tested first; without one the trimmed text
    // is shown.
    const auto shownFallback = [&] { return fallback ? fallback() : v; };
    if (v.isEmpty())
        return shownFallback();
    const QString k = fieldKey(v);
    if (c == QLatin1String("preset_key") || c == QLatin1String("preset_name")) {
        if (OptionalLabel label = presetTable().find(l, k))
            return *label;
    }
    if (isIndicatorColumn(c)) // the value is not empty: its tag or its own text, never the fallback
        return formatIndicatorTag(l, value, QString());
    if (isDirectionLikeColumn(c)) {
        if (OptionalLabel label = formatDirectionalValue(l, k))
            return *label;
    }
    if (c == QLatin1String("market_regime") || c == QLatin1String("regime")) {
        if (OptionalLabel label = formatMarketRegime(l, k))
            return *label;
    }
    // CROSS and the key NULL both read as cross margin, while an absent value has already left
    // above as not set. Other modes go to the fallback.
    if (c == QLatin1String("margin_mode")) {
        if (k == QLatin1String("ISOLATED"))
            return l.sigMarginIsolated();
        if (k == QLatin1String("CROSS") || k == QLatin1String("NULL"))
            return l.sigMarginCross();
    }
    if (c == QLatin1String("entry_type")) {
        if (OptionalLabel label = formatEntryType(l, k))
            return *label;
    }
    if (c == QLatin1String("status") || c.endsWith(QLatin1String("_status"))) {
        const QString status = formatSignalStatus(l, value);
        // formatSignalStatus has no separate sign for an unknown code, it returns the text. An
        // unchanged text therefore counts as no label and goes on towards the fallback.
        if (status != v)
            return status;
    }
    if (c == QLatin1String("breakout_reason")) {
        if (OptionalLabel label = formatBreakoutReason(l, k))
            return *label;
    }
    if (c == QLatin1String("expansion")) {
        if (OptionalLabel label = formatExpansionBasis(l, k))
            return *label;
    }
    // The direction rule above has already tried this column, so BULLISH is answered by now and a
    // value such as 3_TIMEFRAMES arrives here.
    if (c == QLatin1String("alignment")) {
        if (OptionalLabel label = formatTimeframeCount(l, k))
            return *label;
    }
    if (isFlagColumn(c)) {
        if (OptionalLabel label = formatYesNo(l, value, k))
            return *label;
    }
    return shownFallback();
}

// Builds a formatter for a single value, so the names are normalised and the rule looked up at
// each call; for many cells of one column, keeping one SignalFieldFormatter saves that work.
QString formatSignalFieldValue(const l10n::AppLocalizations &l, const QString &column, const SignalValue &value,
                               const std::optional<QString> &fallback, const std::optional<QString> &table)
{
    // The empty function makes format show the value's own text. A fallback that is set but holds
    // empty text is still used, and shows nothing.
    if (!fallback)
        return SignalFieldFormatter(l, column, table).format(value, {});
    // Capturing by reference is enough, as format calls the function before it returns and does
    // not keep it.
    return SignalFieldFormatter(l, column, table).format(value, [&fallback] { return *fallback; });
}

// Appends a name, the codes and a labelling function for each table, so that a caller can walk the
// vocabulary without knowing the tables. Entries already in the list stay.
void appendFormatterTables(QList<VocabularyTableInfo> &tables)
{
    // BULL and BEAR are added by hand, since formatDirection answers them in code and
    // directionTable has no rows for them.
    tables.append({QStringLiteral("formatDirection"), directionTable().codes() << QStringLiteral("BULL") << QStringLiteral("BEAR"),
                   [](const L &l, const QString &code) -> OptionalLabel { return formatDirection(l, code); }});
    // Asks the table directly: formatParticipationAction would turn a code without a row into the
    // neutral word, and the gap would not show.
    tables.append({QStringLiteral("formatParticipationAction"), participationTable().codes(),
                   [](const L &l, const QString &code) -> OptionalLabel { return participationTable().find(l, code); }});
    tables.append({QStringLiteral("formatSignalStatus"), statusTable().codes(),
                   [](const L &l, const QString &code) { return statusTable().find(l, code); }});
    tables.append({QStringLiteral("formatIndicatorTag"), indicatorTagTable().codes(),
                   [](const L &l, const QString &code) { return indicatorTagTable().find(l, code); }});
    tables.append({QStringLiteral("presets"), presetTable().codes(), formatPresetLabel});
    tables.append({QStringLiteral("macd roles"), macdRoleTable().codes(),
                   [](const L &l, const QString &code) { return macdRoleTable().find(l, code); }});
    tables.append({QStringLiteral("formatMacdStateTag"), macdStateCodes(), formatMacdStateTag});
}

} // namespace sig
