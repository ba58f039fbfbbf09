#include "widget_kit/charts/trend_sparkline.h"

#include "plot/marker_layers.h"
#include "plot/plot_model.h"
#include "widget_kit/charts/raster_target.h"

#include <QHashFunctions>
#include <QImage>
#include <QLineF>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <unordered_map>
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

// The segments straight into the image, a span per device pixel column and colour. In a column
// the centreline runs over rows [lo, hi]; a stroke of the pen there holds the pen's height at the
// column's slope around each of its points, so its coverage is a span of that height swept over
// [lo, hi]: full in the middle, ramps of the rise's length at the ends (a level line: the pen's
// height with its end rows in part). A run of neighbouring segments of one colour is lengthened
// at both ends by half the pen, as the square caps of the painter's lines are, and a column the
// run covers only in part is inked in that part. The second colour goes over the first, as its
// lines would.
void paintSegmentsByColumn(RasterTarget &target, const TrendSparklinePainter &s, const SparklineGeometry &g)
{
    const QRect clip = target.clip();
    if (clip.isEmpty() || g.segments.empty())
        return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double pen = 1.6 * target.scale(), cap = pen / 2;
    const int columns = clip.width();
    thread_local std::vector<ColumnCrossing> cellStore;
    cellStore.resize(size_t(columns));
    ColumnCrossing *const cells = cellStore.data();
    const size_t n = g.segments.size();
    target.prefetch(clip);
    for (const bool positive : {true, false}) {
        std::fill(cells, cells + columns, ColumnCrossing{kInf, -kInf, kInf, -kInf});
        int firstColumn = columns, lastColumn = -1;
        for (size_t j = 0; j < n; ++j) {
            const SparklineGeometry::Segment &seg = g.segments[j];
            if (seg.positive != positive)
                continue;
            double x0 = target.deviceX(seg.from.x()), y0 = target.deviceY(seg.from.y());
            double x1 = target.deviceX(seg.to.x()), y1 = target.deviceY(seg.to.y());
            const double dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0))
                continue;
            const double ux = dx / length * cap, uy = dy / length * cap;
            if (j == 0 || g.segments[j - 1].positive != positive) {
                x0 -= ux;
                y0 -= uy;
            }
            if (j + 1 == n || g.segments[j + 1].positive != positive) {
                x1 += ux;
                y1 += uy;
            }
            const int c0 = std::max(int(std::floor(x0)), clip.left());
            const int c1 = std::min(int(std::floor(x1)), clip.right());
            const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0;
            for (int c = c0; c <= c1; ++c) {
                const double a = std::max(x0, double(c)), b = std::min(x1, double(c + 1));
                const double ya = y0 + slope * (a - x0), yb = y0 + slope * (b - x0);
                ColumnCrossing &cell = cells[c - clip.left()];
                cell.lo = std::min(cell.lo, std::min(ya, yb));
                cell.hi = std::max(cell.hi, std::max(ya, yb));
                cell.from = std::min(cell.from, a);
                cell.to = std::max(cell.to, b);
            }
            if (c0 <= c1) {
                firstColumn = std::min(firstColumn, c0 - clip.left());
                lastColumn = std::max(lastColumn, c1 - clip.left());
            }
        }
        const QRgb color = qPremultiply((positive ? s.positiveColor : s.negativeColor).rgba());
        if (firstColumn <= lastColumn)
            blendColumnCrossings(target, cells + firstColumn, clip.left() + firstColumn, lastColumn - firstColumn + 1, color, pen);
    }
}

