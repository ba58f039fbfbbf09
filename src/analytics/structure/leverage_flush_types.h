#pragma once
// The BTC leverage flush reply as the panel shows it: readLeverageFlushReply reads the decoded
// reply once. A figure is the member's number when it is a JSON number (nothing for any other
// value); the formatters of leverage_flush_api.h write "-" for nothing and for a non-finite one.
#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace analytics {

using FlushFigure = std::optional<double>;

// A long/short ratio group: now, a day ago and the 30-day median.
struct FlushRatioGroup {
    FlushFigure latest;
    FlushFigure dayAgo;
    FlushFigure median30d;
};

struct FlushOpenInterest {
    FlushFigure latest;
    FlushFigure dayAgo;
    FlushFigure median30d;
    FlushFigure high7d;
    FlushFigure dropFromHigh;
    FlushFigure flushDrop;
};

struct FlushSettlement {
    FlushFigure timeMs;
    FlushFigure rate;
};

struct FlushFunding {
    FlushFigure latest;
    bool hasCurrent = false; // `current` is an object
    FlushFigure nextFundingTimeMs;
    FlushFigure currentRate;
    QList<FlushSettlement> settlements; // every entry of a list; an entry that is not an object has no figures
};

struct LeverageFlushReply {
    QString status;       // "" when not a text
    qint64 marksMet = 0;  // a number truncated toward zero; 0 for anything else
    // Each sign is met only for a JSON true.
    bool leverageMet = false;
    bool crowdMet = false;
    bool fundingMet = false;
    FlushRatioGroup crowd;
    FlushRatioGroup topAccounts;
    FlushRatioGroup topPositions;
    FlushOpenInterest openInterest;
    FlushFunding funding;
    FlushFigure checkedAtMs;
    FlushFigure recordedUntilMs;
};

// A member's figure: its number when it is a JSON number.
FlushFigure flushFigure(const json::Value *value);

LeverageFlushReply readLeverageFlushReply(const json::Object &reply);

} // namespace analytics
