/*
 * Turns the pulse and status replies into plain records and derives from them the counts, lean,
 * sentence and times that the brief shows. The two read functions pick the fields out of the JSON,
 * and the later functions work on the records alone. One HeatmapCounts feeds both the lean and the
 * sentence, which compare it in whole numbers. A sentence travels as a template with marked keys,
 * so a caller can take it in pieces or have templateText fill it from countTexts.
 */
#include "dashboard/market_brief_model.h"

#include "core/json_coercion.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/small_pieces.h"
#include "l10n/app_localizations.h"
#include "platform/time_zone_name.h"

#include <QTimeZone>

#include <cstdlib>

namespace dashboard {

BriefPulseReply readBriefPulseReply(const json::Object &reply)
{
    BriefPulseReply read;
    if (const json::Array *entries = json::array(json::find(reply, QStringLiteral("combined_heatmap"))))
        for (const json::Value &entry : *entries) {
            if (!entry.is_object())
                continue;
            // A trend other than the two known words is kept in upper case here and lands in the
            // neutral count later.
            const json::Value *trend = json::find(entry, QStringLiteral("scanner_trend"));
            read.heatmap.push_back({jsonTextForm(json::find(entry, QStringLiteral("timeframe"))),
                                    (trend && !trend->is_null()) ? jsonTextForm(trend).toUpper() : QStringLiteral("NEUTRAL")});
        }
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("timeframes"))))
        for (const json::Value &item : *list)
            read.timeframes.append(jsonTextForm(&item));
    read.lastUpdated = jsonTextForm(json::find(reply, QStringLiteral("last_updated")));
    return read;
}

BriefStatusReply readBriefStatusReply(const json::Object &reply)
{
    BriefStatusReply read;
    if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data"))))
        for (const json::Value &row : *data)
            if (row.is_object())
                read.rows.push_back(row);
    const qint64 limit = json::parseIntLoose(json::find(reply, QStringLiteral("summary_top_limit")));
    // Zero and negative limits fall back to 10, and the cap keeps the cast to int in range:
    // 5000000 becomes 1000000.
    read.topLimit = limit >= 1 ? int(std::min<qint64>(limit, 1000000)) : 10;
    const json::Value *stale = json::find(reply, QStringLiteral("stale"));
    read.stale = stale && stale->is_bool() && stale->get_bool();
    const json::Value *computed = json::find(reply, QStringLiteral("computed_at"));
    if (computed && !computed->is_null())
        read.computedAt = jsonTextForm(computed);
    return read;
}

HeatmapCounts countCombinedHeatmap(const std::optional<BriefPulseReply> &pulseReply, const QString &timeframe)
{
    HeatmapCounts counts;
    if (!pulseReply)
        return counts;
    for (const BriefHeatmapEntry &entry : pulseReply->heatmap) {
        // The match is case-sensitive, so an entry for "1H" doesn't count towards "1h".
        if (entry.timeframe != timeframe)
            continue;
        // These comparisons rely on readBriefPulseReply having upper-cased the trend.
        if (entry.scannerTrend == QLatin1String("BULLISH"))
            ++counts.bullish;
        else if (entry.scannerTrend == QLatin1String("BEARISH"))
            ++counts.bearish;
        else
            ++counts.neutral;
    }
    return counts;
}

BriefLean briefLeanOf(const HeatmapCounts &c)
{
    const int t = c.total();
    if (t == 0)
        return BriefLean::none;
    // A share of 60 percent or more, tested in integers to avoid rounding: 6 of 10 gives 60 >= 60.
    // Two sides can't both reach it, so the order of the three "mostly" tests doesn't matter, but
    // they must come before the weaker "leaning" tests.
    if (10 * c.bullish >= 6 * t)
        return BriefLean::mostlyBullish;
    if (10 * c.bearish >= 6 * t)
        return BriefLean::mostlyBearish;
    if (10 * c.neutral >= 6 * t)
        return BriefLean::mostlyNeutral;
    // A lead of at least a tenth of all readings: 5 bullish, 4 bearish and 1 neutral gives 10 >=
    // 10 and leans bullish, while 5 against 5 falls through to mixed.
    if (10 * (c.bullish - c.bearish) >= t)
        return BriefLean::leaningBullish;
    if (10 * (c.bearish - c.bullish) >= t)
        return BriefLean::leaningBearish;
    return BriefLean::mixed;
}

QString briefLeanLabel(const l10n::AppLocalizations &texts, BriefLean lean)
{
    switch (lean) {
    case BriefLean::mostlyBullish: return texts.briefMostlyBullish();
    case BriefLean::leaningBullish: return texts.briefLeaningBullish();
    case BriefLean::mostlyBearish: return texts.briefMostlyBearish();
    case BriefLean::leaningBearish: return texts.briefLeaningBearish();
    case BriefLean::mostlyNeutral: return texts.briefMostlyNeutral();
    case BriefLean::mixed: return texts.briefMixed();
    case BriefLean::none: break;
    }
    return {};
}

QString templateKey(char key)
{
    return QChar(u'\0') + QString(QLatin1Char(key)) + QChar(u'\0');
}

