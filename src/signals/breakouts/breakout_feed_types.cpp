/*
 * Turns the loosely typed JSON of the breakout reply into typed records and supplies the pure
 * rules the feed draws from: filter fall-backs, labels, colours and number texts.
 * readBreakoutFeedReply reads the choice lists through breakoutChoices and each row through
 * readBreakoutEpisode, so a missing key becomes a built-in list, an absent optional or an empty
 * text. breakoutShownFilters then reconciles the stored filters with those lists and with the
 * symbols gathered by breakoutSymbolList. The functions keep no state, but the colours are read
 * from the settings on each call, so a caller that stores one holds the colour of that moment.
 */
#include "signals/breakouts/breakout_feed_types.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"

#include <algorithm>
#include <cmath>

namespace sig {

namespace breakout_types_parts {

// An array is taken as it is, even an empty one; the fallback serves only a missing key or a value
// that is no array. Callers must therefore cope with an empty list.
QStringList textsOr(const json::Value *value, QStringList fallback)
{
    if (!value || !value->is_array())
        return fallback;
    QStringList texts;
    for (const json::Value &item : value->as_array())
        texts.append(json::compactText(item));
    return texts;
}

// Keeps "not sent" apart from a real 0: the card leaves out a metric whose optional is empty but
// shows one that is 0.
std::optional<double> presentDouble(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    return json::parseDoubleLoose(value);
}

// QColor::fromRgb ignores the alpha bits, so 0x03A9F4 gives an opaque colour although its top byte
// is 0.
QColor rgb(unsigned value) { return QColor::fromRgb(QRgb(value)); }

} // namespace breakout_types_parts

using namespace breakout_types_parts;

BreakoutChoices breakoutChoices(const json::Object *reply)
{
    BreakoutChoices choices;
    // A null reply is valid input and yields the built-in lists, which is how the filter bar gets
    // its choices before the first reply.
    const json::Value *windows = reply ? reply->if_contains("window_choices") : nullptr;
    if (windows && windows->is_array()) {
        for (const json::Value &item : windows->as_array())
            choices.windows.append(int(json::parseIntLoose(&item)));
    } else {
        choices.windows = {6, 24, 72};
    }
    choices.timeframes = textsOr(reply ? reply->if_contains("min_timeframe_choices") : nullptr,
                                 {QStringLiteral("5m"), QStringLiteral("15m"), QStringLiteral("30m"), QStringLiteral("1h"),
                                  QStringLiteral("2h"), QStringLiteral("4h"), QStringLiteral("6h"), QStringLiteral("8h"),
                                  QStringLiteral("12h"), QStringLiteral("1d")});
    choices.directions = textsOr(reply ? reply->if_contains("direction_choices") : nullptr,
                                 {kAllFilter, QStringLiteral("LONG"), QStringLiteral("SHORT")});
    choices.statuses = textsOr(reply ? reply->if_contains("lifecycle_status_choices") : nullptr,
                               {kAllFilter, QStringLiteral("FRESH"), QStringLiteral("HOLDING"), QStringLiteral("RETESTING"),
                                QStringLiteral("EXTENDED"), QStringLiteral("FAILED"), QStringLiteral("REVERSED"),
                                QStringLiteral("EXPIRED"), QStringLiteral("PENDING")});
    return choices;
}

BreakoutShownFilters breakoutShownFilters(const BreakoutFilters &filters, const BreakoutChoices &choices,
                                          const QStringList &symbolList)
{
    BreakoutShownFilters shown;
    // The whole "ALL or listed" test is the condition of the ?:, as || binds tighter. "ALL" passes
    // even though the symbol list need not contain it.
    shown.symbol = filters.symbol == kAllFilter || symbolList.contains(filters.symbol) ? filters.symbol : kAllFilter;
    // An empty list shows the stored value (there is no first entry to fall back to).
    auto firstOr = [](const QStringList &list, const QString &value) {
        // With the list {5m, 15m} a stored "15m" stays and a stored "3m" shows "5m".
        return list.contains(value) || list.isEmpty() ? value : list.first();
    };
    shown.timeframe = firstOr(choices.timeframes, filters.timeframe);
    shown.direction = firstOr(choices.directions, filters.direction);
    // The status differs from the time frame and direction: its fall-back is "ALL" whatever the
    // list holds, even when the list is empty or starts with another code.
    shown.status = choices.statuses.contains(filters.status) ? filters.status : kAllFilter;
    // With {6, 24, 72} a stored 48 shows 6. An empty list leaves the window unset, and the widget
    // then selects no segment.
    if (choices.windows.contains(filters.windowHours))
        shown.window = filters.windowHours;
    else if (!choices.windows.isEmpty())
        shown.window = choices.windows.first();
    return shown;
}

BreakoutEpisode readBreakoutEpisode(const json::Object &episode)
{
    BreakoutEpisode read;
    read.symbol = json::memberText(episode, "symbol");
    read.timeframe = json::memberText(episode, "timeframe");
    const json::Value *direction = episode.if_contains("direction");
    // Null counts as missing, so the text stays empty. The card then drops its direction chip,
    // while its colour is the falling one, because isLongBreakout is false for an empty text.
    if (direction && !direction->is_null())
        read.direction = json::compactText(direction);
    read.status = episodeStatus(episode);
    const json::Value *detected = episode.if_contains("detected_at");
    if (detected && !detected->is_null())
        read.detectedAt = json::compactText(detected);
    read.price = SignalValue(episode.if_contains("price"));
    read.breakoutLevel = SignalValue(episode.if_contains("breakout_level"));
    read.currentPrice = SignalValue(episode.if_contains("current_price"));
    read.levelDistancePct = presentDouble(episode.if_contains("level_distance_pct"));
    const json::Value *age = episode.if_contains("age_minutes");
    // Tested here because parseIntLoose returns a plain number and could not report that the age
    // is absent.
    if (age && !age->is_null())
        read.ageMinutes = json::parseIntLoose(age);
    read.mfePct = presentDouble(episode.if_contains("mfe_pct"));
    read.maePct = presentDouble(episode.if_contains("mae_pct"));
    read.eventCount = json::parseIntLoose(episode.if_contains("event_count"));
    read.volumeExpansionRatio = presentDouble(episode.if_contains("volume_expansion_ratio"));
    read.atrExpansionRatio = presentDouble(episode.if_contains("atr_expansion_ratio"));
    read.confidence = presentDouble(episode.if_contains("confidence"));
    const json::Value *aligned = episode.if_contains("alignment_timeframes");
    if (aligned && aligned->is_array())
        read.alignmentTimeframes = textsOr(aligned, {});
    return read;
}

BreakoutFeedReply readBreakoutFeedReply(const json::Object &reply)
{
    BreakoutFeedReply read;
    read.choices = breakoutChoices(&reply);
    read.availableSymbols = json::textList(reply.if_contains("available_symbols"));
    const std::vector<const json::Object *> rows = json::rowList(reply.if_contains("data"));
    read.episodes.reserve(rows.size());
    for (const json::Object *row : rows)
        read.episodes.push_back(readBreakoutEpisode(*row));
    // Both counts are the reply's own numbers and are not counted from the rows, so they need not
    // add up to episodes.size().
    read.longCount = json::parseIntLoose(reply.if_contains("long"));
    read.shortCount = json::parseIntLoose(reply.if_contains("short"));
    if (const json::Value *value = reply.if_contains("last_updated"))
        read.lastUpdated = json::compactText(value);
    return read;
}

QStringList breakoutSymbolList(const QStringList &pageSymbols, const QStringList &stateSymbols,
                               const std::vector<BreakoutEpisode> &episodes)
{
    QStringList list = pageSymbols + stateSymbols;
    for (const BreakoutEpisode &episode : episodes)
        list.append(episode.symbol);
    // An empty QString compares equal to a null one, so this drops both kinds of blank.
    list.removeAll(QString());
    // std::unique removes only neighbouring duplicates, so the sort must come first: {ETH, BTC,
    // ETH} becomes {BTC, ETH, ETH} and then {BTC, ETH}.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

QString breakoutLifecycleLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("FRESH"))
        return l.bfLifecycleFresh();
    if (code == QLatin1String("HOLDING"))
        return l.bfLifecycleHolding();
    if (code == QLatin1String("RETESTING"))
        return l.bfLifecycleRetesting();
    if (code == QLatin1String("EXTENDED"))
        return l.bfLifecycleExtended();
    if (code == QLatin1String("FAILED"))
        return l.bfLifecycleFailed();
    if (code == QLatin1String("REVERSED"))
        return l.bfLifecycleReversed();
    if (code == QLatin1String("EXPIRED"))
        return l.bfLifecycleExpired();
    if (code == QLatin1String("PENDING"))
        return l.bfLifecyclePending();
    // "ALL" has no branch of its own and ends here together with unknown codes.
    return l.bfAllStates();
}

