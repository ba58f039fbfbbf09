#pragma once
// The breakout replay chart's records and their readers: a replay point and a simulated trade as
// the replay painter reads them, read once from the reply's rows (the one place their JSON is
// read), and the point's event key and the lenient date-time of a member.
#include "core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace widget_kit {

// One point of a replay: its price, support and resistance when finite numbers (a numeric text
// counts), its confidence score the same way, its time from `timestamp`, and the three members of
// its event: breakout_status, breakout_direction and early_warning_direction.
struct ReplayChartPoint {
    std::optional<double> price;
    std::optional<double> support;
    std::optional<double> resistance;
    std::optional<double> confidence;
    std::optional<qint64> timeMs;
    // Each event member as its key shows it: a text as it is, another value as its JSON text, ""
    // for null or absent.
    QString statusKey;
    QString directionKey;
    QString earlyKey;
    // breakout_status when it is a text (else ""); the two directions upper-cased when texts.
    QString status;
    QString direction;
    QString early;
    // Whether early_warning_direction or breakout_status is there and not null.
    bool event = false;
    // Whether each event member is a text, null or absent (its key compared as it is).
    bool plainEvent = true;

    // "<breakout_status>|<breakout_direction>|<early_warning_direction>", missing values empty.
    QString eventKey() const { return statusKey + QLatin1Char('|') + directionKey + QLatin1Char('|') + earlyKey; }
    // Whether two points have the same event key.
    bool sameEvent(const ReplayChartPoint &other) const
    {
        if (plainEvent && other.plainEvent)
            return statusKey == other.statusKey && directionKey == other.directionKey && earlyKey == other.earlyKey;
        return eventKey() == other.eventKey();
    }
};
using ReplayChartPoints = std::vector<ReplayChartPoint>;

// A simulated trade on the replay: its entry time and price (a finite number) and whether its
// `direction` is exactly the text "LONG".
struct ReplayChartTrade {
    std::optional<qint64> entryMs;
    std::optional<double> entryPrice;
    bool isLong = false;
};
using ReplayChartTrades = std::vector<ReplayChartTrade>;

// A value that is not an object reads as a point (a trade) with nothing in it.
ReplayChartPoint readReplayChartPoint(const json::Value &point);
ReplayChartPoint readReplayChartPoint(const json::Object &point);
ReplayChartPoints readReplayChartPoints(const json::Array &points);
ReplayChartTrade readReplayChartTrade(const json::Value &trade);
ReplayChartTrade readReplayChartTrade(const json::Object &trade);

// The event key of a reply's point (ReplayChartPoint::eventKey).
QString replayEventKey(const json::Value &point);
// parseChartTimestamp of a value that is a text; none for any other value.
std::optional<qint64> parseChartTimestamp(const json::Value *value);

} // namespace widget_kit
