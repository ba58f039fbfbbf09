/*
 * Gives localized labels to the backend's strategy, exit, opportunity and MACD codes. Each table
 * is a function-local static, built on first use and only read afterwards, that ties a code to
 * catalogue getters; the format functions look a key up and return nothing for an unknown one,
 * except those that fall back to readable text. Two functions go beyond a single lookup: the state
 * tag is taken apart into stage and state, and the timeline label tries several tables in turn.
 * The tables are also registered by name with their codes and lookup functions.
 */
#include "signal_vocabulary/strategy_macd_tables.h"

#include "signal_vocabulary/signal_keys.h"
#include "signal_vocabulary/trend_tables.h"
#include "signal_vocabulary/vocabulary_table.h"

namespace sig {

namespace {

using L = l10n::AppLocalizations;

const CodeTable &strategySignalTable()
{
    // Compound codes are put together from single catalogue words instead of having texts of their
    // own: REVERSAL_BUY uses the reversal word, the colon joiner and the buy word. A changed
    // translation of "buy" therefore reaches the compounds as well. TD9 and TD13 are literal
    // suffixes and read the same in each language.
    static const CodeTable table{
        {{"LONG"}, word(&L::sigLong)},
        {{"SHORT"}, word(&L::sigShort)},
        {{"NONE"}, word(&L::sigNone)},
        {{"BUY"}, word(&L::sigBuy)},
        {{"SELL"}, word(&L::sigSell)},
        {{"STRONG_BUY"}, word(&L::sigStrongBuy)},
        {{"STRONG_SELL"}, word(&L::sigStrongSell)},
        {{"REVERSAL_BUY"}, joined(&L::sigReversal, colonJoiner(), &L::sigBuy)},
        {{"REVERSAL_SELL"}, joined(&L::sigReversal, colonJoiner(), &L::sigSell)},
        {{"REVERSAL_STRONG_BUY"}, joined(&L::sigReversal, colonJoiner(), &L::sigStrongBuy)},
        {{"REVERSAL_STRONG_SELL"}, joined(&L::sigReversal, colonJoiner(), &L::sigStrongSell)},
        {{"STRONG_BUY_TD9"}, withSuffix(&L::sigStrongBuy, dotJoiner() + QStringLiteral("TD9"))},
        {{"STRONG_BUY_TD13"}, withSuffix(&L::sigStrongBuy, dotJoiner() + QStringLiteral("TD13"))},
        {{"STRONG_SELL_TD9"}, withSuffix(&L::sigStrongSell, dotJoiner() + QStringLiteral("TD9"))},
        {{"STRONG_SELL_TD13"}, withSuffix(&L::sigStrongSell, dotJoiner() + QStringLiteral("TD13"))},
        {{"BUY_DIVERGENCE"}, joined(&L::sigBuy, dotJoiner(), &L::sigDivergence)},
        {{"SELL_DIVERGENCE"}, joined(&L::sigSell, dotJoiner(), &L::sigDivergence)},
        {{"BLOCKED_BEARISH_TREND_ALERT"}, word(&L::sigStrategyBlockedBearishTrendAlert)},
        {{"MOMENTUM_ALERT"}, word(&L::sigStrategyMomentumAlert)},
        {{"BLOCKED_RECOVERY_ALERT"}, word(&L::sigStrategyBlockedRecoveryAlert)},
        {{"REBOUND_RECOVERY_WATCH"}, word(&L::sigStrategyReboundRecoveryWatch)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
    };
    return table;
}

const CodeTable &exitReasonTable()
{
    // Keys are in the code key form: normalizeCodeKey turns the stored "Trailing SL hit" into
    // "TRAILING_SL_HIT". formatExitReason does not convert, so its caller has to.
    static const CodeTable table{
        {{"TP_HIT"}, word(&L::sigExitTpHit)},
        {{"TRAILING_SL_HIT"}, word(&L::sigExitTrailingSlHit)},
        {{"PROTECTIVE_SL_HIT"}, word(&L::sigExitProtectiveSlHit)},
        {{"SL_HIT"}, word(&L::sigExitSlHit)},
    };
    return table;
}

const CodeTable &opportunityItemTable()
{
    static const CodeTable table{
        {{"MOMENTUM"}, word(&L::sigMomentum)},
        {{"SECOND_MOMENTUM"}, word(&L::sigSecondMomentum)},
        {{"VOLUME"}, word(&L::sigVolume)},
        {{"TREND"}, word(&L::sigTrend)},
        {{"TREND_STRENGTH"}, word(&L::sigTrendStrength)},
        {{"RESISTANCE"}, word(&L::sigResistance)},
        {{"SUPPORT"}, word(&L::sigSupport)},
    };
    return table;
}

const CodeTable &macdActionTable()
{
    static const CodeTable table{
        {{"CONFIRM_LONG"}, word(&L::sigMacdConfirmLong)},
        {{"CONFIRM_SHORT"}, word(&L::sigMacdConfirmShort)},
        {{"EXIT_LONG"}, word(&L::sigMacdExitLong)},
        {{"EXIT_SHORT"}, word(&L::sigMacdExitShort)},
        {{"NONE"}, word(&L::sigNone)},
        {{"WATCH_LONG"}, word(&L::sigMacdWatchLong)},
        {{"WATCH_SHORT"}, word(&L::sigMacdWatchShort)},
    };
    return table;
}

const CodeTable &macdSetupTable()
{
    // NULL is a code here, the literal text stored in the column, and gets the "not set" label.
    static const CodeTable table{
        {{"NULL"}, word(&L::sigNotSet)},
        {{"EARLY_WATCH"}, word(&L::sigEarlyWatch)},
        {{"PULLBACK"}, word(&L::sigPullback)},
        {{"EXIT_WATCH"}, word(&L::sigExitWatch)},
        {{"ZERO_BREAK"}, word(&L::sigZeroBreak)},
    };
    return table;
}

const CodeTable &macdSourceTable()
{
    static const CodeTable table{
        {{"CLOSED_CANDLE"}, word(&L::sigMacdClosedCandle)},
        {{"LIVE_TRADE"}, word(&L::sigMacdLiveTrade)},
    };
    return table;
}

// Keyed by the sentence in lower case.
const CodeTable &macdReasonTable()
{
    // formatMacdReason lowers and trims the sentence but leaves inner blanks and punctuation
    // alone, so an entry has to repeat the server's wording exactly, the semicolon included.
    static const CodeTable table{
        {{"no short-term macd setup"}, word(&L::sigMacdReasonNoSetup)},
        {{"bullish crossover remains below zero; wait for zero/ma confirmation"}, word(&L::sigMacdReasonBullBelowZero)},
        {{"bullish crossover near zero while price holds the short ma"}, word(&L::sigMacdReasonBullNearZero)},
        {{"bearish crossover remains above zero; wait for zero/ma confirmation"}, word(&L::sigMacdReasonBearAboveZero)},
        {{"dif and dea moved above zero with expanding bullish momentum"}, word(&L::sigMacdReasonAboveZeroExpanding)},
        {{"price closed above the short ma while macd strengthened"}, word(&L::sigMacdReasonClosedAboveMa)},
        {{"dif and dea moved below zero with expanding bearish momentum"}, word(&L::sigMacdReasonBelowZeroExpanding)},
        {{"bearish crossover near zero while price stays below the short ma"}, word(&L::sigMacdReasonBearNearZero)},
        {{"price closed below the short ma while macd weakened"}, word(&L::sigMacdReasonClosedBelowMa)},
    };
    return table;
}

const CodeTable &macdStateNameTable()
{
    // The names carry neither "MACD_" nor a stage; formatMacdStateTag strips both before it looks
    // here.
    static const CodeTable table{
        {{"NEUTRAL"}, word(&L::sigNeutral)},
        {{"BULL_EARLY_WATCH"}, word(&L::sigMacdBullEarlyWatch)},
        {{"BULL_PULLBACK"}, word(&L::sigMacdBullPullback)},
        {{"BEAR_EARLY_WATCH"}, word(&L::sigMacdBearEarlyWatch)},
        {{"BULL_ZERO_BREAK"}, word(&L::sigMacdBullZeroBreak)},
        {{"SHORT_EXIT_WATCH"}, word(&L::sigMacdShortExitWatch)},
        {{"BEAR_ZERO_BREAK"}, word(&L::sigMacdBearZeroBreak)},
        {{"BEAR_PULLBACK"}, word(&L::sigMacdBearPullback)},
        {{"LONG_EXIT_WATCH"}, word(&L::sigMacdLongExitWatch)},
    };
    return table;
}

// The prefix includes its closing "_", so cutting it off leaves a bare state name. No prefix
// begins another, so the order of the entries does not affect which one matches.
struct MacdStage {
    const char *prefix;
    Word label;
};
constexpr MacdStage kMacdStages[] = {
    {"EARLY_", &L::sigEarly}, {"SETUP_", &L::sigSetup}, {"CONFIRM_", &L::sigConfirm}, {"TREND_", &L::sigTrend}};

} // namespace

OptionalLabel formatStrategySignal(const l10n::AppLocalizations &l, const QString &key)
{
    return strategySignalTable().find(l, key);
}
OptionalLabel formatExitReason(const l10n::AppLocalizations &l, const QString &key) { return exitReasonTable().find(l, key); }

QString formatOpportunityItem(const l10n::AppLocalizations &l, const QString &item)
{
    const QString trimmed = item.trimmed();
    // The code key serves only for the lookup; an unknown item comes back as it was written,
    // without outer blanks, and not as the upper-case key.
    return opportunityItemTable().find(l, normalizeCodeKey(trimmed)).value_or(trimmed);
}

QString formatOpportunityItems(const l10n::AppLocalizations &l, const QString &text)
{
    // Items are translated one by one, so an unknown one does not spoil the others: "Volume, Foo"
    // gives the volume label followed by ", Foo". An empty text splits into one empty item rather
    // than none.
    QStringList out;
    for (const QString &part : text.trimmed().split(QLatin1Char(',')))
        out << formatOpportunityItem(l, part);
    return out.join(QStringLiteral(", "));
}

OptionalLabel formatMacdAction(const l10n::AppLocalizations &l, const QString &key) { return macdActionTable().find(l, key); }
OptionalLabel formatMacdSetup(const l10n::AppLocalizations &l, const QString &key) { return macdSetupTable().find(l, key); }
OptionalLabel formatMacdSource(const l10n::AppLocalizations &l, const QString &key) { return macdSourceTable().find(l, key); }
OptionalLabel formatMacdReason(const l10n::AppLocalizations &l, const QString &text)
{
    return macdReasonTable().find(l, lowerTrimmed(text));
}
OptionalLabel formatMacdStateName(const l10n::AppLocalizations &l, const QString &key)
{
    return macdStateNameTable().find(l, key);
}

// Reads "MACD_" + stage + state. "MACD_EARLY_BULL_PULLBACK" loses its first 5 characters, matches
// the stage "EARLY_", and the remaining "BULL_PULLBACK" is looked up as a state name; the label is
// the early word, the colon joiner and the state's label. MACD_NEUTRAL has no stage and is
// answered before the loop. An unknown state gives no label at all, rather than a stage with a raw
// code behind it.
OptionalLabel formatMacdStateTag(const l10n::AppLocalizations &l, const QString &key)
{
    if (!key.startsWith(QLatin1String("MACD_")))
        return std::nullopt;
    const QString rest = key.mid(5);
    if (rest == QLatin1String("NEUTRAL"))
        return l.sigNeutral();
    for (const MacdStage &stage : kMacdStages) {
        const QLatin1String prefix(stage.prefix);
        if (!rest.startsWith(prefix))
            continue;
        const OptionalLabel state = formatMacdStateName(l, rest.mid(prefix.size()));
        if (!state)
            return std::nullopt;
        return (l.*stage.label)() + colonJoiner() + *state;
    }
    return std::nullopt;
}

// The first table that knows the code wins, so the order decides for codes found in more than one:
// NONE is in both the MACD action and the strategy table and is answered by the action table. The
// code is compared as given and must already be in upper case with underscores.
QString formatTimelineEventLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (OptionalLabel label = formatMacdAction(l, code))
        return *label;
    // Only these two setups are taken from the setup table; other setup codes go on to the later
    // lookups. Both must stay in macdSetupTable, because the result is dereferenced without a
    // test.
    if (code == QLatin1String("EARLY_WATCH") || code == QLatin1String("PULLBACK"))
        return *formatMacdSetup(l, code);
    if (OptionalLabel label = formatTrendValue(l, code))
        return *label;
    if (OptionalLabel label = formatStrategySignal(l, code))
        return *label;
    // replace edits in place, hence the copy. An unknown "FOO_BAR" is shown as "FOO BAR".
    return QString(code).replace(QLatin1Char('_'), QLatin1Char(' '));
}

void appendStrategyMacdTables(QList<VocabularyTableInfo> &tables)
{
    tables.append({QStringLiteral("formatStrategySignal"), strategySignalTable().codes(), formatStrategySignal});
    tables.append({QStringLiteral("formatExitReason"), exitReasonTable().codes(), formatExitReason});
    // formatOpportunityItem falls back to the item's own text, which would hide a missing entry,
    // so a direct table lookup that can return nothing is registered instead.
    tables.append({QStringLiteral("formatOpportunityItem"), opportunityItemTable().codes(),
                   [](const l10n::AppLocalizations &l, const QString &code) -> OptionalLabel {
                       return opportunityItemTable().find(l, code);
                   }});
    tables.append({QStringLiteral("formatMacdAction"), macdActionTable().codes(), formatMacdAction});
    tables.append({QStringLiteral("formatMacdSetup"), macdSetupTable().codes(), formatMacdSetup});
    tables.append({QStringLiteral("formatMacdSource"), macdSourceTable().codes(), formatMacdSource});
    // The codes listed for the reasons are whole sentences in lower case, unlike the upper-case
    // codes of the other tables here.
    tables.append({QStringLiteral("formatMacdReason"), macdReasonTable().codes(), formatMacdReason});
    tables.append({QStringLiteral("formatMacdStateName"), macdStateNameTable().codes(), formatMacdStateName});
}

} // namespace sig
