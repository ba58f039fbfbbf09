#include "widget_kit/charts/trend_sparkline.h"

#include "plot/marker_layers.h"
#include "plot/paint_cache.h"
#include "plot/plot_model.h"
#include "plot/plot_renderer.h"

#include <QPainter>

#include <QLineF>

#include <algorithm>
#include <vector>

namespace widget_kit {

SparklineGeometry TrendSparklinePainter::geometry(const QSizeF &size) const
{
    SparklineGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.midY = g.height / 2;
    const size_t n = values.size();
    if (n < 2)
        return g;
    const double step = g.width / double(n - 1);
    const auto y = [&](double v) { return g.midY - std::clamp(v, -100.0, 100.0) / 100 * (g.midY - 1); };
    g.segments.reserve(n - 1);
    for (size_t j = 0; j + 1 < n; ++j)
        g.segments.push_back({QPointF(double(j) * step, y(values[j])), QPointF(double(j + 1) * step, y(values[j + 1])),
                              (values[j] + values[j + 1]) / 2 >= 0});
    if (selectedIndex && *selectedIndex >= 0 && size_t(*selectedIndex) < n)
        g.cursor = QPointF(*selectedIndex * step, y(values[size_t(*selectedIndex)]));
    return g;
}

namespace {

void paintSparkline(QPainter &p, const TrendSparklinePainter &s, const SparklineGeometry &g)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.midlineColor, 1));
    p.drawLine(QPointF(0, g.midY), QPointF(g.width, g.midY));
    // Each colour's segments go out in one call, square-capped: the raster engine draws those
    // directly, where round caps go through its stroker at several microseconds a segment. The
    // caps overlap at every joint and close it as round ones would at this width.
    thread_local std::vector<QLineF> lines;
    for (const bool positive : {true, false}) {
        lines.clear();
        for (const auto &seg : g.segments)
            if (seg.positive == positive)
                lines.emplace_back(seg.from, seg.to);
        if (lines.empty())
            continue;
        p.setPen(QPen(positive ? s.positiveColor : s.negativeColor, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawLines(lines.data(), int(lines.size()));
    }
    if (g.cursor) {
        QColor line = s.cursorColor;
        line.setAlphaF(line.alphaF() * 0.45);
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(g.cursor->x(), 0), QPointF(g.cursor->x(), g.height));
        p.setPen(Qt::NoPen);
        p.setBrush(s.cursorColor);
        p.drawEllipse(*g.cursor, 2.6, 2.6);
    }
}

} // namespace

std::shared_ptr<const plot::PlotModel> TrendSparklinePainter::plotModel(const QSizeF &size) const
{
    auto model = std::make_shared<plot::PlotModel>();
    const double mid = size.height() / 2;
    // y(v) = mid - v / 100 * (mid - 1): the top edge is 100 * mid / (mid - 1).
    const double edge = mid > 1 ? 100 * mid / (mid - 1) : 100;
    model->bounds = {0, std::max<double>(1, double(values.size()) - 1), -edge, edge};
    auto self = std::make_shared<const TrendSparklinePainter>(*this);
    model->layers.push_back(std::make_shared<plot::CustomLayer>(
        QStringLiteral("sparkline"), [self](QPainter &p, const plot::CoordinateMap &map) {
            const QRectF box = map.plotRect();
            p.translate(box.topLeft());
            paintSparkline(p, *self, self->geometry(box.size()));
        }));
    return model;
}

void TrendSparklinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const auto model = plotModel(size);
    plot::PaintCache cache;
    const plot::CoordinateMap map = plot::coordinateMapFor(*model, plot::Matrix4::identity(), size);
    if (!map.isValid())
        return;
    painter.save();
    plot::paintBase(painter, *model, map, size, painter.device() ? painter.device()->devicePixelRatioF() : 1.0, cache);
    painter.restore();
}

} // namespace widget_kit
