/*
 * Takes English server sentences apart with regular expressions and puts them together again from
 * catalogue words. Each formatter trims the text, tries its forms in order and joins the pieces
 * captured by the first that fits; the trend formatter looks in a table of whole sentences before
 * that. Sentences holding a comma-separated list go through matchSentenceParts, where one bad
 * piece rejects the whole text. The last function lists the formatters with sample inputs. The
 * only lasting state is the table and the patterns, made on first use.
 */
#include "signal_vocabulary/sentence_parsers.h"

#include "signal_vocabulary/signal_keys.h"
#include "signal_vocabulary/vocabulary_table.h"

#include <QRegularExpression>

namespace sig {

namespace {

using L = l10n::AppLocalizations;

QRegularExpression sentencePattern(const char *pattern)
{
    // Read as UTF-8 because the alignment pattern contains a check mark, which takes several
    // bytes. Since case is ignored here, captured words such as "long" have to be folded to one
    // case before they are compared.
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

// The comma-separated pieces after `whole`'s prefix (its first capture), each trimmed and matched
// by `part`; nothing when the text or one piece does not match.
std::optional<QList<QRegularExpressionMatch>> matchSentenceParts(const QRegularExpression &whole, const QRegularExpression &part,
                                                                 const QString &text)
{
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QList<QRegularExpressionMatch> parts;
    // The split keeps empty pieces, so a trailing comma or two commas in a row give an empty text
    // that the part patterns cannot match, and the sentence is refused rather than shown with a
    // gap.
    for (const QString &piece : m.captured(1).split(QLatin1Char(','))) {
        QRegularExpressionMatch p = part.match(piece.trimmed());
        if (!p.hasMatch())
            return std::nullopt;
        parts << std::move(p);
    }
    return parts;
}

// Keyed by the sentence in lower case.
const CodeTable &trendReasonTable()
{
    static const CodeTable table{
        {{"daily uptrend with positive 4h adx/di"}, word(&L::sigTrendReasonUptrendPositiveAdx)},
        {{"daily downtrend with positive 4h adx/di"}, word(&L::sigTrendReasonDowntrendPositiveAdx)},
        {{"daily trend is down while 4h di is bullish"}, word(&L::sigTrendReasonDownWhileDiBullish)},
        {{"daily trend is up while 4h di is bearish"}, word(&L::sigTrendReasonUpWhileDiBearish)},
        {{"daily uptrend with strong 4h direction and 15m confirmation"}, word(&L::sigTrendReasonUptrendStrongDirection)},
        {{"daily uptrend with confirmed 4h recovery"}, word(&L::sigTrendReasonUptrendConfirmedRecovery)},
        {{"no directional pattern matched"}, word(&L::sigTrendReasonNoPattern)},
        {{"low 4h adx or atr"}, word(&L::sigTrendReasonLowAdxAtr)},
    };
    return table;
}

QString directionWord(const l10n::AppLocalizations &l, const QString &captured)
{
    // Whatever is not LONG becomes the short word, which holds only because the patterns let
    // nothing but LONG or SHORT into this capture.
    return captured.toUpper() == QLatin1String("LONG") ? l.sigLong() : l.sigShort();
}

QString bullBear(const l10n::AppLocalizations &l, const QString &bull, const QString &bear)
{
    // The numbers stay text and are not rounded: "2" and "-1.5" give the bullish word, "=2", a
    // blank, the bearish word and "=-1.5".
    return l.sigBullish() + QLatin1Char('=') + bull + QLatin1Char(' ') + l.sigBearish() + QLatin1Char('=') + bear;
}

} // namespace

OptionalLabel formatTrendReason(const l10n::AppLocalizations &l, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (OptionalLabel label = trendReasonTable().find(l, lowerTrimmed(trimmed)))
        return label;
    // In "Insufficient pro-grade trend history: 1d candles 120/200, 4h candles 90/200" the first
    // pattern captures the list after the colon, and the second cuts each piece into timeframe and
    // count, here "1d" and "120/200".
    static const QRegularExpression history = sentencePattern("^Insufficient pro-grade trend history:\\s*(.+)$");
    static const QRegularExpression part = sentencePattern("^(\\S+)\\s+candles\\s+([0-9]+/[0-9]+)$");
    const std::optional<QList<QRegularExpressionMatch>> matched = matchSentenceParts(history, part, trimmed);
    if (!matched)
        return std::nullopt;
    QStringList parts;
    // No blanks are added around the candles word or after the prefix below, so the catalogue
    // texts have to bring their own.
    for (const QRegularExpressionMatch &p : *matched)
        parts << p.captured(1) + l.sigTrendHistoryCandles() + p.captured(2);
    return l.sigTrendHistoryPrefix() + parts.join(QStringLiteral(", "));
}

OptionalLabel formatIntradayMacdReason(const l10n::AppLocalizations &l, const QString &text)
{
    // In all four patterns a bull or bear value is an optional minus, digits and an optional
    // decimal part: "-1.5" fits, while "+2", ".5" or "2." makes the sentence fail.
    static const QRegularExpression preset = sentencePattern(
        "^Preset MACD\\s+(LONG|SHORT);\\s*confirmations=([0-9]+);\\s*bull=(-?[0-9]+(?:\\.[0-9]+)?)\\s+"
        "bear=(-?[0-9]+(?:\\.[0-9]+)?)$");
    static const QRegularExpression noPreset = sentencePattern(
        "^No preset MACD alignment:\\s*bull=(-?[0-9]+(?:\\.[0-9]+)?)\\s+bear=(-?[0-9]+(?:\\.[0-9]+)?)$");
    static const QRegularExpression fast = sentencePattern(
        "^([^\\s]+)\\s+([^\\s]+)\\s+(LONG|SHORT);\\s*confirmations=([0-9]+);\\s*bull=(-?[0-9]+(?:\\.[0-9]+)?)\\s+"
        "bear=(-?[0-9]+(?:\\.[0-9]+)?)$");
    static const QRegularExpression noFast = sentencePattern(
        "^No fast MACD alignment:\\s*([^\\s]+)\\s+([^\\s]+)=(LONG|SHORT);\\s*bull=(-?[0-9]+(?:\\.[0-9]+)?)\\s+"
        "bear=(-?[0-9]+(?:\\.[0-9]+)?)$");
    const QString t = text.trimmed();
    const QString sep = QStringLiteral("; ");
    // Were the fast form tried first, "Preset MACD LONG; ..." would fill its two free words with
    // "Preset" and "MACD" and leave them in English.
    if (const QRegularExpressionMatch m = preset.match(t); m.hasMatch())
        return l.sigPresetMacd() + QLatin1Char(' ') + directionWord(l, m.captured(1)) + sep + l.sigConfirmations() +
               QLatin1Char('=') + m.captured(2) + sep + bullBear(l, m.captured(3), m.captured(4));
    if (const QRegularExpressionMatch m = noPreset.match(t); m.hasMatch())
        return l.sigNoPresetMacdAlignment() + colonJoiner() + bullBear(l, m.captured(1), m.captured(2));
    if (const QRegularExpressionMatch m = fast.match(t); m.hasMatch())
        return m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + directionWord(l, m.captured(3)) + sep +
               l.sigConfirmations() + QLatin1Char('=') + m.captured(4) + sep + bullBear(l, m.captured(5), m.captured(6));
    // The direction is joined to the second word by "=": in "15m 1h=short" that capture backs off
    // to "1h" so that the rest of the pattern can match.
    if (const QRegularExpressionMatch m = noFast.match(t); m.hasMatch())
        return l.sigNoFastMacdAlignment() + colonJoiner() + m.captured(1) + QLatin1Char(' ') + m.captured(2) +
               QLatin1Char('=') + directionWord(l, m.captured(3)) + sep + bullBear(l, m.captured(4), m.captured(5));
    return std::nullopt;
}

// The comparison sign keeps the two forms apart: recovery writes the drop with "<", the other form
// with ">=", so no text fits both. The percent signs lie inside the captures and are copied along
// with the numbers.
OptionalLabel formatCollapseReason(const l10n::AppLocalizations &l, const QString &text)
{
    static const QRegularExpression recovery = sentencePattern(
        "^(\\S+)\\s+(\\S+)\\s+drop=(-?[0-9]+(?:\\.[0-9]+)?%)<(-?[0-9]+(?:\\.[0-9]+)?%);\\s*breadth=([0-9]+)/([0-9]+)\\s+"
        "\\((-?[0-9]+(?:\\.[0-9]+)?%)\\);\\s*monitoring recovery(?:;\\s*holding until (\\S+) is back above "
        "([0-9]+(?:\\.[0-9]+)?))?$");
    static const QRegularExpression drop = sentencePattern(
        "^(\\S+)\\s+(\\S+)\\s+drop=(-?[0-9]+(?:\\.[0-9]+)?%)>=(-?[0-9]+(?:\\.[0-9]+)?%);\\s*(fast breadth|breadth)=([0-9]+)/"
        "([0-9]+)\\s+\\((-?[0-9]+(?:\\.[0-9]+)?%)\\)(;\\s*alert-only fast watch| below activation threshold)?$");
    const QString t = text.trimmed();
    const QString sep = QStringLiteral("; ");
    if (const QRegularExpressionMatch m = recovery.match(t); m.hasMatch()) {
        QString label = m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + l.sigCollapseDrop() +
                        QLatin1Char('=') + m.captured(3) + QLatin1Char('<') + m.captured(4) + sep + l.sigCollapseBreadth() +
                        QLatin1Char('=') + m.captured(5) + QLatin1Char('/') + m.captured(6) + QStringLiteral(" (") +
                        m.captured(7) + QStringLiteral("); ") + l.sigCollapseMonitoringRecovery();
        // Captures 8 and 9 belong to one optional tail, so they are set together or not at all;
        // without them the label ends with the recovery words.
        if (m.hasCaptured(8) && m.hasCaptured(9))
            label += sep + l.sigCollapseHoldingUntil(m.captured(8), m.captured(9));
        return label;
    }
    if (const QRegularExpressionMatch m = drop.match(t); m.hasMatch()) {
        // This form also captures the breadth word, as number 5, so the counts are captures 6 and
        // 7 and the percentage is 8, one higher than in the recovery form.
        const QString breadth =
            m.captured(5).toLower() == QLatin1String("fast breadth") ? l.sigCollapseFastBreadth() : l.sigCollapseBreadth();
        QString label = m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + l.sigCollapseDrop() +
                        QLatin1Char('=') + m.captured(3) + QStringLiteral(">=") + m.captured(4) + sep + breadth +
                        QLatin1Char('=') + m.captured(6) + QLatin1Char('/') + m.captured(7) + QStringLiteral(" (") +
                        m.captured(8) + QLatin1Char(')');
        // Empty when the sentence ends at the closing bracket, and then neither text is added. The
        // alert-only text is set off by "; ", the activation text by a blank alone, as in the
        // English sentence.
        const QString tail = m.captured(9).toLower();
        if (tail.contains(QLatin1String("alert-only")))
            label += sep + l.sigCollapseAlertOnlyFastWatch();
        else if (tail.contains(QLatin1String("below activation")))
            label += QLatin1Char(' ') + l.sigCollapseBelowActivation();
        return label;
    }
    return std::nullopt;
}

OptionalLabel formatHtfAlignmentDetails(const l10n::AppLocalizations &l, const QString &text)
{
    static const QRegularExpression whole = sentencePattern("^HTF alignment:\\s*(.+)$");
    static const QRegularExpression part = sentencePattern("^(\\S+)\\s+(bullish|bearish)\\s*(\u2713)?$");
    const std::optional<QList<QRegularExpressionMatch>> matched = matchSentenceParts(whole, part, text.trimmed());
    if (!matched)
        return std::nullopt;
    QStringList parts;
    for (const QRegularExpressionMatch &p : *matched) {
        QString out = p.captured(1) + QLatin1Char(' ') +
                      (p.captured(2).toLower() == QLatin1String("bullish") ? l.sigBullish() : l.sigBearish());
        // The mark may stand directly after the side or after blanks in the input; the label puts
        // exactly one blank before it.
        if (p.hasCaptured(3))
            out += QStringLiteral(" \u2713");
        parts << out;
    }
    return l.sigHtfAlignment() + colonJoiner() + parts.join(QStringLiteral(", "));
}

// Each row carries a formatter's name, sample sentences that it accepts and the function itself.
// The MACD row has one sample for each of its four forms and the collapse row one for each of its
// two, so a new form calls for a new sample here.
void appendSentenceTables(QList<VocabularyTableInfo> &tables)
{
    tables.append({QStringLiteral("formatTrendReason"),
                   trendReasonTable().codes() << QStringLiteral("Insufficient pro-grade trend history: 1d candles 120/200"),
                   formatTrendReason});
    tables.append({QStringLiteral("formatIntradayMacdReason"),
                   {QStringLiteral("Preset MACD long; confirmations=3; bull=2 bear=-1.5"),
                    QStringLiteral("No preset MACD alignment: bull=1 bear=2"),
                    QStringLiteral("15m 1h SHORT; confirmations=2; bull=0 bear=2"),
                    QStringLiteral("No fast MACD alignment: 15m 1h=short; bull=0 bear=2")},
                   formatIntradayMacdReason});
    tables.append({QStringLiteral("formatCollapseReason"),
                   {QStringLiteral("BTCUSDT 15m drop=-4.2%>=-3%; fast breadth=14/20 (70%); alert-only fast watch"),
                    QStringLiteral("BTCUSDT 15m drop=-1%<-3%; breadth=4/20 (20%); monitoring recovery; holding until BTC is back above 64000")},
                   formatCollapseReason});
    tables.append({QStringLiteral("formatHtfAlignmentDetails"), {QStringLiteral("HTF alignment: 4h bullish \u2713, 1d bearish")},
                   formatHtfAlignmentDetails});
}

} // namespace sig
