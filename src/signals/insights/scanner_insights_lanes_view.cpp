/*
 * Shows trend lanes grouped by timeframe, one zoomable plot per lane, with a hover card shared by
 * them. A reply becomes a lanes model, and each lane of it becomes a plot model whose custom layer
 * draws coloured segments and stamps dots or breakout markers from cached pictures. Pointer events
 * go from a lane's plot to the shared state, which holds the zoom, the history drag and the hover;
 * its hoverChanged signal comes back to place the card. A new reply can be poured into the
 * existing plots as long as its groups and timeframes are the same.
 */
#include "signals/insights/scanner_insights_lanes_view.h"

#include "core/background_pool.h"
#include "l10n/catalogue.h"
#include "plot/chart_zoom.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/price_panel_viewport.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "plot/zoom_pan_area.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "settings/widgets/widget_options.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_state.h"
#include "ui/hover_tooltip_layout.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QHBoxLayout>
#include <QThreadPool>
#include <QLabel>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace sig {

namespace scanner_insights_lanes_parts {

// The colour is taken by value, so the caller's colour keeps its own alpha.
QColor laneWithOpacity(QColor c, double opacity)
{
    c.setAlphaF(opacity);
    return c;
}

QColor laneUpColour() { return settings::resolvedUpColor(); }
QColor laneDownColour() { return settings::resolvedDownColor(); }
QColor laneNeutralColour() { return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E)); }

// A stamp's picture and, per row, its columns from the first painted pixel to past the last
// (the pixels around a dot are transparent and need no blend).
struct LaneStamp {
    QImage image;
    // One half-open range per picture row. A row with nothing painted gets (width, width), which
    // makes the blending loop run zero times.
    std::vector<std::pair<int, int>> runs;

    explicit LaneStamp(QImage picture)
        : image(std::move(picture))
    {
        // Reads the member, since the picture passed in has been moved from. The pixels are read
        // as 32-bit values, so the picture has to be in a 32-bit format in which a transparent
        // pixel is 0.
        runs.reserve(size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            int first = 0, last = image.width();
            while (first < last && line[first] == 0)
                ++first;
            while (last > first && line[last - 1] == 0)
                --last;
            runs.emplace_back(first, last);
        }
    }
};

// What one lane paints: the points, each point's look (its plain dot colour, or the marker of a
// breakout observed in its slot) and the line colour; dots and markers are stamped from one
// small picture per look.
struct LanePaint {
    // The per-point vectors run in parallel and have to be filled together. The x values must
    // ascend, because paint() finds the visible part by binary search.
    std::vector<double> xs, ys;
    std::vector<QRgb> colours;                 // per point: the segment colour
    std::vector<QRgb> dotColours;              // the looks of plain dots
    std::vector<widget_kit::PointMarker> marks; // the looks of markers, after the dots
    std::vector<unsigned char> lookAt;         // per point: its look, a dot's or dotColours.size() + a marker's

