/*
 * Holds the arithmetic and wording of the replay without touching a widget. Readings become
 * fractions of the chart width in replayTimePositions(), and replayPickAt() brings a pointer into
 * the same fractions and lets nearestPositionIndex() find the reading. The remaining functions
 * place the floating card, settle which reading is selected and word its indicators. Callers pass
 * everything in, so equal input gives equal results.
 */
#include "signals/intelligence/scanner_replay_rules.h"

#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "widget_kit/charts/breakout_markers.h"
#include "widget_kit/column_labels.h"

#include <algorithm>
#include <cmath>

namespace sig {

std::vector<double> replayTimePositions(const std::vector<ScannerReplayReading> &readings)
{
    const size_t count = readings.size();
    std::vector<double> positions(count, 0.0);
    if (count < 2)
        return positions;
    std::vector<qint64> times;
    times.reserve(count);
    for (const ScannerReplayReading &reading : readings) {
        const QByteArray text = reading.timestamp.toUtf8();
        const json::Value asText(boost::json::string_view(text.constData(), size_t(text.size())));
        const std::optional<qint64> at = widget_kit::parseChartTimestamp(&asText);
        // One unreadable timestamp ends the loop and leaves `times` short, which sends the whole
        // series to even spacing.
        if (!at)
            break;
        times.push_back(*at);
    }
    // Times 0, 60 and 240 give positions 0, 0.25 and 1. Requiring the last to be later also keeps
    // the span from being zero.
    if (times.size() == count && times.back() > times.front()) {
        const double span = double(times.back() - times.front());
        for (size_t i = 0; i < count; ++i)
            positions[i] = std::clamp(double(times[i] - times.front()) / span, 0.0, 1.0);
        return positions;
    }
    // At least two readings remain here, so the divisor is 1 or more; five readings give 0, 0.25,
    // 0.5, 0.75 and 1.
    for (size_t i = 0; i < count; ++i)
        positions[i] = double(i) / double(count - 1);
    return positions;
}

int nearestPositionIndex(const std::vector<double> &positions, double x)
{
    if (positions.size() < 2)
        return 0;
    const auto found = std::lower_bound(positions.begin(), positions.end(), x);
    // `lo` is the first position not below x, or the last one when x lies beyond them all.
    const int lo = found == positions.end() ? int(positions.size()) - 1 : int(found - positions.begin());
    if (lo == 0)
        return 0;
    // For positions 0, 0.25 and 1 and x = 0.5, `lo` is 2; the distances 0.25 and 0.5 then choose
    // index 1.
    return std::abs(x - positions[size_t(lo) - 1]) <= std::abs(positions[size_t(lo)] - x) ? lo - 1 : lo;
}

QPointF placeReplayPointCard(const QSizeF &inner, const QPointF &anchor, const QSizeF &cardSize)
{
    constexpr double gap = 12;
    constexpr double margin = 8;
    const double w = inner.width(), h = inner.height(), cw = cardSize.width(), ch = cardSize.height();
    double x = anchor.x() + gap;
    if (x + cw > w - margin)
        x = anchor.x() - cw - gap;
    // An inner width of 400 with a 285 px card and an anchor at 200 flips x to -97, and the clamp
    // brings it to 8. The inner max keeps the upper bound from falling below the margin, which
    // std::clamp does not allow.
    x = std::clamp(x, margin, std::max(w - cw - margin, margin));
    double y = anchor.y() + gap;
    if (y + ch > h - margin)
        y = anchor.y() - ch - gap;
    y = std::clamp(y, margin, std::max(h - ch - margin, margin));
    return {x, y};
}

std::optional<ReplayPick> replayPickAt(const QSizeF &box, const QPointF &at, const std::vector<double> &positions)
{
    const double pad = kReplayChartPadding;
    if (box.width() <= 2 * pad || box.height() <= 2 * pad || positions.size() < 2)
        return std::nullopt;
    const double w = box.width() - 2 * pad, h = box.height() - 2 * pad;
    // A pointer over the padding counts as one at the nearest edge. In a box 424 wide, x = 112
    // becomes 100 of 400, so the search gets 0.25.
    const QPointF point(std::clamp(at.x() - pad, 0.0, w), std::clamp(at.y() - pad, 0.0, h));
    return ReplayPick{nearestPositionIndex(positions, point.x() / w), point};
}

int replaySelectedIndex(std::optional<int> hoverIndex, int count)
{
    if (count <= 0)
        return 0;
    // A stored index can outlast a longer reply: index 9 with five readings selects 4.
    return std::clamp(hoverIndex.value_or(count - 1), 0, count - 1);
}

QStringList replayIndicatorTexts(const l10n::AppLocalizations &l, const ScannerReplayReading &reading)
{
    const QString dash = QStringLiteral("\u2014");
    const auto asGiven = [&](const QString &text) { return text.isEmpty() ? dash : text; };
    const auto labelled = [&](const char *key, const QString &value) {
        return widget_kit::columnLabelForLocale(l.localeTag(), QLatin1String(key)) + QStringLiteral(": ") + value;
    };
    QStringList texts;
    const QString status = formatSignalStatus(l, reading.status);
    texts << labelled("breakout_status", status.isEmpty() ? dash : status);
    texts << labelled("breakout_level", asGiven(reading.breakoutLevel));
    // Names and tags are paired by index, so both arrays must keep the same order.
    for (size_t i = 0; i < kReplayTagMembers.size(); ++i)
        texts << labelled(kReplayTagMembers[i], formatIndicatorTag(l, reading.tags[i], dash));
    texts << labelled("contributing_timeframes", asGiven(reading.contributingTimeframes));
    texts << labelled("breakout_volume_ratio", asGiven(reading.volumeRatio));
    texts << labelled("breakout_atr_ratio", asGiven(reading.atrRatio));
    return texts;
}

} // namespace sig
