/*
 * Turns what a user types in the display language into raw column values for a table query.
 * findSignalCodesMatching drives it: the text is normalised, a complete trend-history sentence is
 * tried first and ends the search when it reads, then sentence fragments are gathered for the
 * free-text columns, and last the known values are compared by code and by label. The known values
 * sit in a hash built once on first use and only read afterwards. The template matcher behind the
 * sentence reading keeps compiled patterns in one cache, shared between threads under a mutex.
 */
#include "signal_vocabulary/signal_code_search.h"

#include "l10n/app_localizations.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/macd_state_codes.h"
#include "signal_vocabulary/vocabulary_table.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace sig {

namespace {

using L = l10n::AppLocalizations;

// Decoded as UTF-8 because the alignment texts hold a check mark of three bytes; read as Latin-1
// it would become three wrong characters and the value would no longer equal the stored one.
QStringList utf8List(std::initializer_list<const char *> values)
{
    QStringList out;
    for (const char *v : values)
        out << QString::fromUtf8(v);
    return out;
}

const QHash<QString, QStringList> &knownValueTable()
{
    // Keys are written in lower case because knownSignalValues lowers the table and column names
    // before the lookup; a key with a capital would never be found. A key repeated further down
    // replaces its earlier list.
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        const auto add = [&t](std::initializer_list<const char *> keys, const QStringList &values) {
            for (const char *k : keys)
                t.insert(QString::fromLatin1(k), values);
        };
        // The blanks, "reveral" and "PULLBACK_DOW" are the backend's own data.
        add({"strategy_htf_states.details"},
            utf8List({"HTF alignment: 4h bullish \u2713, 1d bullish \u2713", "HTF alignment: 1h bullish \u2713, 4h bullish \u2713",
                      "HTF alignment: 1h bearish \u2713, 4h bearish \u2713", "HTF alignment: 4h bearish \u2713, 1d bearish \u2713"}));
        add({"strategy_states.status", "strategy_states.direction"},
            utf8List({"LONG", "NONE", "STRONG_BUY", "SHORT", "STRONG_SELL", "BLOCKED_BEARISH_TREND_ALERT", "MOMENTUM_ALERT",
                      "REVERSAL_STRONG_BUY", "BUY", "STRONG_SELL_TD13", "REVERSAL_BUY", "BLOCKED_RECOVERY_ALERT", "SELL",
                      "REBOUND_RECOVERY_WATCH", "STRONG_SELL_TD9", "SELL_DIVERGENCE", "STRONG_BUY_TD9", "BUY_DIVERGENCE",
                      "STRONG_BUY_TD13", "NEUTRAL", "REVERSAL_STRONG_SELL", "REVERSAL_SELL"}));
        add({"strategy_trades.exit_reason"}, utf8List({"TP hit", "Trailing SL hit", "Protective SL hit", "SL hit"}));
        add({"market_collapse_states.status"},
            utf8List({"FAST_COLLAPSE_WATCH", "ACTIVATED", "RECOVERY_WATCH", "ACTIVE", "FAST_RECOVERY_WATCH", "EARLY_REBOUND",
                      "FAST_DROP_WATCH", "EARLY_DROP_WATCH"}));
        add({"market_collapse_states.action"}, utf8List({"block LONG, protect open LONG, allow guarded SHORT only"}));
        add({"reversal_states.type"}, utf8List({"reveral", "reversal"}));
        add({"reversal_states.signal"}, utf8List({"REVERSAL_STRONG_BUY", "REVERSAL_BUY", "REVERSAL_STRONG_SELL", "REVERSAL_SELL"}));
        add({"reversal_states.opp_items"},
            utf8List({"Momentum, Second_Momentum", "Volume", "Momentum, Second_Momentum, Volume", "Trend, Trend_Strength",
                      "Trend_Strength, Resistance", "Volume, Resistance", "Resistance", "Volume, Trend_Strength, Resistance",
                      "Trend_Strength", "Trend, Volume, Resistance", "Momentum, Second_Momentum, Resistance",
                      "Trend, Resistance", "Momentum, Second_Momentum, Volume, Resistance", "Volume, Support",
                      "Second_Momentum"}));
        add({"macd_states.tag"}, macdStateCodes());
        add({"macd_states.preset_key"},
            utf8List({"balanced_intraday", "time_to_market", "volatility_controlled", "aggressive", "system_baseline"}));
        add({"macd_states.preset_name"},
            utf8List({"Balanced Intraday", "Time-to-Market", "Volatility Controlled", "Aggressive", "System Baseline"}));
        add({"macd_states.action"},
            utf8List({"CONFIRM_LONG", "CONFIRM_SHORT", "EXIT_LONG", "EXIT_SHORT", "NONE", "WATCH_LONG", "WATCH_SHORT"}));
        // NULL is an ordinary text in the direction, reason and setup lists. When a search selects
        // it in macd_states, findSignalCodesMatching adds the marker for a truly null column as
        // well.
        add({"macd_states.direction"}, utf8List({"LONG", "SHORT", "NULL"}));
        add({"macd_states.reason"},
            utf8List({"no short-term MACD setup", "bullish crossover remains below zero; wait for zero/MA confirmation",
                      "bullish crossover near zero while price holds the short MA",
                      "bearish crossover remains above zero; wait for zero/MA confirmation",
                      "DIF and DEA moved above zero with expanding bullish momentum",
                      "price closed above the short MA while MACD strengthened",
                      "DIF and DEA moved below zero with expanding bearish momentum",
                      "bearish crossover near zero while price stays below the short MA",
                      "price closed below the short MA while MACD weakened", "NULL"}));
        add({"macd_states.source"}, utf8List({"closed_candle", "live_trade"}));
        add({"macd_states.setup"}, utf8List({"NULL", "early_watch", "pullback", "exit_watch", "zero_break"}));
        add({"trend_states.trend", "trend_states.previous_trend"},
            utf8List({"UP", "DOWN", "NEUTRAL", "BULLISH_DIVERGENCE", "BEARISH_DIVERGENCE", "STRONG UP", "STRONG DOWN"}));
        add({"trend_states.intraday_trend"}, utf8List({"INTRADAY_DOWN", "INTRADAY_UP", "NEUTRAL", "PULLBACK_DOWN", "REBOUND_UP"}));
        add({"trend_states.intraday_direction"}, utf8List({"NEUTRAL", "SHORT", "LONG"}));
        add({"trend_states.reason"},
            utf8List({"Daily uptrend with positive 4h ADX/DI", "Daily downtrend with positive 4h ADX/DI",
                      "Daily trend is down while 4h DI is bullish", "Daily trend is up while 4h DI is bearish",
                      "Daily uptrend with strong 4h direction and 15m confirmation",
                      "Daily uptrend with confirmed 4h recovery", "No directional pattern matched", "Low 4h ADX or ATR"}));
        add({"trend_macd_states.role", "profile_macd_states.role", "personal_macd_states.role", "macd_states.role"},
            utf8List({"trend", "early", "setup", "confirm"}));
        add({"trend_statuses.status", "trend_statuses.notified_status"},
            utf8List({"DOWN", "UP", "WAIT", "REBOUND/DIVERGENCE", "BEARISH DIVERGENCE", "STRONG UP"}));
        add({"trend_statuses.trend", "trend_statuses.notified_trend"},
            utf8List({"DOWN", "UP", "NEUTRAL", "BULLISH_DIVERGENCE", "BEARISH_DIVERGENCE", "STRONG UP"}));
        add({"trend_statuses.intraday_status", "trend_statuses.intraday_trend", "trend_statuses.notified_intraday_status",
             "trend_statuses.notified_intraday_trend"},
            utf8List({"INTRADAY_DOWN", "INTRADAY_UP", "REBOUND_UP", "NEUTRAL", "WAIT", "PULLBACK_DOWN", "PULLBACK_DOW"}));
        add({"trend_statuses.intraday_direction", "trend_statuses.notified_intraday_direction"},
            utf8List({"NEUTRAL", "SHORT", "LONG"}));
        return t;
    }();
    return table;
}

