/*
 * Turns the codes found in signal columns into labels from the catalogue passed in. Most
 * formatters look the code up in a table that ties one or more codes to a catalogue method or to a
 * fixed text; the directional, timeframe-count and yes/no formatters apply rules of their own.
 * appendColumnTables() publishes the formatters with codes they handle, taken from the same
 * tables, so a code added to a table is listed without further work.
 */
#include "signal_vocabulary/column_tables.h"

#include "signal_vocabulary/vocabulary_table.h"

#include <QRegularExpression>

namespace sig {

namespace {

using L = l10n::AppLocalizations;

// Like the other tables here, it is built once, on first use. Its entries name catalogue methods
// instead of holding translated text, so one table serves every language and the label is chosen
// when find() is given a catalogue.
const CodeTable &directionalTable()
{
    static const CodeTable table{
        {{"LONG"}, word(&L::sigLong)},
        {{"SHORT"}, word(&L::sigShort)},
        {{"UP"}, word(&L::sigUp)},
        {{"DOWN"}, word(&L::sigDown)},
        {{"NEUTRAL"}, word(&L::sigNeutral)},
        {{"MIXED"}, word(&L::sigMixed)},
        {{"CONFLICT"}, word(&L::sigConflict)},
        {{"NONE"}, word(&L::sigNone)},
    };
    return table;
}

const CodeTable &regimeTable()
{
    static const CodeTable table{
        {{"TRENDING"}, word(&L::sigRegimeTrending)},
        {{"RANGING"}, word(&L::sigRegimeRanging)},
        {{"HIGH_VOLATILITY"}, word(&L::sigRegimeHighVolatility)},
    };
    return table;
}

// Codes in the same braces are aliases with one label, as DIV and DIVERGENCE are. TD9 and TD13 are
// literals because they read the same in every language.
const CodeTable &entryTypeTable()
{
    static const CodeTable table{
        {{"MULTI"}, word(&L::sigEntryMulti)},
        {{"DIV", "DIVERGENCE"}, word(&L::sigDivergence)},
        {{"REVERSAL"}, word(&L::sigReversal)},
        {{"TD9"}, literal(QStringLiteral("TD9"))},
        {{"TD13"}, literal(QStringLiteral("TD13"))},
        {{"LIVE_REVERSAL"}, word(&L::sigEntryLiveReversal)},
        {{"LIVE_VOLUME_SURGE"}, word(&L::sigEntryVolumeSurge)},
        {{"LIVE_PRE_BREAKOUT"}, word(&L::sigEntryPreBreakout)},
        {{"LIVE_SIGNAL", "LIVE_LIVE_SIGNAL"}, word(&L::sigEntryLiveSignal)},
        {{"LIVE_MACD_EARLY"}, word(&L::sigEntryEarlyMacd)},
        {{"MANUAL"}, word(&L::sigEntryManual)},
        {{"LIVE_MTF_CONV", "MULTI_TIMEFRAME_MACD"}, word(&L::sigEntryMtfConvergence)},
    };
    return table;
}

const CodeTable &breakoutReasonTable()
{
    static const CodeTable table{
        {{"PRICE_ABOVE_RESISTANCE"}, word(&L::sigBreakoutAboveResistance)},
        {{"PRICE_BELOW_SUPPORT"}, word(&L::sigBreakoutBelowSupport)},
        {{"RETURNED_BELOW_RESISTANCE"}, word(&L::sigBreakoutReturnedBelowResistance)},
        {{"RETURNED_ABOVE_SUPPORT"}, word(&L::sigBreakoutReturnedAboveSupport)},
        {{"KDJ_BBI_NEAR_RESISTANCE"}, word(&L::sigBreakoutKdjBbiNearResistance)},
        {{"KDJ_BBI_NEAR_SUPPORT"}, word(&L::sigBreakoutKdjBbiNearSupport)},
        {{"MULTI_TIMEFRAME_EXPANSION_CONFIRMED"}, word(&L::sigBreakoutMtfExpansionConfirmed)},
    };
    return table;
}

const CodeTable &expansionTable()
{
    static const CodeTable table{
        {{"VOLUME_AND_ATR"}, word(&L::sigExpansionVolumeAndAtr)},
        {{"VOLUME"}, word(&L::sigVolume)},
        {{"ATR"}, literal(QStringLiteral("ATR"))},
    };
    return table;
}

// These codes are in lower case, unlike those of the other tables, and formatTrendLifecycle()
// passes its code on without changing the case.
const CodeTable &lifecycleTable()
{
    static const CodeTable table{
        {{"accelerating"}, word(&L::sigLifecycleAccelerating)},
        {{"emerging"}, word(&L::sigLifecycleEmerging)},
        {{"reversing"}, word(&L::sigLifecycleReversing)},
        {{"exhausting"}, word(&L::sigLifecycleExhausting)},
        {{"confirmed"}, word(&L::sigConfirmed)},
        {{"failed"}, word(&L::sigLifecycleFailed)},
        {{"dormant"}, word(&L::sigLifecycleDormant)},
    };
    return table;
}

} // namespace

OptionalLabel formatDirectionalValue(const l10n::AppLocalizations &l, const QString &key)
{
    // BULL must be the whole key, but BULLISH may stand anywhere in it: STRONG_BULLISH gives the
    // bullish label, while BULL_X goes on to the table. The bullish test comes first, so a key
    // holding both words is bullish.
    if (key == QLatin1String("BULL") || key.contains(QLatin1String("BULLISH")))
        return l.sigBullish();
    if (key == QLatin1String("BEAR") || key.contains(QLatin1String("BEARISH")))
        return l.sigBearish();
    return directionalTable().find(l, key);
}

OptionalLabel formatMarketRegime(const l10n::AppLocalizations &l, const QString &key) { return regimeTable().find(l, key); }
OptionalLabel formatEntryType(const l10n::AppLocalizations &l, const QString &key) { return entryTypeTable().find(l, key); }
OptionalLabel formatBreakoutReason(const l10n::AppLocalizations &l, const QString &key)
{
    return breakoutReasonTable().find(l, key);
}
OptionalLabel formatExpansionBasis(const l10n::AppLocalizations &l, const QString &key)
{
    return expansionTable().find(l, key);
}

OptionalLabel formatTimeframeCount(const l10n::AppLocalizations &l, const QString &key)
{
    // The whole key must fit: 3_TIMEFRAME(S) captures "3", which goes to the catalogue as text,
    // while 3_TIMEFRAMES gives no label.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)_TIMEFRAME\\(S\\)$"));
    const QRegularExpressionMatch m = pattern.match(key);
    if (!m.hasMatch())
        return std::nullopt;
    return l.sigTimeframeCount(m.captured(1));
}

// The typed value is asked before the text key: a flag decides at once, then the numbers 1 and 0.
// Another number, such as 2, decides nothing and leaves the answer to the key, which must be one
// of the four upper-case words; otherwise there is no label.
OptionalLabel formatYesNo(const l10n::AppLocalizations &l, const SignalValue &raw, const QString &key)
{
    if (const std::optional<bool> flag = raw.flag())
        return *flag ? l.sigYes() : l.sigNo();
    if (const std::optional<double> number = raw.number()) {
        if (*number == 1)
            return l.sigYes();
        if (*number == 0)
            return l.sigNo();
    }
    if (key == QLatin1String("TRUE") || key == QLatin1String("YES"))
        return l.sigYes();
    if (key == QLatin1String("FALSE") || key == QLatin1String("NO"))
        return l.sigNo();
    return std::nullopt;
}

OptionalLabel formatTrendLifecycle(const l10n::AppLocalizations &l, const QString &code)
{
    return lifecycleTable().find(l, code);
}

// With symbol BTCUSDT and timeframe 4h the prefix is "BTCUSDT 4h ", 11 characters, so "btcusdt 4h
// Breakout" becomes "Breakout". Letter case is ignored in the comparison only; the rest keeps its
// own. The closing space is part of the prefix, so a text that merely begins with a longer
// timeframe word is returned unchanged.
QString stripSymbolTimeframePrefix(const QString &text, const QString &symbol, const QString &timeframe)
{
    const QString prefix = symbol + QLatin1Char(' ') + timeframe + QLatin1Char(' ');
    if (!text.toLower().startsWith(prefix.toLower()))
        return text;
    return text.mid(prefix.size()).trimmed();
}

void appendColumnTables(QList<VocabularyTableInfo> &tables)
{
    // BULL and BEAR are added by hand because the formatter answers them before it reaches the
    // table. A code handled outside a table has to be listed here in the same way.
    tables.append({QStringLiteral("formatDirectionalValue"), directionalTable().codes() << QStringLiteral("BULL") << QStringLiteral("BEAR"),
                   formatDirectionalValue});
    tables.append({QStringLiteral("formatMarketRegime"), regimeTable().codes(), formatMarketRegime});
    tables.append({QStringLiteral("formatEntryType"), entryTypeTable().codes(), formatEntryType});
    tables.append({QStringLiteral("formatBreakoutReason"), breakoutReasonTable().codes(), formatBreakoutReason});
    tables.append({QStringLiteral("formatExpansionBasis"), expansionTable().codes(), formatExpansionBasis});
    tables.append({QStringLiteral("formatTrendLifecycle"), lifecycleTable().codes(), formatTrendLifecycle});
    // A pattern has no finite list of codes, so one sample that matches it is given.
    tables.append({QStringLiteral("formatTimeframeCount"), {QStringLiteral("3_TIMEFRAME(S)")}, formatTimeframeCount});
    // The lambda fits formatYesNo() to the two arguments the list expects, putting a default
    // SignalValue in place of the raw value.
    tables.append({QStringLiteral("formatYesNo"), {QStringLiteral("TRUE"), QStringLiteral("YES"), QStringLiteral("FALSE"), QStringLiteral("NO")},
                   [](const l10n::AppLocalizations &l, const QString &key) { return formatYesNo(l, SignalValue(), key); }});
}

} // namespace sig