QColor breakoutLifecycleColor(const QString &code)
{
    using settings::ChartColor;
    // HOLDING and EXTENDED take the scheme's up colour and FAILED its down colour, so these three
    // follow the market colour preference; the other codes use chart roles.
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    if (code == QLatin1String("FRESH"))
        return settings::chartRoleColor(ChartColor::Info, rgb(0x03A9F4));
    if (code == QLatin1String("HOLDING"))
        return scheme.upColor(rgb(0x4CAF50), rgb(0xF44336));
    if (code == QLatin1String("RETESTING"))
        return settings::chartRoleColor(ChartColor::Caution, rgb(0xFF8F00));
    if (code == QLatin1String("EXTENDED"))
        return scheme.upColor(rgb(0x009688), rgb(0xE57373));
    if (code == QLatin1String("FAILED"))
        return scheme.downColor(rgb(0x4CAF50), rgb(0xFF5252));
    if (code == QLatin1String("REVERSED"))
        return settings::chartRoleColor(ChartColor::Warning, rgb(0xFF5722));
    if (code == QLatin1String("EXPIRED"))
        return settings::chartRoleColor(ChartColor::Neutral, rgb(0x9E9E9E));
    // PENDING and codes without a branch share the Neutral role with EXPIRED but pass a different
    // second colour.
    return settings::chartRoleColor(ChartColor::Neutral, rgb(0x607D8B));
}