    static const LaneStamp &stamp(QRgb colour, double dpr)
    {
        // One picture per colour and pixel ratio for every lane (the UI thread paints them all).
        static std::map<std::pair<QRgb, int>, LaneStamp> stamps;
        // The ratio is keyed in hundredths, so 1.25 becomes 125 and scales that differ by less
        // than rounding share a picture instead of adding one each.
        const int key = int(std::lround(dpr * 100));
        auto it = stamps.find({colour, key});
        if (it != stamps.end())
            return it->second;
        // The lowest bit is set to make the side odd: 16 becomes 17, and the dot's centre then
        // falls in the middle of a pixel. At a ratio of 2 that centre is 17 / 2 / 2 = 4.25 logical
        // pixels, or 8.5 device pixels.
        const int side = int(std::ceil((2 * kLaneDotRadius + 2) * dpr)) | 1;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(colour));
        const double c = side / dpr / 2;
        p.drawEllipse(QPointF(c, c), kLaneDotRadius, kLaneDotRadius);
        p.end();
        // A std::map does not move its entries when it grows, so the reference returned here stays
        // valid while paint() asks for further stamps.
        return stamps.emplace(std::make_pair(colour, key), LaneStamp(std::move(image))).first->second;
    }

    // A breakout marker's picture, painted once per look and pixel ratio.
    static const LaneStamp &markerStamp(const widget_kit::PointMarker &marker, double dpr)
    {
        using Key = std::tuple<int, QRgb, double, QRgb, double, int>;
        static std::map<Key, LaneStamp> pictures;
        // The key lists the marker fields that tell two pictures apart. A new field that changes
        // how a marker is drawn has to be added here, or markers that differ in it would share the
        // first picture made.
        const Key key{int(marker.shape), marker.fill.rgba(), marker.size, marker.ringColor.rgba(), marker.ringWidth,
                      int(std::lround(dpr * 100))};
        auto it = pictures.find(key);
        if (it != pictures.end())
            return it->second;
        // Room for the marker and its ring on both sides plus one pixel of margin each. A size of
        // 5 with a ring of 1.5 needs 15 logical pixels, which at a ratio of 2 gives 30 and, made
        // odd, 31.
        const double extent = 2 * (marker.size + marker.ringWidth) + 2;
        const int side = int(std::ceil(extent * dpr)) | 1;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        widget_kit::paintPointMarker(painter, marker, QPointF(side / dpr / 2, side / dpr / 2));
        painter.end();
        return pictures.emplace(key, LaneStamp(std::move(image))).first->second;
    }

    // Source over, each channel of the target times 1 - alpha cut to a whole value: two channels
    // at a time, floor(v / 255) being (v + 1 + (v >> 8)) >> 8 for every product of two bytes. A
    // stamp painted by QPainter has no channel above its alpha, so no sum carries, and its
    // transparent pixels are all zero and leave the target as it is.
    static QRgb stampOver(QRgb d, QRgb s)
    {
        // With a source alpha of 128, 127 is kept: a target channel of 200 gives 25400, and (25400
        // + 1 + 99) >> 8 is 99. With alpha 0, 200 * 255 comes back as exactly 200; with alpha 255
        // nothing of the target remains.
        const uint keep = 255 - qAlpha(s);
        // Red and blue sit 16 bits apart and the largest product, 255 * 255 = 65025, fits in 16
        // bits, so one multiplication serves both without either spilling into the other.
        uint rb = (d & 0xff00ff) * keep;
        rb = ((rb + 0x10001 + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
        // Alpha and green are shifted down for the product and then left in the upper bytes, which
        // is where they belong in the result, so the mask replaces a shift back.
        uint ag = ((d >> 8) & 0xff00ff) * keep;
        ag = (ag + 0x10001 + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
        return s + (rb | ag);
    }

    // Blends the part of a stamp that lies inside the clip. The clip must itself lie within the
    // target's pixels, since the rows and columns are written without another check.
    static void blendStamp(uchar *bits, qsizetype stride, const LaneStamp &stampPicture, int left, int top, const QRect &clip)
    {
        const QImage &picture = stampPicture.image;
        const QRect area = QRect(left, top, picture.width(), picture.height()) & clip;
        if (area.isEmpty())
            return;
        const uchar *from = picture.constBits();
        const qsizetype fromStride = picture.bytesPerLine();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto [first, last] = stampPicture.runs[size_t(y - top)];
            // The end is exclusive, while QRect::right() is the last column inside, hence the + 1.
            // For a stamp 9 wide at left -3 with the run (1, 8), columns 0 to 4 are written from
            // picture columns 3 to 7.
            const int x0 = std::max(area.left(), left + first), x1 = std::min(area.right() + 1, left + last);
            auto *dst = reinterpret_cast<QRgb *>(bits + qsizetype(y) * stride);
            // Shifting the source by the stamp's left edge lets one index, the target column,
            // serve both rows.
            const auto *src = reinterpret_cast<const QRgb *>(from + qsizetype(y - top) * fromStride) - left;
            for (int x = x0; x < x1; ++x)
                dst[x] = stampOver(dst[x], src[x]);
        }
    }

    // Draws the visible points in two passes, lines first and stamps second, so that the dots
    // cover the joints of the segments.
    void paint(QPainter &p, const plot::CoordinateMap &map) const
    {
        const int n = int(xs.size());
        if (n == 0 || !map.isValid())
            return;
        const double minX = map.visibleMinX(), maxX = map.visibleMaxX();
        // Takes one point beyond each edge so that segments crossing the edge are drawn. With
        // points at 0 to 9 and 2.5 to 5.5 in view, the range is 2 to 6. The clamping below leaves
        // at least one point even when the whole lane is out of view.
        int first = int(std::lower_bound(xs.begin(), xs.end(), minX) - xs.begin()) - 1;
        int last = int(std::upper_bound(xs.begin(), xs.end(), maxX) - xs.begin());
        first = std::clamp(first, 0, n - 1);
        last = std::clamp(last, 0, n - 1);
        std::vector<QPointF> pts;
        pts.reserve(size_t(last - first + 1));
        for (int i = first; i <= last; ++i)
            pts.push_back(map.point(xs[size_t(i)], ys[size_t(i)]));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        if (pts.size() > 1) {
            // The 2 px segments in the later point's colour, each as two hairlines one pixel apart
            // across its main direction (a wide antialiased pen costs the stroker ten times as
            // much). They cover the thin outline line through the same points entirely, so that
            // one is not drawn.
            std::map<QRgb, std::vector<QLineF>> byColour;
            for (size_t k = 1; k < pts.size(); ++k) {
                const QPointF a = pts[k - 1], b = pts[k];
                const bool steep = std::fabs(b.y() - a.y()) > std::fabs(b.x() - a.x());
                // The offset is across the segment's main direction: sideways for a steep one, up
                // and down for a flat one. An offset along the segment would lay the two hairlines
                // over each other.
                const QPointF n = steep ? QPointF(kLaneSegmentHalfSpread, 0) : QPointF(0, kLaneSegmentHalfSpread);
                std::vector<QLineF> &lines = byColour[colours[size_t(first) + k]];
                lines.emplace_back(a - n, b - n);
                lines.emplace_back(a + n, b + n);
            }
            // Lines are grouped so that the pen changes once per colour rather than once per
            // segment. Where colours meet, the order is that of the colour values, not of time.
            for (const auto &[colour, lines] : byColour) {
                // Width 0 with a cosmetic pen stays one device pixel wide whatever the painter's
                // scale.
                QPen pen(QColor::fromRgba(colour), 0);
                pen.setCosmetic(true);
                p.setPen(pen);
                p.drawLines(lines.data(), int(lines.size()));
            }
        }
        // Markers where a breakout was observed, else the plain dots, stamped from one small
        // picture per look: blended straight into the plot's picture when the painter only
        // translates (a QPainter call per dot costs more than its pixels).
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QTransform device = p.deviceTransform();
        auto *target = dynamic_cast<QImage *>(p.device());
        // Writing pixels by hand needs this exact pixel format and a transform without rotation or
        // shear whose two scales are equal, because a stamp is made for a single scale.
        const bool direct = target && target->format() == QImage::Format_ARGB32_Premultiplied
                            && device.type() <= QTransform::TxScale && device.m11() == device.m22();
        QRect clip = target ? target->rect() : QRect();
        // Pixels written by hand bypass the painter's clipping, so the bounds of its clip are
        // turned into device pixels and applied in blendStamp.
        if (direct && p.hasClipping())
            clip &= device.mapRect(p.clipBoundingRect()).toAlignedRect();
        // Stamps are made at the scale of the device transform, so that one stamp pixel matches
        // one target pixel.
        const double scale = device.m11() > 0 ? device.m11() : dpr;
        // Dots first and markers after them, the same numbering as in lookAt. Changing the order
        // here without changing buildTrendLaneModel would stamp the wrong looks.
        std::vector<const LaneStamp *> looks;
        looks.reserve(dotColours.size() + marks.size());
        for (QRgb colour : dotColours)
            looks.push_back(&stamp(colour, scale));
        for (const widget_kit::PointMarker &mark : marks)
            looks.push_back(&markerStamp(mark, scale));
        uchar *bits = direct ? target->bits() : nullptr;
        const qsizetype stride = direct ? target->bytesPerLine() : 0;
        for (size_t k = 0; k < pts.size(); ++k) {
            const LaneStamp &look = *looks[lookAt[size_t(first) + k]];
            const QImage &image = look.image;
            if (!direct) {
                const double half = image.width() / dpr / 2;
                // The corner is rounded to a whole device pixel to keep the stamp sharp: at a
                // ratio of 2, 10.3 becomes 20.6, then 21, then 10.5.
                p.drawImage(QPointF(std::round((pts[k].x() - half) * dpr) / dpr, std::round((pts[k].y() - half) * dpr) / dpr), image);
                continue;
            }
            const QPointF centre = device.map(pts[k]);
            // A centre at 50.3 with a stamp 9 wide gives 45.8, so the stamp starts at column 46
            // and its middle column is 50, the one that holds the centre.
            const int left = int(std::lround(centre.x() - image.width() / 2.0));
            const int top = int(std::lround(centre.y() - image.height() / 2.0));
            blendStamp(bits, stride, look, left, top, clip);
        }
    }
};

// The marker of a breakout in the lanes' colours.
std::optional<widget_kit::PointMarker> laneMarkerOf(LaneBreakout breakout)
{
    const ui::ColorScheme &c = ui::theme().colors();
    const widget_kit::BreakoutMarkerColors colours{c.surface, c.error};
    switch (breakout) {
    case LaneBreakout::None:
        return std::nullopt;
    case LaneBreakout::Watch:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("WATCH"), settings::chartRoleColor(settings::ChartColor::Caution), colours);
    case LaneBreakout::Failed:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("FAILED"), settings::chartRoleColor(settings::ChartColor::Warning), colours);
    case LaneBreakout::Breakout:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("BREAKOUT"), laneUpColour(), colours);
    case LaneBreakout::BreakoutShort:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("BREAKOUT"), laneDownColour(), colours);
    case LaneBreakout::Confirmed:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("CONFIRMED"), laneUpColour(), colours);
    case LaneBreakout::ConfirmedShort:
        return widget_kit::breakoutLevelLineStyle(QStringLiteral("CONFIRMED"), laneDownColour(), colours);
    }
    return std::nullopt;
}

