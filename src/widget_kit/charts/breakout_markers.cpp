/*
 * Reads replay points and trades from JSON into plain structs, picks a marker for a breakout
 * status, and paints markers and legend glyphs. Reading is tolerant: a missing or mistyped field
 * leaves its own member empty and the rest of the record is kept. Timestamps go through one strict
 * parser that yields UTC milliseconds. Rising and falling colours are taken from the user's
 * current colour scheme at the time of the call, and the legend's marker glyph shares its painting
 * routine with the markers.
 */
#include "widget_kit/charts/breakout_markers.h"

#include "core/json_coercion.h"
#include "widget_kit/charts/breakout_replay_types.h"

#include "settings/color_preferences.h"

#include <QDate>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace widget_kit {

namespace {

const QColor kConventionGreen(0x22, 0xC5, 0x5E);
const QColor kConventionRed(0xEF, 0x44, 0x44);
const QColor kWatchRing(0xFF, 0xC1, 0x07);
const QColor kConfirmedRing(0x18, 0xFF, 0xFF);
const QColor kFailedFill(0xFF, 0x98, 0x00);
const QColor kFailedRingGreen(0x4C, 0xAF, 0x50);

// Missing and null both become empty text. Values of other types are kept as their JSON text, so
// an odd value still counts when keys are compared.
QString textOfValue(const json::Value *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return json::toQString(value->get_string());
    return json::encodeText(*value);
}

} // namespace

QColor conventionUpColor()
{
    return settings::currentMarketColorScheme().upColor(kConventionGreen, kConventionRed);
}

QColor conventionDownColor()
{
    return settings::currentMarketColorScheme().downColor(kConventionGreen, kConventionRed);
}

// The number after the fill is a radius for circles but a side for squares. With the ring on both
// sides, WATCH is 2 × (4 + 2) = 12 px across, BREAKOUT 7 + 2 × 1.5 = 10, and CONFIRMED and FAILED
// 13 each.
std::optional<PointMarker> breakoutLevelLineStyle(const QString &status, const QColor &directionColor,
                                                  const BreakoutMarkerColors &colors)
{
    using Shape = PointMarker::Shape;
    const QString s = status.toUpper();
    if (s == QLatin1String("WATCH"))
        return PointMarker{Shape::Circle, colors.surface, 4, kWatchRing, 2};
    if (s == QLatin1String("BREAKOUT"))
        return PointMarker{Shape::Square, directionColor, 7, colors.surface, 1.5};
    if (s == QLatin1String("CONFIRMED"))
        return PointMarker{Shape::Square, directionColor, 9, kConfirmedRing, 2};
    // The direction colour is not used here: the fill is fixed, and only the ring follows the
    // user's colour scheme.
    if (s == QLatin1String("FAILED"))
        return PointMarker{Shape::Circle, kFailedFill, 4.5,
                           settings::currentMarketColorScheme().downColor(kFailedRingGreen, colors.error), 2};
    return std::nullopt;
}

// Points whose three fields read the same get the same key. The separators keep the fields apart
// even when some are empty: BREAKOUT and LONG without an early warning give "BREAKOUT|LONG|".
QString replayEventKey(const json::Value &point)
{
    return textOfValue(json::find(point, QStringLiteral("breakout_status"))) + QLatin1Char('|')
        + textOfValue(json::find(point, QStringLiteral("breakout_direction"))) + QLatin1Char('|')
        + textOfValue(json::find(point, QStringLiteral("early_warning_direction")));
}

std::optional<qint64> parseChartTimestamp(const json::Value *value)
{
    // Numbers are not taken as epoch times; only text is parsed.
    if (!value || !value->is_string())
        return std::nullopt;
    return parseChartTimestamp(json::toQString(value->get_string()));
}