bool isLongBreakout(const QString &direction) { return direction == QLatin1String("LONG"); }

QColor breakoutRisingColor() { return settings::currentMarketColorScheme().upColor(rgb(0x4CAF50), rgb(0xFF5252)); }
QColor breakoutFallingColor() { return settings::currentMarketColorScheme().downColor(rgb(0x4CAF50), rgb(0xFF5252)); }

QColor breakoutDirectionColor(const QString &direction)
{
    return isLongBreakout(direction) ? breakoutRisingColor() : breakoutFallingColor();
}

QString episodeStatus(const json::Object &episode)
{
    const json::Value *value = episode.if_contains("lifecycle_status");
    if (!value || value->is_null())
        return QStringLiteral("PENDING");
    // The label and colour lookups compare exact upper-case codes, so "fresh" has to become
    // "FRESH" here to match.
    return json::compactText(value).toUpper();
}

// Shows at most two units and cuts off the rest: 59 gives "59m", 120 "2h", 135 "2h 15m", 1470 "1d"
// (30 minutes dropped) and 1500 "1d 1h". A negative age falls into the first branch, so -5 reads
// "-5m".
QString formatEpisodeAge(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes < 1440) {
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        return rest == 0 ? QString::number(hours) + QLatin1Char('h')
                         : QStringLiteral("%1h %2m").arg(hours).arg(rest);
    }
    const qint64 days = minutes / 1440;
    const qint64 hours = (minutes % 1440) / 60;
    return hours == 0 ? QString::number(days) + QLatin1Char('d') : QStringLiteral("%1d %2h").arg(days).arg(hours);
}

QString formatBreakoutNumber(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
}

QString formatBreakoutNumber(const json::Value *value, int decimals) { return formatBreakoutNumber(presentDouble(value), decimals); }

QString formatEpisodePercent(const json::Value *value) { return formatEpisodePercent(presentDouble(value)); }

QString formatEpisodePercent(std::optional<double> value)
{
    const double x = value.value_or(0.0);
    // Only the plus sign is added by hand, as QString::number writes the minus itself: 1.5 gives
    // "+1.50%", -2 gives "-2.00%" and 0 gives "0.00%".
    return (x > 0 ? QStringLiteral("+") : QString()) + QString::number(x, 'f', 2) + QLatin1Char('%');
}

QString breakoutDirectionLabel(const l10n::AppLocalizations &l, const QString &direction)
{
    // "ALL" is a filter value and not a direction, so it is answered before formatDirection is
    // asked.
    return direction == kAllFilter ? l.bfAll() : formatDirection(l, SignalValue(direction), direction);
}

QString breakoutFilterSummary(const l10n::AppLocalizations &l, const BreakoutFilters &filters)
{
    // Works on the stored filters, not on the result of breakoutShownFilters. The default filters
    // read "All · 15m · All · All states · 24h" in English.
    const QString symbol = filters.symbol == kAllFilter ? l.bfAll() : filters.symbol;
    return QStringList{symbol, filters.timeframe, breakoutDirectionLabel(l, filters.direction),
                       breakoutLifecycleLabel(l, filters.status), QString::number(filters.windowHours) + QLatin1Char('h')}
        .join(QStringLiteral(" · "));
}

} // namespace sig
