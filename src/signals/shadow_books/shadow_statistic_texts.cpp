/*
 * Turns the statistics of a shadow-book JSON reply into small value structs and those structs into
 * localized display text. The read functions pick fields out of a JSON value; the format and
 * describe functions work on the structs and need no JSON. A figure is optional from end to end: a
 * missing or null number stays empty when read and is shown as a dash. Blocker codes keep their
 * raw text in the struct and get a label only when the funnel is described, through a lookup table
 * built on first use.
 */
#include "signals/shadow_books/shadow_statistic_texts.h"

#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "widget_kit/signed_value_color.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace sig {
namespace shadow_text_parts {

using L = l10n::AppLocalizations;
using Word = QString (L::*)() const;

const QString kDash = QStringLiteral("—");

// A missing key and an explicit JSON null count as the same thing. The pointer test has to stay
// first, since it keeps is_null() from being called through a null pointer.
bool absent(const json::Value *v) { return !v || v->is_null(); }

// A value that gives no object ends in null instead of a lookup, so reads can be nested: the guard
// split passes the result of one field() call straight into two more. Keys are converted as
// Latin-1.
const json::Value *field(const json::Value *object, const char *key)
{
    const json::Object *o = json::object(object);
    return o ? json::find(*o, QString::fromLatin1(key)) : nullptr;
}

// The label is a pointer to a localization method, not a text, so one table serves every language
// and the words are fetched from the localization object passed at call time. A code must be upper
// case and hold no whitespace, colon or opening parenthesis, because shadowBlockerLabel looks up a
// head normalised that way.
struct BlockerCode {
    const char *code;
    Word label;
};

// Several codes share a label; the codes are compared exactly with the normalised head.
const BlockerCode kBlockerCodes[] = {
    {"TIMEFRAME_NOT_PLACEABLE", &L::shadowBlockerTimeframeNotPlaceable},
    {"NO_TRIGGER", &L::shadowBlockerNoTrigger},
    {"LIVE_DIRECTION_MISMATCH", &L::shadowBlockerLiveDirectionMismatch},
    {"CANDLE_PROGRESS", &L::shadowBlockerCandleProgress},
    {"CONFIDENCE", &L::shadowBlockerConfidence},
    {"LOW_CONFIDENCE", &L::shadowBlockerConfidence},
    {"SCORE_DIFF", &L::shadowBlockerScoreDiff},
    {"CHECKLIST", &L::shadowBlockerChecklist},
    {"INTRADAY_ENTRY_DIRECTION_CONFLICT", &L::shadowBlockerIntradayEntryDirectionConflict},
    {"INTRADAY_ENTRY_NEUTRAL_GUARD", &L::shadowBlockerIntradayEntryNeutralGuard},
    {"MACD_PROFILE_CONFIRMATION_QUORUM_MISSING", &L::shadowBlockerMacdProfileConfirmationQuorumMissing},
    {"MACD_PROFILE_CONFIRMATION_EXIT_CONFLICT", &L::shadowBlockerMacdProfileConfirmationExitConflict},
    {"MACD_PROFILE_CONFIRMATION_DIRECTION_CONFLICT", &L::shadowBlockerMacdProfileConfirmationDirectionConflict},
    {"MARKET_COLLAPSE_LONG_BLOCKED", &L::shadowBlockerMarketCollapseLongBlocked},
    {"REBOUND_DIVERGENCE_SHORT_BLOCKED", &L::shadowBlockerReboundDivergenceShortBlocked},
    {"TREND_CONTEXT_REBOUND_DIVERGENCE_SHORT_BLOCKED", &L::shadowBlockerReboundDivergenceShortBlocked},
    {"AUTOMATED_DIRECTION_NOT_ALLOWED", &L::shadowBlockerAutomatedDirectionNotAllowed},
    {"AUTOMATED_PRIMARY_TREND_INVALID_DIRECTION", &L::shadowBlockerAutomatedPrimaryTrendInvalidDirection},
    {"SCANNER_CONFIRMATION_INVALID_DIRECTION", &L::shadowBlockerAutomatedPrimaryTrendInvalidDirection},
    {"AUTOMATED_PRIMARY_TREND_MISMATCH", &L::shadowBlockerAutomatedPrimaryTrendMismatch},
    {"SHORT_HTF_SLOPE_UNAVAILABLE", &L::shadowBlockerShortHtfSlopeUnavailable},
    {"SHORT_HTF_SLOPE_NOT_DOWN", &L::shadowBlockerShortHtfSlopeNotDown},
    {"TREND_CONTEXT_NEUTRAL_PRIMARY_MISMATCH", &L::shadowBlockerTrendContextNeutralPrimaryMismatch},
    {"LIVE_ENTRY_TREND_CONTEXT_NEUTRAL_PRIMARY_MISMATCH", &L::shadowBlockerTrendContextNeutralPrimaryMismatch},
    {"TREND_CONTEXT_CONFLICT", &L::shadowBlockerTrendContextConflict},
    {"TREND_CONTEXT_BEARISH_DIVERGENCE_LONG_BLOCKED", &L::shadowBlockerTrendContextBearishDivergenceLongBlocked},
    {"LIVE_ENTRY_TREND_CONTEXT_REQUIRED", &L::shadowBlockerLiveEntryTrendContextRequired},
    {"LIVE_ENTRY_TREND_CONTEXT_MISMATCH", &L::shadowBlockerLiveEntryTrendContextMismatch},
    {"SHORT_ENTRY_WEAK_CONTEXT_TREND_CONFIRMATION_MISSING", &L::shadowBlockerShortEntryWeakContextTrendConfirmationMissing},
    {"SHORT_ENTRY_DUAL_MACD_CONFIRMATION_MISSING", &L::shadowBlockerShortEntryDualMacdConfirmationMissing},
    {"HTF_CONFLICT", &L::shadowBlockerHtfConflict},
    {"SCANNER_CONFIRMATION_UNAVAILABLE", &L::shadowBlockerScannerConfirmationUnavailable},
    {"SCANNER_CONFIRMATION_STALE", &L::shadowBlockerScannerConfirmationStale},
    {"SCANNER_DIRECTION_CONFLICT", &L::shadowBlockerScannerDirectionConflict},
    {"SCANNER_CONFIRMATION_NOT_ALIGNED", &L::shadowBlockerScannerConfirmationNotAligned},
    {"VOLUME_BELOW_FILTER", &L::shadowBlockerVolumeBelowFilter},
    {"MARKET_TREND_UNAVAILABLE", &L::shadowBlockerMarketTrendUnavailable},
    {"MARKET_CHOP", &L::shadowBlockerMarketChop},
    {"MARKET_DIRECTION_UNAVAILABLE", &L::shadowBlockerMarketDirectionUnavailable},
    {"MARKET_DIRECTION", &L::shadowBlockerMarketDirection},
    {"BEAR_DIVERGENCE_UNAVAILABLE", &L::shadowBlockerBearDivergenceUnavailable},
    {"TAKER_BEAR_DIVERGENCE", &L::shadowBlockerTakerBearDivergence},
    {"TREND_SPLIT_LONG_CONFIRMED", &L::shadowBlockerTrendSplitLongConfirmed},
    {"TREND_SPLIT_LONG_CONTEXT", &L::shadowBlockerTrendSplitLongContext},
    {"TREND_SPLIT_SHORT_CONTEXT", &L::shadowBlockerTrendSplitShortContext},
    {"DAY_LOSS_STOP", &L::shadowBlockerDayLossStop},
    {"DAY_STOP_UNAVAILABLE", &L::shadowBlockerDayStopUnavailable},
    {"BOOK_HOLDS_SAME_DIRECTION", &L::shadowBlockerBookHoldsSameDirection},
    {"MARKET_REGIME_NOT_ALLOWED", &L::shadowBlockerMarketRegimeNotAllowed},
    {"INVALID_RISK", &L::shadowBlockerInvalidRisk},
    {"INSUFFICIENT_RR", &L::shadowBlockerInsufficientRr},
    {"PULLBACK_PENDING", &L::shadowBlockerPullbackPending},
    {"PULLBACK_EXPIRED", &L::shadowBlockerPullbackExpired},
    {"PULLBACK_MISSED_TARGET", &L::shadowBlockerPullbackMissedTarget},
    {"PULLBACK_BEYOND_STOP", &L::shadowBlockerPullbackBeyondStop},
    {"OPEN_REFUSED", &L::shadowBlockerOpenRefused},
    {"TARGET_NOT_AHEAD", &L::shadowBlockerTargetNotAhead},
    {"STOP_NOT_BEHIND", &L::shadowBlockerStopNotBehind},
    {"TARGET_TOO_SMALL", &L::shadowBlockerTargetTooSmall},
    {"ENTRY_NOT_PERSISTED", &L::shadowBlockerEntryNotPersisted},
    {"LIMIT_EXPIRED", &L::shadowBlockerLimitExpired},
    {"LIMIT_REPLACED", &L::shadowBlockerLimitReplaced},
};

// Built once, on the first call, and then shared by reference. insert() replaces an existing key,
// so if a code were listed twice the later row would win.
const QHash<QString, Word> &blockerTable()
{
    static const QHash<QString, Word> table = [] {
        QHash<QString, Word> t;
        for (const BlockerCode &c : kBlockerCodes)
            t.insert(QString::fromLatin1(c.code), c.label);
        return t;
    }();
    return table;
}

// Gives title, trade count, the average label and the signed average, in that order. With no
// average the count is still printed and a dash takes the place of the number.
QString guardSide(const ShadowGuardSide &side, const QString &title, const L &l)
{
    return title + QStringLiteral(": ") + QString::number(side.trades) + QStringLiteral(" · ") + l.shadowAvgR()
           + QLatin1Char(' ') + formatSignedR(side.avgR);
}

ShadowGuardSide readGuardSide(const json::Value *side)
{
    return ShadowGuardSide{json::parseIntLoose(field(side, "trades")), readShadowFigure(field(side, "avg_r"))};
}

} // namespace shadow_text_parts