// The pointer a drag is tracked by: its device and id (the mouse is 0, as over the tile grid).
int lanePointerOf(const plot::PointerEvent &e)
{
    // The factor keeps ids of different devices apart: device 1 with id 2 becomes 1000005, which
    // no id below 1000003 on device 0 can equal.
    return int(e.device) * 1000003 + e.id;
}

} // namespace scanner_insights_lanes_parts

using namespace scanner_insights_lanes_parts;

// Makes a self-contained plot model of one lane. Colours, fonts and the time zone are taken now,
// so a change in any of them shows after the model is built again.
plot::PlotModelPtr buildTrendLaneModel(const TrendLane &lane, const QStringList &columns, bool compact, const QString &timeZone)
{
    auto model = std::make_shared<plot::PlotModel>();
    const int count = int(columns.size());
    model->bounds = {0, laneAxisMax(count), -100, 100};
    const ui::ColorScheme &c = ui::theme().colors();
    for (double y : {-100.0, 0.0, 100.0}) {
        const bool zero = y == 0;
        auto grid = std::make_shared<plot::HLine>(QStringLiteral("grid:%1").arg(y), y,
                                                  laneWithOpacity(c.outlineVariant, zero ? kLaneZeroLineOpacity : kLaneGridOpacity),
                                                  zero ? 1.2 : 1.0);
        model->layers.push_back(grid);
    }
    auto paint = std::make_shared<LanePaint>();
    const QRgb up = laneUpColour().rgba(), down = laneDownColour().rgba(), neutral = laneNeutralColour().rgba();
    // The order is fixed by the dot index worked out below: 0 is up, 1 is down and 2 is neutral.
    paint->dotColours = {up, down, neutral};
    // Each breakout's look made once, when a point first asks for it.
    constexpr unsigned char kNoLook = 0xff;
    // Indexed by the numeric value of LaneBreakout, which therefore has to stay within 0 to 6. The
    // stored looks are small numbers, three dots followed by at most six markers, so 0xff is free
    // to mean "not made yet".
    std::array<unsigned char, 7> lookOfBreakout;
    lookOfBreakout.fill(kNoLook);
    paint->xs.reserve(lane.points.size());
    paint->ys.reserve(lane.points.size());
    paint->colours.reserve(lane.points.size());
    paint->lookAt.reserve(lane.points.size());
    size_t slot = 0;
    for (const TrendLanePoint &point : lane.points) {
        // The points and the slots both run by column.
        while (slot < lane.columns.size() && lane.columns[slot] < point.column)
            ++slot;
        const bool inSlot = slot < lane.columns.size() && lane.columns[slot] == point.column;
        const unsigned char dot = point.y > 0 ? 0 : (point.y < 0 ? 1 : 2);
        paint->xs.push_back(point.column);
        paint->ys.push_back(point.y);
        // The segment keeps the colour of the point's sign even when a breakout marker takes the
        // place of its dot.
        paint->colours.push_back(paint->dotColours[dot]);
        unsigned char look = dot;
        // A slot that repeats the observation before it never repeats its breakout marker.
        if (inSlot && lane.fresh[slot] && lane.breakouts[slot] != LaneBreakout::None) {
            unsigned char &known = lookOfBreakout[size_t(lane.breakouts[slot])];
            if (known == kNoLook) {
                if (const std::optional<widget_kit::PointMarker> mark = laneMarkerOf(lane.breakouts[slot])) {
                    // The number is taken before the marker is added, so the first marker gets 3,
                    // the place right after the three dots.
                    known = (unsigned char)(paint->dotColours.size() + paint->marks.size());
                    paint->marks.push_back(*mark);
                }
            }
            // When no marker could be made, the entry is still unset and the point keeps its dot.
            if (known != kNoLook)
                look = known;
        }
        paint->lookAt.push_back(look);
    }
    // The layer shares ownership of the paint data, which keeps it alive as long as the model can
    // be drawn.
    model->layers.push_back(std::make_shared<plot::CustomLayer>(
        QStringLiteral("lane"), [paint](QPainter &p, const plot::CoordinateMap &map) { paint->paint(p, map); }));

    plot::AxisSide &bottom = model->axes.bottom;
    bottom.shown = true;
    bottom.reservedSize = ui::layoutScaled(compact, kLaneTitleRoom);
    bottom.interval = laneTitleInterval(count);
    bottom.labelGap = kLaneTitleGap / 2.0;
    QFont font = ui::theme().font(ui::scaledFontSize(compact, kLaneTitleFontPx));
    const QColor textColour = c.onSurfaceVariant;
    bottom.labels = [columns, font, textColour, timeZone](double value, const plot::AxisInfo &) {
        const double rounded = std::round(value);
        // Labels whole columns only: 3.0000001 counts as column 3, while 2.5 gets no label.
        // Positions outside the list are turned away here, before it is indexed.
        if (std::fabs(value - rounded) > 1e-6 || rounded < 0 || rounded >= columns.size())
            return plot::AxisLabel{};
        return plot::AxisLabel{widget_kit::shortDateTimeText(columns.at(qsizetype(rounded)), timeZone), textColour, font};
    };
    return model;
}