void paintSparkline(QPainter &p, const TrendSparklinePainter &s, const SparklineGeometry &g)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.midlineColor, 1));
    p.drawLine(QPointF(0, g.midY), QPointF(g.width, g.midY));
    RasterTarget target(p);
    if (target.isValid() && target.deviceY(1) - target.deviceY(0) == target.scale()) {
        paintSegmentsByColumn(target, s, g);
    } else {
        // Each colour's segments go out in one call, square-capped: the raster engine draws those
        // directly, where round caps go through its stroker at several microseconds a segment.
        // The caps overlap at every joint and close it as round ones would at this width.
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

namespace {

// What the plot model paints (its one layer clipped to the whole box, no axes), without building
// the model for each paint.
void paintDirect(const TrendSparklinePainter &s, QPainter &painter, const QSizeF &size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    paintSparkline(painter, s, s.geometry(size));
    painter.restore();
}

// Painted sparklines kept as images. A list of rows repaints every sparkline in view on each hover
// and scroll while their values stay the same; from the second paint with the same values,
// colours, cursor, size and pixel ratio on, the kept image is drawn. It holds exactly the pixels a
// direct paint lays over a transparent ground (the layer clips to its box). A sparkline painted
// once is only remembered, so that rows painted once cost no more than before; a sparkline
// prepared ahead (prepareSparklineImages) is kept with its image at once, so its first paint draws
// it. The least recently painted go first once the images pass kKeptBytes or the sparklines
// kKeptCount. One store serves every thread: the paints of the UI thread and the preparing
// workers, which paint outside the lock.
class SparklineImages {
public:
    static constexpr qsizetype kKeptBytes = 8 * 1024 * 1024;
    static constexpr size_t kKeptCount = 2048;

    static SparklineImages &instance()
    {
        static SparklineImages images;
        return images;
    }

    static QImage paintImage(const TrendSparklinePainter &s, const QSize &pixels, double dpr)
    {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter q(&image);
        paintDirect(s, q, QSizeF(pixels.width() / dpr, pixels.height() / dpr));
        return image;
    }

    // The kept image, or a null image when the sparkline is to be painted directly this time.
    QImage image(const TrendSparklinePainter &s, const QSize &pixels, double dpr)
    {
        const size_t hash = hashOf(s, pixels, dpr);
        {
            QMutexLocker lock(&m_mutex);
            if (const auto entry = find(hash, s, pixels, dpr)) {
                m_entries.splice(m_entries.begin(), m_entries, *entry);
                if (!(*entry)->image.isNull())
                    return (*entry)->image;
            } else {
                m_entries.push_front(Entry{hash, pixels, dpr, s, QImage()});
                m_index.emplace(hash, m_entries.begin());
                trim();
                return QImage();
            }
        }
        // Painted a second time: kept from now on.
        QImage made = paintImage(s, pixels, dpr);
        store(hash, s, pixels, dpr, made);
        return made;
    }

    bool has(const TrendSparklinePainter &s, const QSize &pixels, double dpr)
    {
        QMutexLocker lock(&m_mutex);
        const auto entry = find(hashOf(s, pixels, dpr), s, pixels, dpr);
        return entry && !(*entry)->image.isNull();
    }

    // Keeps `image` for the sparkline, as the most recently painted.
    void store(size_t hash, const TrendSparklinePainter &s, const QSize &pixels, double dpr, const QImage &image)
    {
        QMutexLocker lock(&m_mutex);
        if (const auto entry = find(hash, s, pixels, dpr)) {
            m_entries.splice(m_entries.begin(), m_entries, *entry);
            if ((*entry)->image.isNull()) {
                (*entry)->image = image;
                m_bytes += image.sizeInBytes();
            }
        } else {
            m_entries.push_front(Entry{hash, pixels, dpr, s, image});
            m_index.emplace(hash, m_entries.begin());
            m_bytes += image.sizeInBytes();
        }
        trim();
    }

    static size_t hashOf(const TrendSparklinePainter &s, const QSize &pixels, double dpr)
    {
        const size_t h = qHashRange(s.values.begin(), s.values.end());
        return qHashMulti(h, s.positiveColor.rgba64(), s.negativeColor.rgba64(), s.midlineColor.rgba64(),
                          s.cursorColor.rgba64(), s.selectedIndex.value_or(-1), s.selectedIndex.has_value(),
                          pixels.width(), pixels.height(), dpr);
    }

private:
    struct Entry {
        size_t hash = 0;
        QSize pixels;
        double dpr = 1;
        TrendSparklinePainter painter;
        QImage image;
    };
    using Entries = std::list<Entry>;

    std::optional<Entries::iterator> find(size_t hash, const TrendSparklinePainter &s, const QSize &pixels, double dpr)
    {
        const auto [first, last] = m_index.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const auto entry = it->second;
            if (entry->pixels == pixels && entry->dpr == dpr && sameLook(entry->painter, s))
                return entry;
        }
        return std::nullopt;
    }

    void trim()
    {
        // The newest entry (the front) always stays.
        while ((m_bytes > kKeptBytes || m_entries.size() > kKeptCount) && m_entries.size() > 1) {
            const auto oldest = std::prev(m_entries.end());
            const auto [first, last] = m_index.equal_range(oldest->hash);
            for (auto it = first; it != last; ++it) {
                if (it->second == oldest) {
                    m_index.erase(it);
                    break;
                }
            }
            m_bytes -= oldest->image.sizeInBytes();
            m_entries.erase(oldest);
        }
    }
    static bool sameLook(const TrendSparklinePainter &a, const TrendSparklinePainter &b)
    {
        return a.values == b.values && a.positiveColor == b.positiveColor && a.negativeColor == b.negativeColor
            && a.midlineColor == b.midlineColor && a.selectedIndex == b.selectedIndex && a.cursorColor == b.cursorColor;
    }

    QMutex m_mutex;
    Entries m_entries;  // the most recently painted first
    std::unordered_multimap<size_t, Entries::iterator> m_index;
    qsizetype m_bytes = 0;
};

// Whether a sparkline of `size` at `dpr` lands on whole device pixels, and those pixels.
std::optional<QSize> wholePixels(const QSizeF &size, double dpr)
{
    const double pw = size.width() * dpr, ph = size.height() * dpr;
    if (!(pw > 0) || !(ph > 0) || pw != std::floor(pw) || ph != std::floor(ph) || pw * ph > 1024 * 1024)
        return std::nullopt;
    return QSize(int(pw), int(ph));
}

} // namespace

