#pragma once
// What the Market Brief reads from its replies: the coin-status rows and a coin's candles, each
// read once into plain records (the one place the Market Brief reads JSON). The rules over them
// are in market_brief_rules.h.
#include "chart/indicators/tested_zones.h"
#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace analytics {

struct BriefSideCounts {
    int longs = 0;
    int shorts = 0;
    friend bool operator==(const BriefSideCounts &, const BriefSideCounts &) = default;
};

// One coin-status row, read once: its symbol as text ("" when missing), each source's "LONG" or
// "SHORT" in the order of widget_kit::briefSourceKeys() (nothing for any other value) and their counts.
struct BriefRow {
    QString symbol;
    QList<std::optional<QString>> sides;
    BriefSideCounts counts;
};
BriefRow readBriefRow(const json::Object &row);
// The object entries of a list of rows, in order; nothing for a value that is not a list.
std::vector<BriefRow> readBriefRows(const json::Value &rows);

// The symbol of a row as text ("" when missing).
QString briefRowSymbol(const json::Object &row);

// What "Your coin" reads from 300 candles.
struct BriefLevels {
    double lastClose = 0;
    std::optional<indicators::TestedZone> resistance;
    std::optional<indicators::TestedZone> support;
    std::optional<double> swingHigh;  // only above lastClose
    std::optional<double> swingLow;   // only below lastClose
    friend bool operator==(const BriefLevels &, const BriefLevels &) = default;
};

// Nothing for a reply of another symbol or without a usable candle; throws std::runtime_error when
// `data` is there and is not a list.
std::optional<BriefLevels> analyzeBriefCandles(const json::Object &reply, const QString &symbol);

} // namespace analytics