// Finds the lane point nearest the pointer by horizontal distance alone, so the pointer's height
// in the lane does not matter. The points must ascend by column, and a negative point index means
// that none was near enough.
LaneHit laneHitAt(const TrendLane &lane, const plot::CoordinateMap &map, const QPointF &pixel)
{
    LaneHit hit;
    if (lane.points.empty() || !map.isValid())
        return hit;
    const double x = map.chartX(pixel.x());
    const auto it = std::lower_bound(lane.points.begin(), lane.points.end(), x,
                                     [](const TrendLanePoint &p, double v) { return p.column < v; });
    // The small addition lets a distance equal to the limit count despite floating-point rounding.
    double best = kLaneHitDistance + 1e-9;
    // The nearest point is one of the two around the pointer's position, and either may lie
    // outside the list at the ends. On a tie the later one wins: with points at 100 and 110 and
    // the pointer at 105, the one at 110 is taken.
    for (auto at : {it - 1, it}) {
        if (at < lane.points.begin() || at >= lane.points.end())
            continue;
        const QPointF p = map.point(at->column, at->y);
        const double distance = std::fabs(p.x() - pixel.x());
        if (distance <= best) {
            best = distance;
            hit.point = int(at - lane.points.begin());
            hit.pixel = p;
        }
    }
    return hit;
}

