/*
 * Maps a column name to the codes it may hold and a typed text to the values a search should send.
 * The column predicates and candidateCodesForColumn compare trimmed, lower-cased names against
 * fixed sets, while resolveSearchValues runs the text through a series of steps and returns at the
 * first one that yields something. Those steps use both the raw codes and their localized labels,
 * so the result depends on the catalogue passed in. The sets and lists are function-local statics,
 * built on first use and only read afterwards.
 */
#include "signals/tables/signal_table_search.h"

#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/signal_code_search.h"

#include <QRegularExpression>
#include <QSet>

namespace sig {

namespace table_search_parts {

// The codes must stay plain Latin-1 literals, because each byte becomes one character here.
QStringList latinList(std::initializer_list<const char *> codes)
{
    QStringList out;
    out.reserve(qsizetype(codes.size()));
    for (const char *code : codes)
        out << QString::fromLatin1(code);
    return out;
}

// Entries must be lower case, since lookups pass a name that has been through lowerName.
const QSet<QString> &directionColumns()
{
    static const QSet<QString> names = [] {
        const QStringList list = latinList({"direction", "trend", "alignment", "primary_direction", "signal_direction",
                                            "watch_direction", "intraday_direction", "setup_direction",
                                            "early_warning_direction", "macd_agreement", "price_oi_direction"});
        return QSet<QString>(list.begin(), list.end());
    }();
    return names;
}

// Holds the flag names that isSearchFlagColumn's prefix and suffix tests don't catch. "confirmed"
// and "enabled" need an entry because the suffixes tested there begin with an underscore.
const QSet<QString> &flagColumns()
{
    static const QSet<QString> names = [] {
        const QStringList list = latinList({"active", "atr_high", "atr_low", "atr_rising", "confirmed", "enabled",
                                            "exit_signal", "fresh", "histogram_expanding", "obv_confirming",
                                            "obv_new_high", "pullback_hold_above", "pullback_hold_below",
                                            "pullback_reject", "pullback_test_recover", "trend_changed", "vwap_above",
                                            "watch"});
        return QSet<QString>(list.begin(), list.end());
    }();
    return names;
}

// Decides two things at once: which columns get the indicator tags as candidates, and which get
// the underscore fallback in resolveSearchValues.
const QSet<QString> &tagColumns()
{
    static const QSet<QString> names = [] {
        const QStringList list =
            latinList({"ema", "ema_tag", "obv_tag", "rsi_tag", "macd", "macd_tag", "macd_state", "kdj_tag", "bbi_tag"});
        return QSet<QString>(list.begin(), list.end());
    }();
    return names;
}

const QStringList &directionCodes()
{
    static const QStringList codes =
        latinList({"BULLISH", "BEARISH", "NEUTRAL", "MIXED", "CONFLICT", "LONG", "SHORT", "UP", "DOWN", "NONE"});
    return codes;
}

// Spellings that differ in case are separate entries on purpose: appendOnce compares
// case-sensitively, so "CLOSED" and "closed" can both end up in one search.
const QStringList &statusCodes()
{
    static const QStringList codes = latinList(
        {"ACTIVE", "INACTIVE", "OPEN", "CLOSED", "closed", "PENDING", "EXPIRED", "ENABLED", "DISABLED", "SENT",
         "FAILED", "ERROR", "BLOCKED", "SKIPPED", "COMPLETED", "ALIGNED", "WATCH", "EARLY", "COMPLETE", "SCANNER_ONLY",
         "STALE", "MISSING", "MISSING_SCANNER", "INCOMPLETE", "ARMED", "QUALIFIED", "INVALIDATED", "CLAIMED",
         "OBSERVED", "BREAKOUT", "CONFIRMED"});
    return codes;
}

const QStringList &breakoutReasonCodes()
{
    static const QStringList codes =
        latinList({"PRICE_ABOVE_RESISTANCE", "PRICE_BELOW_SUPPORT", "RETURNED_BELOW_RESISTANCE",
                   "RETURNED_ABOVE_SUPPORT", "KDJ_BBI_NEAR_RESISTANCE", "KDJ_BBI_NEAR_SUPPORT",
                   "MULTI_TIMEFRAME_EXPANSION_CONFIRMED"});
    return codes;
}

const QStringList &expansionCodes()
{
    static const QStringList codes = latinList({"VOLUME_AND_ATR", "VOLUME", "ATR"});
    return codes;
}

const QStringList &regimeCodes()
{
    static const QStringList codes = latinList({"TRENDING", "RANGING", "HIGH_VOLATILITY"});
    return codes;
}

const QStringList &entryTypeCodes()
{
    static const QStringList codes =
        latinList({"multi", "div", "divergence", "reversal", "td9", "td13", "live_reversal", "live_volume_surge",
                   "live_pre_breakout", "live_signal", "live_live_signal", "live_macd_early", "manual",
                   "live_mtf_conv", "multi_timeframe_macd"});
    return codes;
}

// The upper-case and mixed-case spellings have to be kept side by side, because a matched code is
// returned exactly as written here. Dropping one form would stop a label search from sending that
// spelling.
const QStringList &indicatorTagCodes()
{
    static const QStringList codes = latinList({
        // The upper-case codes.
        "EMA_TRIPLE_UPTREND", "EMA_TRIPLE_DOWNTREND", "EMA_BULL_CROSS", "EMA_BULLISH_CROSS", "EMA_BEAR_CROSS",
        "EMA_BEARISH_CROSS", "OBV_STRONG_ACCUM", "OBV_STRONG_ACCUMULATION", "OBV_STRONG_DIST",
        "OBV_STRONG_DISTRIBUTION", "OBV_WEAK_ACCUM", "OBV_WEAK_ACCUMULATION", "OBV_WEAK_DIST",
        "OBV_WEAK_DISTRIBUTION", "RSI_EXTREME_BULL", "RSI_EXTREME_BULLISH", "RSI_OVERBOUGHT", "RSI_STRONG_BULL",
        "RSI_STRONG_BULLISH", "RSI_NEUTRAL", "RSI_WEAK_BULL", "RSI_WEAK_BULLISH", "RSI_WEAK_BEAR", "RSI_WEAK_BEARISH",
        "RSI_EXTREME_BEAR", "RSI_EXTREME_BEARISH", "RSI_OVERSOLD", "RSI_NEUTRAL_BULL", "RSI_NEUTRAL_BULLISH",
        "RSI_NEUTRAL_BEAR", "RSI_NEUTRAL_BEARISH", "MACD_STRONG_BULL", "MACD_STRONG_BULLISH", "MACD_WEAK_BULL",
        "MACD_WEAK_BULLISH", "MACD_STRONG_BEAR", "MACD_STRONG_BEARISH", "MACD_WEAK_BEAR", "MACD_WEAK_BEARISH",
        "MACD_BULL_CROSS", "MACD_BULLISH_CROSS", "MACD_BEAR_CROSS", "MACD_BEARISH_CROSS", "NEUTRAL",
        // The mixed-case forms older rows hold.
        "EMA_Triple_Uptrend", "EMA_Triple_Downtrend", "EMA_Bullish_Cross", "EMA_Bearish_Cross", "OBV_Strong_Accum",
        "OBV_Strong_Dist", "OBV_Weak_Accum", "OBV_Weak_Dist", "RSI_Extreme_Bull", "RSI_Overbought", "RSI_Strong_Bull",
        "RSI_Neutral", "RSI_Weak_Bull", "RSI_Weak_Bear", "RSI_Extreme_Bear", "RSI_Oversold", "RSI_Neutral_Bull",
        "RSI_Neutral_Bear", "MACD_Strong_Bull", "MACD_Weak_Bull", "MACD_Strong_Bear", "MACD_Weak_Bear",
        "MACD_Bullish_Cross", "MACD_Bearish_Cross", "Neutral",
    });
    return codes;
}

// Column names are brought to this form before any set lookup or suffix test, so " Entry_Type "
// and "entry_type" behave alike.
QString lowerName(const QString &column) { return column.trimmed().toLower(); }

// Keeps the first occurrence and its position, so the order of the candidate list carries over to
// the search values.
void appendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace table_search_parts

bool isSearchFlagColumn(const QString &column)
{
    const QString c = table_search_parts::lowerName(column);
    // Any one test is enough: "is_open" passes by its prefix, "alerts_enabled" by its suffix and
    // "watch" by its entry in the set.
    return c.startsWith(QLatin1String("is_")) || c.endsWith(QLatin1String("_enabled")) ||
           c.endsWith(QLatin1String("_confirmed")) || table_search_parts::flagColumns().contains(c);
}

bool isIndicatorTagColumn(const QString &column)
{
    return table_search_parts::tagColumns().contains(table_search_parts::lowerName(column));
}

QStringList candidateCodesForColumn(const QString &column)
{
    using namespace table_search_parts;
    // The tests below are independent rather than an else-chain, so a name that met several
    // conditions would collect several lists. A name that meets none gives an empty list, and
    // resolveSearchValues then has no candidates to compare.
    const QString c = lowerName(column);
    QStringList out;
    if (directionColumns().contains(c))
        out += directionCodes();
    // "status" needs its own comparison because the suffix test requires the underscore:
    // "sync_status" passes it, plain "status" does not.
    if (c == QLatin1String("status") || c.endsWith(QLatin1String("_status")))
        out += statusCodes();
    if (c == QLatin1String("breakout_reason"))
        out += breakoutReasonCodes();
    if (c == QLatin1String("expansion"))
        out += expansionCodes();
    if (c == QLatin1String("market_regime") || c == QLatin1String("regime"))
        out += regimeCodes();
    if (c == QLatin1String("entry_type"))
        out += entryTypeCodes();
    if (tagColumns().contains(c))
        out += indicatorTagCodes();
    return out;
}

// Blank text gives an empty list; any other text gives at least one value, since the last step
// returns the trimmed text itself.
QStringList resolveSearchValues(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                                const QString &text)
{
    using namespace table_search_parts;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A vocabulary match ends the search here, so neither the null marker nor the flag digits are
    // added to it.
    QStringList found = findSignalCodesMatching(l, table, column, t);
    if (!found.isEmpty())
        return found;
    const QString n = normalizeSearchText(t);
    QStringList base;
    // The label has to contain the typed text, not the other way round, so part of the "not set"
    // label is enough. The marker stands in for cells without a value and stays at the front of
    // whatever is collected next.
    if (normalizeSearchText(l.sigNotSet()).contains(n))
        base.append(QString::fromLatin1(kSqlNullMarker));
    const QString c = lowerName(column);
    if (isSearchFlagColumn(c)) {
        // Starts from a copy of the base so that a text matching both the "not set" and the "no"
        // label yields the marker followed by "0".
        QStringList flags = base;
        if (normalizeSearchText(l.sigYes()).contains(n))
            flags.append(QStringLiteral("1"));
        if (normalizeSearchText(l.sigNo()).contains(n))
            flags.append(QStringLiteral("0"));
        // A flag column whose text matches none of the three labels falls through to the candidate
        // codes and finally to the raw text.
        if (!flags.isEmpty())
            return flags;
    }
    QStringList matches = base;
    // A code has to equal the whole text after normalization, while its label only has to contain
    // it. A fragment of a code therefore matches just when the label contains it too.
    for (const QString &code : candidateCodesForColumn(c)) {
        if (normalizeSearchText(code) == n ||
            normalizeSearchText(formatSignalFieldValue(l, c, SignalValue(code), std::nullopt, table)).contains(n))
            appendOnce(matches, code);
    }
    // Reached by tag columns when neither the marker nor a candidate matched. Each run of blanks
    // becomes one underscore, so "foo  bar" is sent as both "foo  bar" and "foo_bar"; text without
    // blanks is unchanged and goes on to the final return.
    if (matches.isEmpty() && isIndicatorTagColumn(c)) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QString underscored = t;
        underscored.replace(blanks, QStringLiteral("_"));
        if (underscored != t)
            return {t, underscored};
    }
    if (!matches.isEmpty())
        return matches;
    return {t};
}

} // namespace sig