std::vector<TemplatePiece> templatePieces(const QString &templ)
{
    std::vector<TemplatePiece> pieces;
    const QStringList parts = templ.split(QChar(u'\0'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The parity holds because split keeps empty parts: a template that opens with key b
        // splits into "", "b" and the rest, so the key still sits at index 1. Empty literals may
        // therefore be dropped only after the index has been judged.
        const bool isKey = i % 2 == 1;
        if (!isKey && parts[i].isEmpty())
            continue;
        pieces.push_back({isKey, parts[i]});
    }
    return pieces;
}

QString templateText(const QString &templ, const QMap<QString, QString> &values)
{
    QString text;
    for (const TemplatePiece &piece : templatePieces(templ))
        text += piece.isKey ? values.value(piece.text) : piece.text;
    return text;
}

QString breadthSentenceTemplate(const l10n::AppLocalizations &texts, const HeatmapCounts &c, const QString &timeframe)
{
    // The timeframe goes in as plain text: a NUL in it would read as a key.
    QString tf = timeframe;
    tf.remove(QChar(u'\0'));
    const QString b = templateKey('b'), s = templateKey('s'), n = templateKey('n');
    if (c.total() == 0)
        return texts.briefNoReadings(tf);
    // The same tenth as in briefLeanOf, but neutral readings get no test of their own: 2 bullish,
    // 1 bearish and 7 neutral reads as more bullish here while the lean is mostly neutral. Equal
    // counts always stop here, so the comparison below never sees a tie.
    if (10 * std::abs(c.bullish - c.bearish) < c.total())
        return texts.briefAboutEven(tf, b, s, n);
    if (c.bearish < c.bullish)
        return texts.briefMoreBullish(tf, b, s, n);
    return texts.briefMoreBearish(tf, b, s, n);
}

QMap<QString, QString> countTexts(const HeatmapCounts &c)
{
    return {{QStringLiteral("b"), QString::number(c.bullish)},
            {QStringLiteral("s"), QString::number(c.bearish)},
            {QStringLiteral("n"), QString::number(c.neutral)}};
}

const json::Array &briefRows(const std::optional<BriefStatusReply> &statusReply)
{
    // Static because the function returns a reference, which must outlive the call. With a reply
    // the reference points into the caller's own record and is valid only as long as that record.
    static const json::Array none;
    return statusReply ? statusReply->rows : none;
}

int briefTopLimit(const std::optional<BriefStatusReply> &statusReply) { return statusReply ? statusReply->topLimit : 10; }

bool briefStale(const std::optional<BriefStatusReply> &statusReply) { return statusReply && statusReply->stale; }

QString briefLastRefreshedValue(const std::optional<BriefStatusReply> &statusReply,
                                const std::optional<BriefPulseReply> &pulseReply)
{
    if (statusReply && statusReply->computedAt)
        return *statusReply->computedAt;
    return pulseReply ? pulseReply->lastUpdated : QString();
}

QString relativeTimeText(const l10n::AppLocalizations &texts, std::chrono::milliseconds elapsed)
{
    // The cast drops the seconds, so 119 seconds count as 1 minute. A negative span, as from a
    // clock set back, is raised to 1 minute below.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    if (minutes < 60) {
        const int m = int(std::max<qint64>(minutes, 1));
        return m == 1 ? texts.sinceOneMinuteAgo() : texts.sinceMinutesAgo(m);
    }
    const qint64 hours = minutes / 60;
    // Hours run up to 47, so 47 hours 59 minutes reads as 47 hours and 48 hours as 2 days.
    if (hours < 48)
        return hours == 1 ? texts.sinceOneHourAgo() : texts.sinceHoursAgo(int(hours));
    const qint64 days = hours / 24;
    return days == 1 ? texts.sinceOneDayAgo() : texts.sinceDaysAgo(int(days));
}

QString alertTimeText(const QDateTime &triggeredAt, const QDateTime &now, const QString &timeZone)
{
    QTimeZone zone(platform::normalizeTimeZoneName(timeZone).toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    // Both times move to the user's zone before their dates are compared: 23:30 UTC and 00:10 UTC
    // the next day are 01:30 and 02:10 of one day at UTC+2, so the date is left out.
    const QDateTime at = triggeredAt.toTimeZone(zone);
    const QDateTime today = now.toTimeZone(zone);
    return at.date() == today.date() ? at.toString(QStringLiteral("HH:mm")) : at.toString(QStringLiteral("MM-dd HH:mm"));
}

int alertHistoryWindowFor(std::chrono::milliseconds elapsed)
{
    const qint64 m = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    // Taking the first fit needs the list in ascending order: 31 minutes gives 360, and 2000
    // minutes leaves the loop without a match.
    for (int window : alertHistoryWindows())
        if (window >= m)
            return window;
    return 1440;
}

const QList<int> &alertHistoryWindows()
{
    static const QList<int> windows{30, 360, 1440};
    return windows;
}

QString alertWindowLabel(const l10n::AppLocalizations &texts, int minutes)
{
    // A window added to alertHistoryWindows needs its own case here, or it takes the 30 minute
    // label.
    if (minutes == 1440)
        return texts.briefWindow24Hours();
    if (minutes == 360)
        return texts.briefWindow6Hours();
    return texts.briefWindow30Min();
}

} // namespace dashboard
