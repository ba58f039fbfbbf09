/*
 * Turns code keys into labels through seven tables, each a function-local static that its lookup
 * function reads. The match is exact, so keys have to arrive already normalised. Three lookups go
 * on after a miss: the trend status to the trend values, the evidence source and the TD context to
 * patterns for numbered codes. appendTrendTables() publishes each table's codes with its lookup
 * function, so a new table needs an entry there to be covered by the completeness checks.
 */
#include "signal_vocabulary/trend_tables.h"

#include "signal_vocabulary/vocabulary_table.h"

#include <QRegularExpression>

namespace sig {

namespace {

using L = l10n::AppLocalizations;

// Also the second stage of formatTrendStatus(), so a row added here gets its label there too. The
// two divergence rows have no message of their own: with the words "Bullish" and "Divergence" the
// first reads "Bullish · Divergence".
const CodeTable &trendValueTable()
{
    // Built on the first call and shared from then on. It holds message pointers and not finished
    // texts, so one table serves every language.
    static const CodeTable table{
        {{"UP"}, word(&L::sigUp)},
        {{"DOWN"}, word(&L::sigDown)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
        {{"BULLISH_DIVERGENCE"}, joined(&L::sigBullish, dotJoiner(), &L::sigDivergence)},
        {{"BEARISH_DIVERGENCE"}, joined(&L::sigBearish, dotJoiner(), &L::sigDivergence)},
        {{"STRONG_UP"}, word(&L::sigStrongUp)},
        {{"STRONG_DOWN"}, word(&L::sigStrongDown)},
    };
    return table;
}

// Holds just the codes that trendValueTable() lacks. It is searched first, so a code put in both
// would take this label.
const CodeTable &trendStatusTable()
{
    static const CodeTable table{
        {{"WAIT"}, word(&L::sigWait)},
        {{"REBOUND_DIVERGENCE"}, word(&L::sigReboundDivergence)},
    };
    return table;
}

// PULLBACK_DOWN and the shorter PULLBACK_DOW share one row and so one label; both spellings appear
// in codes(). NEUTRAL needs its own row because this lookup doesn't fall back to
// trendValueTable().
const CodeTable &intradayTrendTable()
{
    static const CodeTable table{
        {{"INTRADAY_DOWN"}, word(&L::sigIntradayDown)},
        {{"INTRADAY_UP"}, word(&L::sigIntradayUp)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
        {{"PULLBACK_DOWN", "PULLBACK_DOW"}, word(&L::sigPullbackDown)},
        {{"REBOUND_UP"}, word(&L::sigReboundUp)},
    };
    return table;
}

// Keys match whole, so ACTIVE and ACTIVATED are separate states with separate messages, as are the
// FAST_ and EARLY_ forms of the drop watch.
const CodeTable &collapseStatusTable()
{
    static const CodeTable table{
        {{"FAST_COLLAPSE_WATCH"}, word(&L::sigCollapseFastCollapseWatch)},
        {{"ACTIVATED"}, word(&L::sigCollapseActivated)},
        {{"RECOVERY_WATCH"}, word(&L::sigCollapseRecoveryWatch)},
        {{"ACTIVE"}, word(&L::sigCollapseActive)},
        {{"FAST_RECOVERY_WATCH"}, word(&L::sigCollapseFastRecoveryWatch)},
        {{"EARLY_REBOUND"}, word(&L::sigCollapseEarlyRebound)},
        {{"FAST_DROP_WATCH"}, word(&L::sigCollapseFastDropWatch)},
        {{"EARLY_DROP_WATCH"}, word(&L::sigCollapseEarlyDropWatch)},
    };
    return table;
}

// Indicator abbreviations are literals that read the same in every language; the other rows come
// from the catalogue. Codes that end in a variable number are left to the patterns in
// formatEvidenceSource().
const CodeTable &evidenceSourceTable()
{
    static const CodeTable table{
        {{"SCANNER"}, word(&L::sigEvidenceScanner)},
        {{"EMA"}, literal(QStringLiteral("EMA"))},
        {{"OBV"}, literal(QStringLiteral("OBV"))},
        {{"RSI"}, literal(QStringLiteral("RSI"))},
        {{"KDJ"}, literal(QStringLiteral("KDJ"))},
        {{"BBI"}, literal(QStringLiteral("BBI"))},
        {{"VWAP"}, literal(QStringLiteral("VWAP"))},
        {{"EARLY_WARNING"}, word(&L::sigEvidenceEarlyWarning)},
        {{"CONFIRMED_BREAKOUT"}, word(&L::sigEvidenceConfirmedBreakout)},
        {{"BREAKOUT_WATCH"}, word(&L::sigEvidenceBreakoutWatch)},
        {{"TREND_CONTEXT"}, word(&L::sigEvidenceTrendContext)},
        {{"INTRADAY_CONTEXT"}, word(&L::sigEvidenceIntradayContext)},
        {{"PRICE_OI"}, word(&L::sigEvidencePriceOi)},
    };
    return table;
}

const CodeTable &riskContextTable()
{
    static const CodeTable table{
        {{"TD_CONFLICTING_EXHAUSTION"}, word(&L::sigRiskTdConflictingExhaustion)},
        {{"POSSIBLE_BEARISH_EXHAUSTION"}, word(&L::sigRiskPossibleBearishExhaustion)},
        {{"POSSIBLE_BULLISH_EXHAUSTION"}, word(&L::sigRiskPossibleBullishExhaustion)},
        {{"TD_CONFLICTING_SETUP"}, word(&L::sigRiskTdConflictingSetup)},
        {{"WATCH_BUY_EXHAUSTION_CONTEXT"}, word(&L::sigRiskWatchBuyExhaustion)},
        {{"WATCH_SELL_EXHAUSTION_CONTEXT"}, word(&L::sigRiskWatchSellExhaustion)},
    };
    return table;
}

// The 9 and 13 here are fixed parts of the codes; variable counts are matched in
// formatTdContext(). NONE has a row, so it gives a label, while an unknown key gives no value.
const CodeTable &tdContextTable()
{
    static const CodeTable table{
        {{"BOTH_13"}, word(&L::sigTdBoth13)},
        {{"BUY_13_EXHAUSTION"}, word(&L::sigTdBuy13Exhaustion)},
        {{"SELL_13_EXHAUSTION"}, word(&L::sigTdSell13Exhaustion)},
        {{"BOTH_9"}, word(&L::sigTdBoth9)},
        {{"BUY_9"}, word(&L::sigTdBuy9)},
        {{"SELL_9"}, word(&L::sigTdSell9)},
        {{"NONE"}, word(&L::sigNone)},
    };
    return table;
}

} // namespace

OptionalLabel formatTrendValue(const l10n::AppLocalizations &l, const QString &key) { return trendValueTable().find(l, key); }

// UP misses the first table and takes its label from formatTrendValue(); a key in neither table
// gives no value.
OptionalLabel formatTrendStatus(const l10n::AppLocalizations &l, const QString &key)
{
    if (OptionalLabel label = trendStatusTable().find(l, key))
        return label;
    return formatTrendValue(l, key);
}

// No second stage here: UP, a valid trend value, gives no label because this table knows only
// INTRADAY_UP.
OptionalLabel formatIntradayTrend(const l10n::AppLocalizations &l, const QString &key)
{
    return intradayTrendTable().find(l, key);
}

OptionalLabel formatCollapseStatus(const l10n::AppLocalizations &l, const QString &key)
{
    return collapseStatusTable().find(l, key);
}

OptionalLabel formatEvidenceSource(const l10n::AppLocalizations &l, const QString &key)
{
    if (OptionalLabel label = evidenceSourceTable().find(l, key))
        return label;
    // Static, so each pattern is compiled once. The anchors and the "+" demand the whole form with
    // at least one digit: "MACD_PROFILE_" alone gives no label.
    static const QRegularExpression profile(QStringLiteral("^MACD_PROFILE_([0-9]+)$"));
    static const QRegularExpression higher(QStringLiteral("^HIGHER_TIMEFRAME_([0-9]+)$"));
    // The number is passed on as text and never converted, so "HIGHER_TIMEFRAME_240" hands over
    // "240", leading zeros survive and a long number can't overflow.
    if (const QRegularExpressionMatch m = profile.match(key); m.hasMatch())
        return l.sigEvidenceMacdProfile(m.captured(1));
    if (const QRegularExpressionMatch m = higher.match(key); m.hasMatch())
        return l.sigEvidenceHigherTimeframe(m.captured(1));
    return std::nullopt;
}

OptionalLabel formatRiskContext(const l10n::AppLocalizations &l, const QString &key) { return riskContextTable().find(l, key); }

OptionalLabel formatTdContext(const l10n::AppLocalizations &l, const QString &key)
{
    // Rows come first, but no row has the countdown or setup form, so the patterns take no key
    // away from the table.
    if (OptionalLabel label = tdContextTable().find(l, key))
        return label;
    static const QRegularExpression countdown(QStringLiteral("^(BUY|SELL)_COUNTDOWN_([0-9]+)$"));
    static const QRegularExpression setup(QStringLiteral("^(BUY|SELL)_SETUP_([0-9]+)$"));
    // The pattern admits only BUY or SELL, so anything other than BUY is SELL: "SELL_COUNTDOWN_7"
    // calls sigTdSellCountdown("7").
    if (const QRegularExpressionMatch m = countdown.match(key); m.hasMatch())
        return m.captured(1) == QLatin1String("BUY") ? l.sigTdBuyCountdown(m.captured(2)) : l.sigTdSellCountdown(m.captured(2));
    if (const QRegularExpressionMatch m = setup.match(key); m.hasMatch())
        return m.captured(1) == QLatin1String("BUY") ? l.sigTdBuySetup(m.captured(2)) : l.sigTdSellSetup(m.captured(2));
    return std::nullopt;
}

void appendTrendTables(QList<VocabularyTableInfo> &tables)
{
    tables.append({QStringLiteral("formatTrendValue"), trendValueTable().codes(), formatTrendValue});
    // Lists just the two rows of its own; the codes reached by the fallback are listed under
    // formatTrendValue.
    tables.append({QStringLiteral("formatTrendStatus"), trendStatusTable().codes(), formatTrendStatus});
    tables.append({QStringLiteral("formatIntradayTrend"), intradayTrendTable().codes(), formatIntradayTrend});
    tables.append({QStringLiteral("formatCollapseStatus"), collapseStatusTable().codes(), formatCollapseStatus});
    // codes() returns a copy, so the added examples never enter the table itself. They stand for
    // the numbered forms, which have no rows to list.
    tables.append({QStringLiteral("formatEvidenceSource"),
                   evidenceSourceTable().codes() << QStringLiteral("MACD_PROFILE_2") << QStringLiteral("HIGHER_TIMEFRAME_240"),
                   formatEvidenceSource});
    tables.append({QStringLiteral("formatRiskContext"), riskContextTable().codes(), formatRiskContext});
    // Four examples, one for each side of each pattern, so that all four messages behind the
    // patterns are reached.
    tables.append({QStringLiteral("formatTdContext"),
                   tdContextTable().codes() << QStringLiteral("BUY_COUNTDOWN_7") << QStringLiteral("SELL_COUNTDOWN_7")
                                            << QStringLiteral("BUY_SETUP_9") << QStringLiteral("SELL_SETUP_9"),
                   formatTdContext});
}

} // namespace sig