QFuture<void> prepareSparklineImages(std::vector<SparklineImageRequest> requests)
{
    // Only the sparklines without a kept image are painted.
    auto pending = std::make_shared<std::vector<SparklineImageRequest>>();
    pending->reserve(requests.size());
    for (SparklineImageRequest &request : requests) {
        const std::optional<QSize> pixels = wholePixels(QSizeF(request.size), request.dpr);
        if (pixels && !SparklineImages::instance().has(request.painter, *pixels, request.dpr))
            pending->push_back(std::move(request));
    }
    return QtConcurrent::map(*pending, [pending](const SparklineImageRequest &request) {
        const QSize pixels = *wholePixels(QSizeF(request.size), request.dpr);
        const QImage image = SparklineImages::paintImage(request.painter, pixels, request.dpr);
        SparklineImages::instance().store(SparklineImages::hashOf(request.painter, pixels, request.dpr), request.painter,
                                          pixels, request.dpr, image);
    });
}

void TrendSparklinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    // The kept image stands in for a direct paint only where it lands on whole device pixels,
    // unscaled, fully opaque and drawn over what is there.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform t = painter.deviceTransform();
    const double pw = size.width() * dpr, ph = size.height() * dpr;
    const bool whole = t.type() <= QTransform::TxScale && t.m11() == dpr && t.m22() == dpr && t.dx() == std::floor(t.dx())
                       && t.dy() == std::floor(t.dy()) && pw == std::floor(pw) && ph == std::floor(ph);
    if (!whole || painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || pw * ph > 1024 * 1024) {
        paintDirect(*this, painter, size);
        return;
    }
    const QSize pixels{int(pw), int(ph)};
    const QImage image = SparklineImages::instance().image(*this, pixels, dpr);
    if (!image.isNull()) {
        painter.drawImage(QPointF(0, 0), image);
    } else if (RasterTarget(painter).isValid()) {
        paintDirect(*this, painter, size);
    } else {
        // A widget's painter cannot take the column spans: the first paint goes through an image
        // as well, so that it shows the same pixels as the kept image of every later paint.
        painter.drawImage(QPointF(0, 0), SparklineImages::paintImage(*this, pixels, dpr));
    }
}

} // namespace widget_kit
