#pragma once
// The pure rules of Signal Replay: where each reading lies in time, which reading a pointer
// picks, where the floating reading card goes, which reading is selected, and the texts of its
// indicator row.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QPointF>
#include <QStringList>
#include <QSizeF>

#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

// One position in 0 .. 1 per reading: by time when every timestamp parses and the last is
// after the first, else spread evenly; 0 for each of fewer than two readings.
std::vector<double> replayTimePositions(const std::vector<ScannerReplayReading> &readings);

// The index of the position nearest to x in ascending positions, by binary search; a tie goes
// to the earlier reading; 0 for fewer than two positions.
int nearestPositionIndex(const std::vector<double> &positions, double x);

// The top left of the floating card of `cardSize` for an anchor in an inner area of `inner`:
// 12 px below and right of the anchor, flipped where it would cross the 8 px margin, and
// kept inside that margin.
QPointF placeReplayPointCard(const QSizeF &inner, const QPointF &anchor, const QSizeF &cardSize);

// The box's padding on every side; the inner area is the box less twice this.
inline constexpr double kReplayChartPadding = 12;

// A pick of the chart: the reading's index and the point in the inner area.
struct ReplayPick {
    int index = 0;
    QPointF point;
};
// The pick of a pointer at `at` in a chart box of `box` (padding included); none when the box
// is too small or there are fewer than two positions.
std::optional<ReplayPick> replayPickAt(const QSizeF &box, const QPointF &at, const std::vector<double> &positions);

// The stored index when set, else the last; clamped to the readings (0 when there are none).
int replaySelectedIndex(std::optional<int> hoverIndex, int count);

// The indicator row's ten "label: value" texts in order (status, level, the five tags,
// contributing timeframes, volume and ATR ratios), labels by column in the catalogue's
// language, "—" for a missing value.
QStringList replayIndicatorTexts(const l10n::AppLocalizations &l, const ScannerReplayReading &reading);

} // namespace sig
