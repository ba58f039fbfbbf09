/*
 * Paints a fixed sample sheet of the breakout chart painters, from top to bottom: status markers,
 * legend glyphs, a replay chart and four sparklines. The replay data is computed from the point
 * index, so the picture changes only with the theme, the colour settings and the widget's width.
 * It is built as JSON objects and passed through the widget kit's readers before it reaches the
 * painter. One paint pass does everything, moving a running y down by each row's height plus a
 * gap, so a new row must advance y as well.
 */
#include "analytics/breakout_levels/breakout_charts_gallery_page.h"

#include "settings/color_preferences.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/charts/breakout_replay_painter.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace analytics {

using widget_kit::BreakoutMarkerColors;
using widget_kit::BreakoutReplayPainter;
using widget_kit::breakoutLevelLineStyle;
using widget_kit::conventionDownColor;
using widget_kit::conventionUpColor;
using widget_kit::LegendDotPainter;
using widget_kit::LegendMarkerPainter;
using widget_kit::TradeEntryLegendPainter;

namespace {

constexpr qint64 kGalleryStart = 1740816000000;  // 2025-03-01 08:00 UTC
constexpr qint64 kGalleryStep = 5 * 60000;
// Eight status runs of six points each; at five-minute steps the last point falls at 11:55 UTC.
constexpr int kGalleryPoints = 48;
constexpr int kGlyphBox = 28;

QString galleryTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

BreakoutMarkerColors markerColors(const ui::ColorScheme &c)
{
    return {c.surface, c.error};
}

BreakoutReplayPainter galleryReplay(const ui::ColorScheme &c)
{
    // One entry per run of six points: i = 20 gives 20 / 6 = 3, BREAKOUT, and i = 36 starts
    // FAILED.
    static const char *kStatus[] = {"", "WATCH", "WATCH", "BREAKOUT", "CONFIRMED", "CONFIRMED", "FAILED", ""};
    BreakoutReplayPainter r;
    r.labelFontSize = ui::textStyle(ui::TextRole::Caption).px;
    for (int i = 0; i < kGalleryPoints; ++i) {
        json::Object p;
        p["price"] = 100 + 6 * std::sin(i / 6.0) + i * 0.2;
        // Integer division makes the levels step instead of slope: support goes 95, 96, 97 at i =
        // 16 and 32, and resistance drops from 110 to 109 at i = 24.
        p["support_level"] = 95 + (i / 16);
        p["resistance_level"] = 110 - (i / 24);
        p["confidence_score"] = 20 + (i * 3) % 80;
        const char *status = kStatus[(i / 6) % 8];
        // The key is left out for an empty entry, so those points carry no status at all.
        if (*status)
            p["breakout_status"] = status;
        // Only points 3 to 5 get the early warning, inside the first run, which has no status.
        if (i / 6 == 0 && i >= 3)
            p["early_warning_direction"] = "SHORT";
        p["breakout_direction"] = i < 24 ? "LONG" : "SHORT";
        p["timestamp"] = json::str(galleryTime(kGalleryStart + i * kGalleryStep));
        r.points.push_back(widget_kit::readReplayChartPoint(json::Value(std::move(p))));
        // The cast keeps the division fractional; the points spread evenly from 0 at the first to
        // 1 at the last.
        r.xFractions.push_back(double(i) / (kGalleryPoints - 1));
    }
    // Takes a point index, so an entry shares its timestamp with a point: index 18 is 90 minutes
    // in, 09:30 UTC.
    const auto addTrade = [&](int at, double price, const char *direction) {
        json::Object t;
        t["entry_time"] = json::str(galleryTime(kGalleryStart + at * kGalleryStep));
        t["entry_price"] = price;
        t["direction"] = direction;
        r.trades.push_back(widget_kit::readReplayChartTrade(json::Value(std::move(t))));
    };
    addTrade(18, 104, "LONG");
    addTrade(30, 108, "SHORT");
    // The first point of the FAILED run.
    r.selectedIndex = 36;
    r.colorScheme = markerColors(c);
    r.gridColor = c.outline;
    r.labelColor = c.onSurfaceVariant;
    return r;
}

} // namespace