// The absence check comes before parsing so that "no value" stays distinct from zero: the
// formatters show a dash for the first and a number for the second.
ShadowFigure readShadowFigure(const json::Value *value)
{
    using namespace shadow_text_parts;
    if (absent(value))
        return std::nullopt;
    return json::parseDoubleLoose(value);
}

ShadowGuardSplit readShadowGuardSplit(const json::Value *value)
{
    using namespace shadow_text_parts;
    return ShadowGuardSplit{readGuardSide(field(value, "would_block")), readGuardSide(field(value, "would_allow"))};
}

ShadowEntryFunnel readShadowEntryFunnel(const json::Value *value)
{
    using namespace shadow_text_parts;
    ShadowEntryFunnel out;
    out.opened = json::parseIntLoose(field(value, "opened"));
    out.candidates = json::parseIntLoose(field(value, "candidates"));
    // When there is no blockers array the list stays empty and the opened and candidate counts
    // still stand. Entries keep the order of the reply and are neither sorted nor merged.
    if (const json::Array *list = json::array(field(value, "blockers"))) {
        for (const json::Value &entry : *list) {
            if (!entry.is_object())
                continue;
            const json::Value *code = field(&entry, "code");
            // An entry without a usable code is kept with an empty one, so its count is not lost;
            // shadowBlockerLabel later gives it the unknown label.
            out.blockers.push_back(ShadowBlockerCount{absent(code) ? QString() : json::textOf(code).value_or(QString()),
                                                      json::parseIntLoose(field(&entry, "count"))});
        }
    }
    return out;
}