struct Fragment {
    Word label;
    const char *raw;
};

// A pair counts when its label contains the query, not the other way round: with a label "Drop",
// the text "dro" gives "drop=", but "drop now" gives nothing. An empty query is contained in every
// label and would return each raw fragment, so findSignalCodesMatching turns it away first.
QStringList fragmentsMatching(const L &l, const QString &searchText, std::initializer_list<Fragment> pairs)
{
    const QString q = normalizeSearchText(searchText);
    QStringList out;
    for (const Fragment &f : pairs) {
        const QString raw = QString::fromLatin1(f.raw);
        if (normalizeSearchText((l.*f.label)()).contains(q) && !out.contains(raw))
            out << raw;
    }
    return out;
}

void appendUnique(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list << value;
}

// Joined with catalogue texts to build the templates. They must not occur in a catalogue text, or
// matchTextTemplate would put an extra group there and the captures would shift.
const char kRequirements[] = "__REQUIREMENTS__";
const char kTimeframe[] = "__TIMEFRAME__";
const char kCount[] = "__COUNT__";

} // namespace

// Trimming goes first so that collapsing leaves no blank at either end: "  Strong  Buy " becomes
// "strong buy".
QString normalizeSearchText(const QString &text)
{
    return collapseBlankRuns(lowerTrimmed(text));
}