BreakoutChartsGalleryPage::BreakoutChartsGalleryPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("breakout-charts-gallery"));
    setAutoFillBackground(false);
    // The replay chart takes its width from the widget less the padding, so the minimum also keeps
    // that width positive.
    setMinimumSize(640, 600);
}

void BreakoutChartsGalleryPage::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.fillRect(rect(), c.surface);
    p.setRenderHint(QPainter::Antialiasing);
    const double pad = ui::kSpacingL;
    double y = pad;

    // The markers of every status in both directions, then an early warning's dot.
    const QStringList statuses{QStringLiteral("WATCH"), QStringLiteral("BREAKOUT"), QStringLiteral("CONFIRMED"),
                               QStringLiteral("FAILED")};
    p.setFont(ui::font(ui::TextRole::Caption));
    double x = pad;
    for (const QColor &direction : {conventionUpColor(), conventionDownColor()}) {
        for (const QString &status : statuses) {
            p.save();
            p.translate(x, y);
            // The style is dereferenced unchecked, so each status listed above must be one that
            // breakoutLevelLineStyle has a style for.
            LegendMarkerPainter{*breakoutLevelLineStyle(status, direction, markerColors(c))}.paint(
                p, QSizeF(kGlyphBox, kGlyphBox));
            p.restore();
            x += kGlyphBox + ui::kSpacingXs;
        }
        x += ui::kSpacingL;
    }
    p.save();
    p.translate(x, y);
    LegendDotPainter{conventionDownColor(), 3}.paint(p, QSizeF(kGlyphBox, kGlyphBox));
    p.restore();
    y += kGlyphBox + ui::kSpacingS;

    // The legend glyphs.
    x = pad;
    p.save();
    p.translate(x, y);
    LegendMarkerPainter{*breakoutLevelLineStyle(statuses[2], conventionUpColor(), markerColors(c))}.paint(
        p, QSizeF(kGlyphBox, kGlyphBox));
    // Translations add up within this one save and restore, so each glyph is offset from the
    // previous one, not from the left edge.
    p.translate(kGlyphBox + ui::kSpacingS, 0);
    LegendDotPainter{settings::chartRoleColor(settings::ChartColor::ConfidenceLine, QColor(0xA7, 0x8B, 0xFA)), 4}.paint(
        p, QSizeF(kGlyphBox, kGlyphBox));
    p.translate(kGlyphBox + ui::kSpacingS, 0);
    TradeEntryLegendPainter{}.paint(p, QSizeF(kGlyphBox, kGlyphBox));
    p.restore();
    y += kGlyphBox + ui::kSpacingM;

    // The replay chart.
    const QSizeF replaySize(width() - 2 * pad, 260);
    p.save();
    p.translate(pad, y);
    galleryReplay(c).paint(p, replaySize);
    p.restore();
    y += replaySize.height() + ui::kSpacingL;

    // Sparklines: rising, falling, crossing, hovered.
    const QColor up = settings::currentMarketColorScheme().upColor(QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0x52, 0x52));
    const QColor down = settings::currentMarketColorScheme().downColor(QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0x52, 0x52));
    for (int k = 0; k < 4; ++k) {
        widget_kit::TrendSparklinePainter s;
        // The first two stay on one side of zero, 10 to 80.5 and its mirror image. The other two
        // are sine waves crossing it, with divisors 6 and 7 for k = 2 and 3.
        for (int i = 0; i < 48; ++i)
            s.values.push_back(k == 0 ? 10 + i * 1.5 : k == 1 ? -10 - i * 1.5 : 80 * std::sin(i / (4.0 + k)));
        s.positiveColor = up;
        s.negativeColor = down;
        s.midlineColor = c.outline;
        s.cursorColor = c.primary;
        if (k == 3)
            s.selectedIndex = 30;
        p.save();
        p.translate(pad + k * (120 + ui::kSpacingL), y);
        s.paint(p, QSizeF(120, 28));
        p.restore();
    }
}

} // namespace analytics
