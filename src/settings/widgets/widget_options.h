#pragma once
// Option lists and a placeholder that the analysis widgets' filter bars and bodies share: the
// timeframe and time-window quick picks and the "No data available" text.
#include "ui/widgets/quick_pick.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QColor;
class QLabel;
class QWidget;

namespace l10n { class AppLocalizations; }

namespace settings {

// The windows a timeframe hint may name, shortest first.
inline constexpr int kTimeframeHintWindows[] = {6, 24, 168};
// A window holds a timeframe when it spans at least this many of its candles.
inline constexpr int kCandlesPerWindow = 12;

// "6h", "24h", "72h"; "2d", "7d" for 48 hours and more that are whole days.
QString windowHoursLabel(int hours);
// Whether `windowHours` spans kCandlesPerWindow candles of the timeframe (its length as
// market::timeframeDuration reads it).
bool windowHoldsTimeframe(int windowHours, const QString &timeframe);

// One option per timeframe, value and label the timeframe: enabled without a window or when the
// window holds the timeframe; otherwise disabled, the label followed by two blanks and "needs "
// with the first of 6, 24 and 168 hours that holds it (no hint when none does).
QList<ui::QuickPickOption> buildTimeframeOptions(const l10n::AppLocalizations &texts, const QStringList &timeframes,
                                                 std::optional<int> windowHours);
// One enabled option per value: the number as decimal text, labelled by windowHoursLabel.
QList<ui::QuickPickOption> buildWindowOptions(const QList<int> &hours);

// A centred "No data available" in the muted text colour; it follows the language.
QLabel *noDataPlaceholder(QWidget *parent = nullptr);

// The gap between two cards of a list: 5 px on compact layouts (a screen below 600 px), else 7.
inline constexpr int kListGapCompact = 5;
inline constexpr int kListGapWide = 7;
inline int listSeparatorGapHeight(bool compact) { return compact ? kListGapCompact : kListGapWide; }
QWidget *listSeparatorGap(bool compact);
// One legend entry: a filled 8 px circle in the colour, 4 px, the text in the small label style;
// only as wide as its content. Plain text.
inline constexpr int kLegendDotSize = 8;
QWidget *legendDotItem(const QColor &color, const QString &text);

} // namespace settings