const QStringList &knownSignalValues(const QString &table, const QString &column)
{
    // The result is a reference, so a column without an entry needs a list that outlives the call.
    static const QStringList none;
    const auto &known = knownValueTable();
    const auto it = known.constFind(lowerTrimmed(table) + QLatin1Char('.') + lowerTrimmed(column));
    return it == known.constEnd() ? none : *it;
}

QStringList knownSignalValueKeys()
{
    // A hash has no fixed order; sorting gives callers a stable sequence.
    QStringList keys = knownValueTable().keys();
    keys.sort();
    return keys;
}

QStringList collapseReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText)
{
    return fragmentsMatching(l, searchText,
                             {{&L::sigCollapseDrop, "drop="},
                              {&L::sigCollapseFastBreadth, "fast breadth="},
                              {&L::sigCollapseBreadth, "breadth="},
                              {&L::sigCollapseAlertOnlyFastWatch, "alert-only fast watch"},
                              {&L::sigCollapseBelowActivation, "below activation threshold"},
                              {&L::sigCollapseMonitoringRecovery, "monitoring recovery"}});
}

QStringList intradayReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText)
{
    // LONG and SHORT serve two columns: they are fragments of the reason sentences and also
    // complete values of the direction column, for which findSignalCodesMatching calls this too.
    return fragmentsMatching(l, searchText,
                             {{&L::sigNoFastMacdAlignment, "No fast MACD alignment"},
                              {&L::sigNoPresetMacdAlignment, "No preset MACD alignment"},
                              {&L::sigPresetMacd, "Preset MACD"},
                              {&L::sigConfirmations, "confirmations="},
                              {&L::sigBullish, "bull="},
                              {&L::sigBearish, "bear="},
                              {&L::sigLong, "LONG"},
                              {&L::sigShort, "SHORT"}});
}

QStringList trendReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText)
{
    return fragmentsMatching(l, searchText,
                             {{&L::sigTrendHistoryPrefix, "Insufficient pro-grade trend history"},
                              {&L::sigTrendHistoryCandles, "candles"}});
}

// Groups are numbered from left to right in the template, so the placeholders must be passed in
// the order they stand there, each once. For example "__TIMEFRAME__ candles __COUNT__" against "1d
// candles 120/200" gives "1d" and "120/200". A group needs at least one character and does not
// cross a line break, so an empty part makes the whole match fail.
std::optional<QStringList> matchTextTemplate(const QString &textTemplate, const QString &text,
                                             const QStringList &placeholders)
{
    // Templates come from the catalogue: a handful per language, each compiled once and kept
    // among the most recently used (a caller with ever new templates cannot grow the cache).
    constexpr int kKeptPatterns = 64;
    static QMutex cacheLock;
    static QCache<QString, QRegularExpression> cache(kKeptPatterns);
    // The separator keeps template and placeholders apart in the key; without it "ab" with "c" and
    // "a" with "bc" would share one entry.
    const QString cacheKey = textTemplate + QChar(0x1F) + placeholders.join(QChar(0x1F));
    QRegularExpression pattern;
    {
        // QCache reorders its entries even on a lookup, so reading needs the lock as well. The
        // pattern is copied out because another thread may evict and delete the cached object once
        // the lock is released; matching then runs without holding it.
        const QMutexLocker locker(&cacheLock);
        if (const QRegularExpression *kept = cache.object(cacheKey)) {
            pattern = *kept;
        } else {
            // Escaping comes before the replacement: the other way round, the inserted groups
            // would be escaped too and matched as literal text. The placeholder is escaped as well
            // so that it is found in the escaped template.
            QString source = QRegularExpression::escape(textTemplate);
            for (const QString &placeholder : placeholders)
                source.replace(QRegularExpression::escape(placeholder), QStringLiteral("(.+?)"));
            pattern = QRegularExpression(QLatin1Char('^') + source + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption);
            cache.insert(cacheKey, new QRegularExpression(pattern));
        }
    }
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QStringList parts;
    for (int i = 1; i <= placeholders.size(); ++i)
        parts << m.captured(i);
    return parts;
}

