#include "analytics/price_oi/price_oi_types.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "widget_kit/candle_times.h"

#include <algorithm>

namespace analytics {

int restoredPriceOiWindow(std::optional<qint64> stored)
{
    if (stored && std::find(kPriceOiWindows.begin(), kPriceOiWindows.end(), *stored) != kPriceOiWindows.end())
        return int(*stored);
    return kPriceOiDefaultWindowHours;
}

QString restoredPriceOiView(const std::optional<QString> &stored, bool introducedBefore)
{
    if (introducedBefore && stored) {
        const QString upper = stored->toUpper();
        for (const char *view : kPriceOiViews)
            if (upper == QLatin1String(view))
                return upper;
    }
    return QString::fromLatin1(kPriceOiViewSummary);
}

json::Object readMap(const json::Value *value)
{
    return value && value->is_object() ? value->get_object() : json::Object();
}

QStringList readTextList(const json::Value *value)
{
    QStringList texts;
    if (!value || !value->is_array())
        return texts;
    for (const json::Value &element : value->get_array()) {
        const QString text = json::textOf(&element).value_or(QString());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QStringList distinctTexts(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        if (!out.contains(text))
            out.append(text);
    return out;
}

QList<json::Object> readMapList(const json::Value *value)
{
    QList<json::Object> maps;
    if (!value || !value->is_array())
        return maps;
    for (const json::Value &element : value->get_array())
        if (element.is_object())
            maps.append(element.get_object());
    return maps;
}

double readNumberOrZero(const json::Value *value)
{
    return json::parseDoubleLoose(value);
}

QString priceOiCode(const json::Value *value)
{
    return json::textOf(value).value_or(QString()).toUpper();
}

bool isJsonTrue(const json::Value *value)
{
    return value && value->is_bool() && value->get_bool();
}

QString formatSignedScore(const json::Value *value)
{
    const double x = readNumberOrZero(value);
    return (x >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(x, 0);
}

QString formatChangePct(const json::Value *value)
{
    return numtext::formatSignedPercent(readNumberOrZero(value));
}

QString formatFundingRatePct(const json::Value *value)
{
    const double x = readNumberOrZero(value);
    return (x >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(x, 4) + QLatin1Char('%');
}

std::optional<QString> collectionStatus(const json::Object &reply)
{
    const json::Object health = readMap(reply.if_contains("collection_health"));
    return json::textOf(health.if_contains("status"));
}

bool needsPriceOiFollowUp(const json::Object &reply)
{
    const std::optional<QString> status = collectionStatus(reply);
    return status && *status != QLatin1String("CURRENT");
}

bool showsStaleNotice(const json::Object &reply)
{
    return collectionStatus(reply) == QStringLiteral("STALE");
}

RecoveryNotice readRecoveryNotice(const json::Object &reply, const QString &timeZone)
{
    const json::Object health = readMap(reply.if_contains("collection_health"));
    const json::Object repair = readMap(health.if_contains("historical_repair"));
    RecoveryNotice notice;
    const json::Value *show = repair.if_contains("show_notice");
    if (show && show->is_bool()) {
        notice.shown = show->get_bool();
        notice.lineByLine = true;
    } else {
        const QString status = json::textOf(repair.if_contains("status")).value_or(QString());
        notice.shown = status == QLatin1String("CATCHING_UP") || status == QLatin1String("INCOMPLETE");
    }
    notice.unexamined = json::parseIntLoose(repair.if_contains("unexamined_candles"));
    notice.pendingGaps = json::parseIntLoose(repair.if_contains("pending_gap_candles"));
    notice.expiredGaps = json::parseIntLoose(repair.if_contains("expired_gap_candles"));
    notice.windowExpiredGaps = json::parseIntLoose(repair.if_contains("window_expired_gap_candles"));
    notice.firstGapTime = widget_kit::shortDateTimeText(json::textOf(repair.if_contains("window_first_gap_time")).value_or(QString()), timeZone);
    notice.lastGapTime = widget_kit::shortDateTimeText(json::textOf(repair.if_contains("window_last_gap_time")).value_or(QString()), timeZone);
    return notice;
}

int priceOiBodyHeight(int configuredHeight, bool compact)
{
    const int h = std::max(configuredHeight, 0) - kPriceOiHeaderAllowance;
    if (compact && h >= kPriceOiCompactFillFrom)
        return h;
    return std::max(h, compact ? kPriceOiCompactMinimum : kPriceOiWideMinimum);
}

PriceOiAnalysisRecord readPriceOiAnalysis(json::Object reply)
{
    PriceOiAnalysisRecord read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    read.timeframe = json::textOf(reply.if_contains("timeframe"));
    read.lastUpdated = json::textOf(reply.if_contains("last_updated"));
    read.hasMoreHistory = isJsonTrue(reply.if_contains("has_more_history"));
    read.rows = readMapList(reply.if_contains("data"));
    reply.erase("data");
    read.sections = std::move(reply);
    return read;
}

PriceOiAnalysisRecord mergeOlderRows(const PriceOiAnalysisRecord &analysis, const QList<json::Object> &page)
{
    PriceOiAnalysisRecord merged = analysis;
    merged.rows = page + analysis.rows;
    return merged;
}

} // namespace analytics