ShadowLeadLag readShadowLeadLag(const json::Value *value)
{
    using namespace shadow_text_parts;
    // The values are matched to the struct by position. The first two are both counts, so swapping
    // them would still compile and would reverse the sentence built in describeLeadLag.
    return ShadowLeadLag{json::parseIntLoose(field(value, "pairs")), json::parseIntLoose(field(value, "entered_first")),
                         readShadowFigure(field(value, "median_lead_minutes"))};
}

QString formatSignedR(const ShadowFigure &value)
{
    using namespace shadow_text_parts;
    if (!value)
        return kDash;
    const double r = *value;
    // Only a value above zero gets an added plus; zero and negative values show just what the
    // number text gives, followed by R.
    return (r > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(r, 2) + QLatin1Char('R');
}

// Follows the sign alone. Zero and a missing figure are both Plain, and so is NaN, for which both
// comparisons are false.
RTone rValueTone(const ShadowFigure &value)
{
    if (!value)
        return RTone::Plain;
    return *value > 0 ? RTone::Rising : *value < 0 ? RTone::Falling : RTone::Plain;
}

QColor rToneColor(RTone tone)
{
    switch (tone) {
    case RTone::Rising: return widget_kit::signedUpColor();
    case RTone::Falling: return widget_kit::signedDownColor();
    case RTone::Plain: break;
    }
    // Plain ends here with a default QColor, which is invalid; a caller has to check isValid() and
    // keep its own text color in that case.
    return {};
}

// The suffix is appended as it stands, so a caller that wants a space puts it in the suffix, as
// with " ATR" against "%". A missing value gives the dash alone, without the suffix.
QString formatNumberWithSuffix(const ShadowFigure &value, int decimals, const QString &suffix)
{
    using namespace shadow_text_parts;
    if (!value)
        return kDash;
    return numtext::fixed(*value, decimals) + suffix;
}

// With 0.5 and 1.2 the text has the form "0.50 ATR (1.20%)". Without a percentage the brackets are
// dropped; without the ATR figure a dash stands before them.
QString formatLateness(const ShadowFigure &atr, const ShadowFigure &percent)
{
    const QString first = formatNumberWithSuffix(atr, 2, QStringLiteral(" ATR"));
    if (!percent)
        return first;
    return first + QStringLiteral(" (") + formatNumberWithSuffix(percent, 2, QStringLiteral("%")) + QLatin1Char(')');
}

QString describeLeadLag(const ShadowLeadLag &versusControl, const l10n::AppLocalizations &l)
{
    using namespace shadow_text_parts;
    // With no pairs there is nothing to compare, so a sentence of its own replaces the counts and
    // the median.
    if (versusControl.pairs == 0)
        return l.shadowNoSharedMoves();
    QString lead = kDash;
    // The median may be missing even when pairs exist; the dash set above then stays. Otherwise it
    // is shown in whole minutes, with a plus when above zero.
    if (const ShadowFigure &minutes = versusControl.medianLeadMinutes)
        lead = (*minutes > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(*minutes, 0);
    return l.shadowLeadLag(versusControl.enteredFirst, versusControl.pairs, lead);
}

QString describeEntryFunnel(const ShadowEntryFunnel &funnel, const l10n::AppLocalizations &l)
{
    QStringList blockers;
    // Each entry gets its own part, even when labels coincide: CONFIDENCE with 4 and
    // LOW_CONFIDENCE with 2 appear as the same label twice, once with 4 and once with 2.
    for (const ShadowBlockerCount &blocker : funnel.blockers)
        blockers << shadowBlockerLabel(blocker.code, l) + QLatin1Char(' ') + QString::number(blocker.count);
    const QString counts = l.shadowFunnelOpened(funnel.opened, funnel.candidates);
    if (blockers.isEmpty())
        return counts;
    return counts + QStringLiteral(" · ") + l.shadowFunnelBlockedBy() + QStringLiteral(": ") + blockers.join(QStringLiteral(" · "));
}

QString describeGuardSplit(const ShadowGuardSplit &guardSplit, const l10n::AppLocalizations &l)
{
    using namespace shadow_text_parts;
    // The bar separates the two sides because the middle dot is already used within each side,
    // between the count and the average.
    return guardSide(guardSplit.wouldBlock, l.shadowGuardWouldBlock(), l) + QStringLiteral("  |  ")
           + guardSide(guardSplit.wouldAllow, l.shadowGuardWouldAllow(), l);
}

// Reduces a code to its head, then looks that up. For example " low_confidence: 41" becomes
// "LOW_CONFIDENCE: 41", is cut at the colon to "LOW_CONFIDENCE" and gets the confidence label.
QString shadowBlockerLabel(const QString &code, const l10n::AppLocalizations &l)
{
    using namespace shadow_text_parts;
    static const QRegularExpression kHeadEnd(QStringLiteral("[:\\s(]"));
    // Trimming must come before the cut: whitespace is a separator, so a leading space would leave
    // an empty head and turn a known code into the unknown label.
    const QString normalised = code.trimmed().toUpper();
    const QString head = normalised.section(kHeadEnd, 0, 0);
    if (head.isEmpty() || head == QLatin1String("UNKNOWN"))
        return l.shadowBlockerUnknown();
    if (const Word label = blockerTable().value(head, nullptr))
        return (l.*label)();
    // A code with no row in the table is still shown by its normalised head, so it stays
    // distinguishable from a missing one.
    return l.shadowBlockerOther(head);
}

} // namespace sig