std::optional<QString> delocalizeTrendHistoryReason(const l10n::AppLocalizations &l, const QString &text)
{
    // No separator is inserted between label and marker, so the colon and blank of the sentence
    // have to come from the catalogue text.
    const QString requirementsTemplate = l.sigTrendHistoryPrefix() + QLatin1String(kRequirements);
    const std::optional<QStringList> whole =
        matchTextTemplate(requirementsTemplate, text, {QString::fromLatin1(kRequirements)});
    if (!whole)
        return std::nullopt;
    const QString partTemplate = QLatin1String(kTimeframe) + l.sigTrendHistoryCandles() + QLatin1String(kCount);
    const QStringList partPlaceholders{QString::fromLatin1(kTimeframe), QString::fromLatin1(kCount)};
    QStringList parts;
    // "1d candles 120/200, 4h candles 90/200" splits into two pieces, each trimmed and matched by
    // itself. One piece that does not fit, an empty one after a trailing comma included, rejects
    // the whole sentence, so no half-translated text reaches the query.
    for (const QString &piece : whole->constFirst().split(QLatin1Char(','))) {
        const std::optional<QStringList> p = matchTextTemplate(partTemplate, piece.trimmed(), partPlaceholders);
        if (!p || p->size() != 2)
            return std::nullopt;
        parts << p->at(0) + QStringLiteral(" candles ") + p->at(1);
    }
    return QStringLiteral("Insufficient pro-grade trend history: ") + parts.join(QStringLiteral(", "));
}

QStringList findSignalCodesMatching(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                                    const QString &searchText)
{
    const QString q = normalizeSearchText(searchText);
    if (q.isEmpty())
        return {};
    const QString t = lowerTrimmed(table);
    const QString c = lowerTrimmed(column);
    const bool trendStates = t == QLatin1String("trend_states");
    if (trendStates && c == QLatin1String("reason")) {
        // The original text is passed, not the lowered q: matching ignores case, but the captured
        // timeframe and count go into the result as typed. A sentence that reads is returned
        // alone, with no fragments beside it.
        if (std::optional<QString> sentence = delocalizeTrendHistoryReason(l, searchText.trimmed()))
            return {*sentence};
    }
    const QStringList &known = knownSignalValues(t, c);
    QStringList result;
    if (trendStates && c == QLatin1String("reason"))
        result << trendReasonSearchFragments(l, q);
    // The intraday reason columns have no known values, so fragments are their only candidates.
    // The direction columns have known values too, and appendUnique keeps LONG or SHORT from
    // appearing twice.
    if ((trendStates || t == QLatin1String("trend_statuses")) &&
        (c == QLatin1String("intraday_direction") || c == QLatin1String("intraday_reason")))
        for (const QString &f : intradayReasonSearchFragments(l, q))
            appendUnique(result, f);
    if (t == QLatin1String("market_collapse_states") && c == QLatin1String("reason"))
        for (const QString &f : collapseReasonSearchFragments(l, q))
            appendUnique(result, f);
    for (const QString &value : known) {
        // A code must equal the whole query, while a label need only contain it: "strong_buy"
        // selects STRONG_BUY by code, but "strong_b" would have to occur in the label. The label
        // lookup is skipped for a value already taken.
        if (normalizeSearchText(value) == q) {
            appendUnique(result, value);
            continue;
        }
        const std::optional<QString> label = formatTableSpecificValue(l, t, c, value);
        if (label && normalizeSearchText(*label).contains(q))
            appendUnique(result, value);
    }
    // So "null" typed for macd_states.setup gives NULL and, last, the marker, which lets the query
    // reach rows whose column is empty along with rows holding the text.
    if (t == QLatin1String("macd_states") && result.contains(QLatin1String("NULL")))
        appendUnique(result, QString::fromLatin1(kSqlNullMarker));
    return result;
}

} // namespace sig