namespace {

// Drops NaN and infinities as well as missing values, so chart arithmetic that uses a present
// value starts from a finite one.
std::optional<double> finiteNumber(const json::Object &o, std::string_view key)
{
    const std::optional<double> v = json::number(o.if_contains(key));
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString stringOf(const json::Value *v) { return v && v->is_string() ? json::toQString(v->get_string()) : QString(); }

// True for a field that is missing, null or a string, the cases in which its text form loses
// nothing about its type.
bool plainValue(const json::Value *v) { return !v || v->is_null() || v->is_string(); }

} // namespace

ReplayChartPoint readReplayChartPoint(const json::Value &point)
{
    const json::Object *o = point.if_object();
    return o ? readReplayChartPoint(*o) : ReplayChartPoint();
}

ReplayChartPoint readReplayChartPoint(const json::Object &point)
{
    ReplayChartPoint read;
    const json::Object *o = &point;
    read.price = finiteNumber(*o, "price");
    read.support = finiteNumber(*o, "support_level");
    read.resistance = finiteNumber(*o, "resistance_level");
    read.confidence = finiteNumber(*o, "confidence_score");
    read.timeMs = parseChartTimestamp(o->if_contains("timestamp"));
    const json::Value *status = o->if_contains("breakout_status");
    const json::Value *direction = o->if_contains("breakout_direction");
    const json::Value *early = o->if_contains("early_warning_direction");
    // The key texts keep the fields as they came, whatever their type. The plain ones below are
    // empty for anything but a string, and of these only the direction and the early warning are
    // upper-cased.
    read.statusKey = textOfValue(status);
    read.directionKey = textOfValue(direction);
    read.earlyKey = textOfValue(early);
    read.status = stringOf(status);
    read.direction = stringOf(direction).toUpper();
    read.early = stringOf(early).toUpper();
    // A status or an early warning that is not null makes the point an event, even as an empty
    // string; a direction alone does not.
    read.event = (early && !early->is_null()) || (status && !status->is_null());
    read.plainEvent = plainValue(status) && plainValue(direction) && plainValue(early);
    return read;
}

// Elements that are not objects become default points and are not skipped, so indexes still match
// the source array.
ReplayChartPoints readReplayChartPoints(const json::Array &points)
{
    ReplayChartPoints read;
    read.reserve(points.size());
    for (const json::Value &p : points)
        read.push_back(readReplayChartPoint(p));
    return read;
}

ReplayChartTrade readReplayChartTrade(const json::Value &trade)
{
    const json::Object *o = trade.if_object();
    return o ? readReplayChartTrade(*o) : ReplayChartTrade();
}

ReplayChartTrade readReplayChartTrade(const json::Object &trade)
{
    ReplayChartTrade read;
    const json::Object *o = &trade;
    read.entryMs = parseChartTimestamp(o->if_contains("entry_time"));
    read.entryPrice = finiteNumber(*o, "entry_price");
    const json::Value *direction = o->if_contains("direction");
    // Compared without upper-casing, unlike a point's direction: "long" or a missing direction
    // gives false.
    read.isLong = direction && direction->is_string() && std::string_view(direction->get_string()) == "LONG";
    return read;
}

std::optional<qint64> parseChartTimestamp(const QString &text)
{
    // The pattern covers the whole text, so trailing characters make it fail. Ignoring case also
    // admits a lower-case "t" or "z".
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(?:(Z)|([+-])(\d{2}):?(\d{2}))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    // Padding before the cut scales short fractions and truncates long ones: ".5" becomes "500"
    // and so 500 ms, ".123456" gives 123, and no fraction gives 0.
    const int ms = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QTime time(hour, minute, second, ms);
    // The pattern checks digits only; impossible values such as February 30 or hour 24 are
    // rejected here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 offsetMinutes = 0;
    // The sign group is empty both for "Z" and for no zone at all, so both are read as UTC.
    if (!m.captured(9).isEmpty()) {
        const int oh = m.captured(10).toInt(), om = m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // Local time minus offset is UTC: 12:00+02:00 has an offset of 120 minutes and becomes 10:00.
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetMinutes * 60000;
}

// The ring lies outside the fill and is painted first. The painter's state is saved and restored,
// so the caller's pen, brush and hints survive.
void paintPointMarker(QPainter &painter, const PointMarker &marker, const QPointF &at)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool circle = marker.shape == PointMarker::Shape::Circle;
    if (marker.hasRing()) {
        if (circle) {
            // The ring as the band between two circles: the same pixels as a stroked circle,
            // without the stroker's curve offsetting.
            const double middle = marker.size + marker.ringWidth / 2, half = std::abs(marker.ringWidth) / 2;
            // For a radius of 4 and a ring of 2 the band runs from 4 to 6, starting where the fill
            // ends. The odd-even rule keeps the hole unpainted, so a translucent fill does not
            // show ring colour beneath it.
            const double inner = std::max(0.0, middle - half), outer = middle + half;
            QPainterPath band;
            band.setFillRule(Qt::OddEvenFill);
            band.addEllipse(at, outer, outer);
            if (inner > 0)
                band.addEllipse(at, inner, inner);
            painter.fillPath(band, marker.ringColor);
        } else {
            // The outline a pen of the ring's width (bevel-joined) strokes around a square of
            // side size + ringWidth: a square with cut corners outside, the fill's square inside.
            const double middle = (marker.size + marker.ringWidth) / 2, half = std::abs(marker.ringWidth) / 2;
            // These are distances from the centre: a side of 7 with a ring of 1.5 gives 3.5 and 5.
            // The corners are cut at the middle distance, 4.25.
            const double inner = middle - half, outer = middle + half;
            const double x = at.x(), y = at.y();
            QPolygonF outline;
            outline << QPointF(x - middle, y - outer) << QPointF(x + middle, y - outer) << QPointF(x + outer, y - middle)
                    << QPointF(x + outer, y + middle) << QPointF(x + middle, y + outer) << QPointF(x - middle, y + outer)
                    << QPointF(x - outer, y + middle) << QPointF(x - outer, y - middle);
            QPainterPath band;
            band.setFillRule(Qt::OddEvenFill);
            band.addPolygon(outline);
            band.closeSubpath();
            if (inner > 0)
                band.addRect(QRectF(x - inner, y - inner, 2 * inner, 2 * inner));
            painter.fillPath(band, marker.ringColor);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(marker.fill);
    if (circle)
        painter.drawEllipse(at, marker.size, marker.size);
    else
        painter.drawRect(QRectF(at.x() - marker.size / 2, at.y() - marker.size / 2, marker.size, marker.size));
    painter.restore();
}

void LegendMarkerPainter::paint(QPainter &painter, const QSizeF &size) const
{
    paintPointMarker(painter, marker, QPointF(size.width() / 2, size.height() / 2));
}

void LegendDotPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(size.width() / 2, size.height() / 2), radius, radius);
    painter.restore();
}

// The tip is 6 above the centre and the base 4 below, 10 wide. The colour is looked up on each
// paint, so a repaint picks up a changed scheme.
void TradeEntryLegendPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    QPainterPath path;
    path.moveTo(c.x(), c.y() - 6);
    path.lineTo(c.x() - 5, c.y() + 4);
    path.lineTo(c.x() + 5, c.y() + 4);
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, conventionUpColor());
    painter.restore();
}

} // namespace widget_kit