// The reply is kept beside the model because the lanes' rowAt pointers lead into its rows and are
// followed at each hover. The state is held by reference and has to outlive the view.
TrendLanesView::TrendLanesView(ScannerSignalAnalysisState &state, ScannerAnalysisReply reply, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_reply(std::move(reply)),
      m_model(m_reply ? buildTrendLanesModel(scannerAnalysisRows(*m_reply)) : TrendLanesModel{})
{
    setObjectName(QString::fromLatin1(kKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without columns there are no plots and no card. updateHover() and refill() both check for
    // this case before they touch anything else.
    if (m_model.columns.isEmpty()) {
        outer->addWidget(settings::noDataPlaceholder());
        return;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingSPlus, ui::kSpacingXsPlus, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(0);
    for (size_t g = 0; g < m_model.groups.size(); ++g) {
        const TrendLaneGroup &group = m_model.groups[g];
        const QString title = group.group == LaneGroup::Early      ? l.ssiEarlyTimeframes()
                              : group.group == LaneGroup::Intraday ? l.ssiIntradayTimeframes()
                                                                   : l.ssiHigherTimeframes();
        auto *header = ui::label(ui::TextRole::Caption, title, ui::Tone::Primary);
        QFont font = header->font();
        font.setWeight(QFont::Bold);
        header->setFont(font);
        header->setContentsMargins(kLaneGroupInsetLeft, kLaneGroupInsetTop, 0, kLaneGroupInsetBottom);
        header->setObjectName(QString::fromLatin1(kGroupKeyPrefix) + QString::number(int(group.group)));
        column->addWidget(header);
        // The plots are stored in this order, group by group and lane by lane, and refill() relies
        // on it to find the plot of a lane.
        for (size_t k = 0; k < group.lanes.size(); ++k)
            column->addWidget(buildLane(group.lanes[k], g, k));
    }
    column->addStretch(1);
    m_scroll = ui::plainScrollArea(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // The card points at a fixed place in the view, so once the lanes scroll beneath it, it would
    // point at the wrong reading.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_state.clearLaneHover(); });

    m_card = new LaneHoverCard(this);
    m_card->hide();
    connect(&m_state, &ScannerSignalAnalysisState::hoverChanged, this, &TrendLanesView::updateHover);
    // The state may already hold a hover reading, and the signal will not be sent again for it.
    updateHover();
}

// Puts a new reply into the existing plots. It returns false, with nothing changed, when the rows
// would differ: lanes 5m and 15m cannot take a reply with 5m and 1h. The columns may differ
// freely, since the plot models are built anew.
bool TrendLanesView::refill(ScannerAnalysisReply reply)
{
    if (m_model.columns.isEmpty() || !reply)
        return false;
    TrendLanesModel model = buildTrendLanesModel(scannerAnalysisRows(*reply));
    if (model.columns.isEmpty() || model.groups.size() != m_model.groups.size())
        return false;
    for (size_t g = 0; g < model.groups.size(); ++g) {
        const TrendLaneGroup &now = model.groups[g], &before = m_model.groups[g];
        if (now.group != before.group || now.lanes.size() != before.lanes.size())
            return false;
        for (size_t k = 0; k < now.lanes.size(); ++k)
            if (now.lanes[k].timeframe != before.lanes[k].timeframe)
                return false;
    }
    // The model goes first, so that no lane still points into the old reply's rows when that reply
    // is released.
    m_model = std::move(model);
    // The reply shown before is freed by a worker: its thousands of rows of nested objects take
    // this thread milliseconds (when it is the state's too, this only drops a count).
    core::backgroundPool()->start([shown = std::exchange(m_reply, std::move(reply))]() mutable { shown.reset(); });
    const bool compact = ui::isCompactLayout(window());
    size_t plot = 0;
    for (const TrendLaneGroup &group : m_model.groups)
        for (const TrendLane &lane : group.lanes)
            m_plots[plot++]->setModel(buildTrendLaneModel(lane, m_model.columns, compact, m_state.timeZone()));
    // The lanes may have changed under a card that is still open, so its text and place are worked
    // out again.
    updateHover();
    return true;
}

// Builds one row, the timeframe's name and its plot, and connects the plot's pointer events. The
// group and index must be the lane's place in m_model, as the hover handler looks the lane up by
// them.
QWidget *TrendLanesView::buildLane(const TrendLane &lane, size_t group, size_t index)
{
    const bool compact = ui::isCompactLayout(window());
    auto *row = new QWidget;
    row->setFixedHeight(kLaneHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(lane.timeframe);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui::theme().font(ui::scaledFontSize(compact, kLaneLabelFontPx), QFont::Bold));
    title->setFixedWidth(int(std::lround(ui::layoutScaled(compact, kLaneLabelWidth))));
    layout->addWidget(title);

    const QString timeframe = lane.timeframe;
    // The zoom belongs to the state and is found by timeframe, so this view can read and move it
    // but does not own it.
    plot::ViewTransform *controller = m_state.laneZoomController(timeframe);
    auto *plotView = new plot::PlotView;
    plotView->setObjectName(m_state.laneKey(timeframe));
    plotView->setTransform(controller);
    plotView->setModel(buildTrendLaneModel(lane, m_model.columns, compact, m_state.timeZone()));
    m_plots.push_back(plotView);
    m_state.setLaneBox(timeframe, plotView);

    plot::ChartZoomTarget target;
    target.transform = controller;
    target.pricePanel = [plotView] { return static_cast<QWidget *>(plotView); };
    ScannerSignalAnalysisState *state = &m_state;
    // Asked for through a function rather than copied as a number, so the limit follows the
    // history the state holds at that moment.
    target.maxScale = [state, timeframe] { return state->zoomLimit(timeframe); };
    auto *viewport = new plot::PricePanelViewport(target, plotView);
    plot::ZoomPanAreaParams pinch;
    pinch.target = target;
    auto *area = new plot::ZoomPanArea(pinch, viewport);
    // A drag pans the lane; pulled towards the past at its oldest edge, it asks for older history
    // (the state tracks the drag, its distance and its one request).
    connect(viewport, &plot::PricePanelViewport::pointerDown, this, [state, timeframe](const plot::PointerEvent &e) {
        state->beginHistoryDrag(lanePointerOf(e), e.device, e.buttons, timeframe);
    });
    connect(viewport, &plot::PricePanelViewport::pointerMove, this,
            [controller, plotView, state](const plot::PointerEvent &e, double dx) {
                // The lane moves first and the state is told afterwards, so the offset it receives
                // is the one after this step. The width is floored at 1 for a plot that has no
                // size yet.
                if (plot::isDragPointerKind(e.device, e.buttons))
                    controller->setMatrix(plot::panMatrix(controller->matrix(), dx, std::max(1.0, double(plotView->width()))));
                state->onHistoryPointerMove(lanePointerOf(e), e.device, e.buttons, dx, controller->matrix().translateX());
            });
    connect(viewport, &plot::PricePanelViewport::pointerUp, this,
            [state](const plot::PointerEvent &e) { state->onHistoryPointerEnd(lanePointerOf(e)); });
    // The hover: the lane's slot nearest the pointer, the card pointing at its point.
    // The lane by its place: a refill replaces the model the lanes are read from.
    connect(plotView, &plot::PlotView::pointer, this, [this, group, index, plotView](const plot::PointerEvent &e, const plot::HitResult &) {
        const TrendLane *lanePtr = &m_model.groups[group].lanes[index];
        // Kinds other than hover, move and press, such as a release, close the card.
        if (e.kind != plot::PointerEvent::Kind::Hover && e.kind != plot::PointerEvent::Kind::Move
            && e.kind != plot::PointerEvent::Kind::Down) {
            m_state.clearLaneHover();
            return;
        }
        const LaneHit hit = laneHitAt(*lanePtr, plotView->coordinateMap(), e.position);
        if (hit.point < 0) {
            m_state.clearLaneHover();
            return;
        }
        const int column = lanePtr->points[size_t(hit.point)].column;
        const int slot = lanePtr->slotOf(column);
        // A point whose column has no slot has no row behind it. The empty reading passed on for
        // it makes updateHover() hide the card.
        const json::Object *row = slot >= 0 ? lanePtr->rowAt[size_t(slot)] : nullptr;
        m_state.setLaneHover(row ? std::optional<LaneHoverReading>(readLaneHoverReading(*row)) : std::nullopt,
                             plotView->mapTo(this, hit.pixel));
    });
    layout->addWidget(area, 1);
    return row;
}

// Brings the card in line with the state: it is hidden unless there is both a reading and a
// position. The content is set before the move because the placement depends on the card's new
// size.
void TrendLanesView::updateHover()
{
    if (!m_card)
        return;
    const LaneHoverReading *row = m_state.hoverRow();
    const std::optional<QPointF> &position = m_state.hoverPosition();
    if (!row || !position) {
        m_card->hide();
        return;
    }
    const QWidget *w = window();
    // The width limit comes from the whole window, while the placement below keeps to this view's
    // own size.
    m_card->setContent(laneHoverText(l10n::catalogueOf(this), *row, m_state.timeZone()), laneHoverMaxWidth(w ? w->width() : width()));
    const ui::HoverTooltipLayout layout{*position, ui::HoverTooltipLayout::kDefaultMargin};
    m_card->move(layout.position(QSizeF(size()), QSizeF(m_card->size())).toPoint());
    m_card->show();
    m_card->raise();
}

// The placement uses the view's size, so an open card has to be placed again after a resize.
void TrendLanesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHover();
}

} // namespace sig
