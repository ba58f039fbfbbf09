/*
 * Builds and shows the chart of the MACD histogram lines, one per profile, with price, events and
 * trades laid over them. refresh takes a snapshot of the shared state, has a new reply prepared on
 * the background pool, rebuilds the plot model when its key changed, then updates the hover line
 * and the readout. The layer classes paint that model, straight into the picture's pixels where
 * they can. A new reply over the same rows moves the lines from old values to new ones through
 * macdDrawnValues and macdMovedModel, which must walk the layers in the same order.
 */
#include "signals/history/macd_profile_chart.h"

#include "core/background_pool.h"
#include "core/json_coercion.h"
#include "core/json_member_cursor.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/readout_backdrop.h"
#include "plot/paint_cache.h"
#include "plot/plot_view.h"
#include "plot/series_paint.h"
#include "plot/view_transform.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/history/macd_insights_view.h"
#include "signals/history/signal_history_legends.h"
#include "signals/history/signal_history_state.h"
#include "signals/history/signal_history_types.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/charts/raster_target.h"
#include "widget_kit/column_labels.h"

#include <QHash>
#include <QPainter>
#include <QFutureWatcher>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace sig {

namespace {

constexpr double kEventOpacity = 0.8;
constexpr double kShadeOpacity = 0.14;
constexpr double kPriceOpacity = 0.65;
// In rows. A trade that enters and leaves on one row would otherwise have a band of no width.
constexpr double kMinTradeSpan = 0.3;
constexpr int kReadoutGap = 6;

// A missing reading gives no value, so the caller decides what an absent number means; the readout
// prints 0 for it.
std::optional<double> sample(const json::Object *reading, const char *key)
{
    if (!reading)
        return std::nullopt;
    return json::number(reading->if_contains(key));
}

// Declared ahead because readProfiles calls it before its body appears.
std::optional<QString> directionText(const json::Object *reading);

// The bias of a direction value, read as its text.
MacdDirectionBias biasOfValue(const json::Value *value)
{
    return parseMacdDirection(json::textOf(value));
}

// Null when the row has no "macd_profiles" object or the profile's entry is not an object. The
// pointer leads into the reply, so it is good for as long as the reply is held.
const json::Object *readingOf(const json::Object &row, std::string_view profile)
{
    const json::Value *readings = row.if_contains("macd_profiles");
    if (!readings || !readings->is_object())
        return nullptr;
    const json::Value *v = readings->get_object().if_contains(profile);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

// The temporary string lives until the inner call has returned, and the result points into the row
// and not into that string.
const json::Object *readingOf(const json::Object &row, const QString &profile)
{
    return readingOf(row, std::string_view(profile.toStdString()));
}

} // namespace

// One profile's histogram (present or not) and direction per row, read once.
struct MacdProfileSamples {
    plot::Series drawn;  // the histogram line: the value, 0 when unreadable, absent without one
    // Unlike in drawn, an unreadable value stays empty here, so crossoverOf does not take the
    // drawn 0 for a real reading.
    std::vector<std::optional<double>> histogram;
    // Trimmed and upper-cased by directionText; blank texts are empty too.
    std::vector<std::optional<QString>> direction;
};

namespace {
using ProfileSamples = MacdProfileSamples;

// Every profile's samples in one pass over the rows.
std::vector<ProfileSamples> readProfiles(const QList<const json::Object *> &rows, const QStringList &profiles)
{
    const size_t n = size_t(rows.size()), count = size_t(profiles.size());
    // The keys are converted once and not once per row. The vector is complete before the cursors
    // are made from it and stays unchanged until the pass ends.
    std::vector<std::string> keys;
    keys.reserve(count);
    for (const QString &p : profiles)
        keys.push_back(p.toStdString());
    std::vector<ProfileSamples> out;
    out.reserve(count);
    struct Reader {
        json::MemberCursor profile, histogram, direction;
        // A view into the reply's own text: it needs no copy, and the reply outlives this pass.
        std::string_view lastText;  // the direction text read last and what it gave
        std::optional<QString> lastDirection;
        bool haveLast = false;
    };
    std::vector<Reader> readers;
    readers.reserve(count);
    for (size_t p = 0; p < count; ++p) {
        // Each vector has its full length from the start, filled with absent or empty samples. The
        // loop can then skip a row or a profile with a plain continue and index i still means row
        // i everywhere.
        out.push_back({plot::Series(n, plot::kAbsent), std::vector<std::optional<double>>(n), std::vector<std::optional<QString>>(n)});
        readers.push_back({json::MemberCursor(keys[p]), json::MemberCursor("histogram"), json::MemberCursor("direction"), {}, std::nullopt, false});
    }
    json::MemberCursor profilesMember("macd_profiles");
    for (size_t i = 0; i < n; ++i) {
        const json::Value *all = profilesMember.find(*rows[qsizetype(i)]);
        if (!all || !all->is_object())
            continue;
        for (size_t p = 0; p < count; ++p) {
            Reader &reader = readers[p];
            const json::Value *v = reader.profile.find(all->get_object());
            if (!v || !v->is_object())
                continue;
            const json::Object &r = v->get_object();
            ProfileSamples &s = out[p];
            if (const json::Value *h = reader.histogram.find(r)) {
                s.histogram[i] = json::number(h);
                s.drawn[i] = s.histogram[i].value_or(0);
            }
            // Directions come in long runs: the same text as before gives the same direction.
            const json::Value *d = reader.direction.find(r);
            if (d && d->is_string()) {
                const std::string_view text(d->get_string());
                // haveLast tells a first reading from a repeated one, since the initial lastText
                // is itself an empty text. Texts are compared by content, so equal strings at
                // different places in the reply match.
                if (!reader.haveLast || text != reader.lastText) {
                    reader.lastText = text;
                    reader.lastDirection = directionText(&r);
                    reader.haveLast = true;
                }
                s.direction[i] = reader.lastDirection;
            } else {
                // Reached when the direction is missing or is not a JSON string; directionText
                // then does the full reading and the remembered text is left alone.
                s.direction[i] = directionText(&r);
            }
        }
    }
    return out;
}

// Gives the half height of an axis centred on zero, with a fifth of headroom: values of -0.5 and
// 0.3 give 0.6, so the axis runs from -0.6 to 0.6. A range with no values, or with zeros alone,
// gives 1.0, because a height of zero could not be scaled to pixels. Indices outside the series
// are cut off and not read.
double halfRangeOf(const std::vector<ProfileSamples> &samples, int first, int last)
{
    double largest = 0;
    for (const ProfileSamples &s : samples)
        for (int i = std::max(first, 0); i <= last && i < int(s.drawn.size()); ++i)
            if (!plot::isAbsent(s.drawn[size_t(i)]))
                largest = std::max(largest, std::fabs(s.drawn[size_t(i)]));
    return largest == 0 ? 1.0 : 1.2 * largest;
}

// Brings the text to one form so that " long" and "LONG" compare equal; a missing or blank
// direction gives nothing.
std::optional<QString> directionText(const json::Object *reading)
{
    if (!reading)
        return std::nullopt;
    std::optional<QString> t = json::textOf(reading->if_contains("direction"));
    if (!t)
        return std::nullopt;
    const QString d = t->trimmed().toUpper();
    return d.isEmpty() ? std::nullopt : std::optional<QString>(d);
}

// Zero counts as the starting side for both directions, and the crossover falls on the row that
// leaves it. In -1, 0, 2 the step to 0 gives nothing and the step to 2 is bullish. A touch such as
// 2, 0, 3 therefore also gives a bullish crossover on its last row. A missing value on either side
// gives none.
std::optional<MacdCrossoverDirection> crossoverOf(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return std::nullopt;
    if (*a <= 0 && *b > 0)
        return MacdCrossoverDirection::bullish;
    if (*a >= 0 && *b < 0)
        return MacdCrossoverDirection::bearish;
    return std::nullopt;
}

QString phaseText(const l10n::AppLocalizations &l, MacdMomentumPhase p)
{
    switch (p) {
    case MacdMomentumPhase::bullishAccelerating: return l.shPhaseBullishAccelerating();
    case MacdMomentumPhase::bullishWeakening: return l.shPhaseBullishWeakening();
    case MacdMomentumPhase::bearishAccelerating: return l.shPhaseBearishAccelerating();
    case MacdMomentumPhase::bearishWeakening: return l.shPhaseBearishWeakening();
    case MacdMomentumPhase::flat: return l.shPhaseFlat();
    }
    return l.shPhaseFlat();
}

QList<const json::Object *> listOf(const json::Object &reply, const char *key) { return historyRecordList(reply.if_contains(key)); }

// Falls back to "type" when "event" is missing or blank. The code comes back untrimmed and may be
// empty, so callers that compare it trim it themselves.
QString eventCode(const json::Object &e)
{
    std::optional<QString> code = json::textOf(e.if_contains("event"));
    if (!code || code->trimmed().isEmpty())
        code = json::textOf(e.if_contains("type"));
    return code.value_or(QString());
}


constexpr double kEventLineWidth = 1.2;
constexpr double kTradeLineWidth = 2;
// In layout units, scaled by the device pixel ratio where dashes are placed; one dash and its gap
// repeat every 7 units.
constexpr double kEventDash = 4, kEventGap = 3;

// A column `width` device pixels wide and `height` high, dashed from its top in `color`.
QImage dashedColumn(const QColor &color, int width, int height, double dpr)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRgb pixel = qPremultiply(color.rgba());
    // Each dash is placed from its own multiple of the pattern, not from the end of the one
    // before, so rounding does not add up down the column. At a ratio of 1.5 the first dash covers
    // pixels 0 to 5 and the second 11 to 16. A dash is kept at least one pixel high and is cut at
    // the image's end.
    for (int k = 0;; ++k) {
        const int y0 = int(std::round(k * (kEventDash + kEventGap) * dpr));
        if (y0 >= height)
            break;
        const int y1 = std::min(height, std::max(y0 + 1, int(std::round((k * (kEventDash + kEventGap) + kEventDash) * dpr))));
        for (int y = y0; y < y1; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(line, line + width, pixel);
        }
    }
    // With the ratio set, drawing the image takes width / dpr layout units, so one image pixel
    // lands on one device pixel.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Rectangles of device pixels in one colour: blended straight into the picture when it can be
// reached, else filled through the painter.
void macdFillRects(QPainter &painter, widget_kit::RasterTarget &target, bool direct, const std::vector<QRect> &rects,
                   const QColor &color, double dpr)
{
    if (!direct) {
        plot::detail::fillDeviceRects(painter, rects, color, dpr);
        return;
    }
    // The target blends premultiplied colours; passing the plain colour would make translucent
    // lines too bright.
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (const QRect &r : rects)
        target.blendRect(r, premultiplied);
}

// Labels that show many times: each distinct text, font and colour drawn once into an image at
// the device pixel ratio, then blended at the whole device pixel nearest to each place.
class MacdLabelStamps {
public:
    // Keeps references to the painter, the target and the cache, so an instance must not outlive
    // the paint call that made it.
    MacdLabelStamps(QPainter &painter, widget_kit::RasterTarget &target, bool direct, plot::PaintCache &cache, double dpr)
        : m_painter(painter), m_target(target), m_direct(direct), m_cache(cache), m_dpr(dpr)
    {
    }

    void draw(const QPointF &topLeft, const QString &text, const QFont &font, const QColor &color)
    {
        // An empty text or a fully transparent colour leaves no ink, and no stamp is made for it.
        if (text.isEmpty() || color.alpha() == 0)
            return;
        if (!m_direct) {
            plot::drawText(m_painter, m_cache, topLeft, text, font, color);
            return;
        }
        // The colour is part of the match, so one symbol in two colours gets two stamps.
        auto it = std::find_if(m_stamps.begin(), m_stamps.end(), [&](const Entry &e) {
            return e.color == color.rgba() && e.text == text && e.font == font;
        });
        if (it == m_stamps.end()) {
            const QSizeF size = plot::textSize(m_cache, text, font);
            // The size is rounded up to whole device pixels with two more to spare, so ink at the
            // edge is not cut: 10.3 units at a ratio of 2 is 20.6, which gives 21 + 2 = 23 pixels.
            QImage image(int(std::ceil(size.width() * m_dpr)) + 2, int(std::ceil(size.height() * m_dpr)) + 2,
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(m_dpr);
            {
                // The inner block ends this painter before the image is moved into the list; an
                // image must not be moved while a painter is still active on it.
                QPainter p(&image);
                p.setRenderHints(m_painter.renderHints());
                plot::drawText(p, m_cache, QPointF(0, 0), text, font, color);
            }
            it = m_stamps.insert(m_stamps.end(), Entry{text, font, color.rgba(), std::move(image)});
        }
        // The position is rounded to a whole device pixel, because a stamp blended between pixels
        // would have to be resampled and would blur.
        m_target.blendImage(it->image, QPoint(int(std::lround(m_target.deviceX(topLeft.x()))), int(std::lround(m_target.deviceY(topLeft.y())))));
    }

private:
    struct Entry {
        QString text;
        QFont font;
        QRgb color;
        QImage image;
    };
    QPainter &m_painter;
    widget_kit::RasterTarget &m_target;
    bool m_direct;
    plot::PaintCache &m_cache;
    double m_dpr;
    std::vector<Entry> m_stamps;
};

// One event on the chart: the row it stands on, and the symbol with its colour. The line takes the
// same colour at reduced opacity.
struct MacdEventMark {
    int row;
    QString symbol;
    QColor color;
};

// The event lines with their symbols above, then the trade entry and exit lines with their
// labels at the bottom. Lines of one colour are stroked together and the texts come laid out
// from the plot's cache.
class MacdMarks : public plot::Layer {
public:
    using plot::Layer::Layer;

    // The lists, fonts and colours are filled in by buildMacdChartData before the layer joins the
    // model; paint just reads them.
    std::vector<MacdEventMark> events;
    std::vector<MacdTradeMark> trades;
    QFont symbolFont, tradeFont;
    QColor text, entry, exit;

    void paint(QPainter &painter, const plot::PaintContext &ctx) const override
    {
        const plot::CoordinateMap &map = ctx.map;
        if (!map.isValid())
            return;
        // Without a shared cache a local one serves this call alone, and its text layouts are lost
        // afterwards.
        plot::PaintCache local;
        plot::PaintCache &cache = ctx.cache ? *ctx.cache : local;
        widget_kit::RasterTarget target(painter);
        // The geometry below is worked out with ctx.dpr, so direct blending is allowed just when
        // the target has the same scale. With another scale the lines would land on the wrong
        // pixels.
        const bool direct = target.isValid() && std::abs(target.scale() - ctx.dpr) < 1e-9;
        const QRectF plot = map.plotRect();
        const double dpr = ctx.dpr;
        // The symbols have a row of their own at the plot's top; the event lines start 2 units
        // below it.
        const double symbolHeight = QFontMetricsF(symbolFont).height();
        // The lines are vertical: each stands on whole device pixel columns. A dashed event line
        // is blended dash by dash straight into the picture (or stamped from a column image of
        // its colour through the painter), the trade lines are filled as rectangles, and each
        // distinct label is drawn once into a small image that every place it shows takes.
        const int rowTop = int(std::round((plot.top() + symbolHeight + 2) * dpr)), rowBottom = int(std::round(plot.bottom() * dpr));
        // At a ratio of 1 this is 1 pixel, at 2 it is 2 (2.4 rounded) and at 3 it is 4 (3.6
        // rounded). The lower bound keeps a line visible at small ratios.
        const int eventWidth = std::max(1, int(std::lround(kEventLineWidth * dpr)));
        // The left pixel column of a line centred on x: x = 10 at a ratio of 2 with a width of 2
        // gives 20 - 1 = 19, so columns 19 and 20 are filled.
        auto leftColumn = [&](double x, int width) { return int(std::round(x * dpr - width / 2.0)); };
        // The margin keeps a mark whose centre is just outside the plot but whose ink may still
        // reach into it. Labels need a wider margin than bare lines.
        auto near = [&](double x, double margin) { return x >= plot.left() - margin && x <= plot.right() + margin; };
        struct Stamp {
            QRgb color;
            QImage image;
        };
        std::vector<Stamp> stamps;
        for (const MacdEventMark &e : events) {
            const double x = map.x(e.row);
            // rowBottom is not below rowTop when the plot is too low to leave room under the
            // symbol row; the lines are then left out.
            if (!near(x, 8) || rowBottom <= rowTop)
                continue;
            const QColor color = historyWithOpacity(e.color, kEventOpacity);
            const int left = leftColumn(x, eventWidth);
            if (direct) {
                const QRgb premultiplied = qPremultiply(color.rgba());
                const int height = rowBottom - rowTop;
                // The same dash arithmetic as in dashedColumn. Both must change together, or the
                // picture would differ between the direct path and the painter path.
                for (int k = 0;; ++k) {
                    const int y0 = int(std::round(k * (kEventDash + kEventGap) * dpr));
                    if (y0 >= height)
                        break;
                    const int y1 = std::min(height, std::max(y0 + 1, int(std::round((k * (kEventDash + kEventGap) + kEventDash) * dpr))));
                    target.blendRect(QRect(left, rowTop + y0, eventWidth, y1 - y0), premultiplied);
                }
                continue;
            }
            auto it = std::find_if(stamps.begin(), stamps.end(), [&](const Stamp &s) { return s.color == color.rgba(); });
            if (it == stamps.end())
                it = stamps.insert(stamps.end(), Stamp{color.rgba(), dashedColumn(color, eventWidth, rowBottom - rowTop, dpr)});
            painter.drawImage(QPointF(left / dpr, rowTop / dpr), it->image);
        }
        MacdLabelStamps labels(painter, target, direct, cache, dpr);
        // A second pass over the events, after the lines are down, so a line does not cross a
        // neighbour's symbol.
        for (const MacdEventMark &e : events) {
            const double x = map.x(e.row);
            if (!near(x, 20))
                continue;
            const QSizeF size = plot::textSize(cache, e.symbol, symbolFont);
            // Centred on the row and within the symbol row, so symbols of different heights share
            // one middle line.
            labels.draw(QPointF(x - size.width() / 2, plot.top() + (symbolHeight - size.height()) / 2), e.symbol, symbolFont, e.color);
        }
        const int tradeWidth = std::max(1, int(std::lround(kTradeLineWidth * dpr)));
        const int plotTop = int(std::round(plot.top() * dpr));
        // Rectangles are collected per kind and filled together, the exits after the entries, so
        // an exit line covers an entry line on the same columns.
        std::vector<QRect> entries, exits;
        for (const MacdTradeMark &t : trades) {
            if (t.entryLine && near(map.x(*t.entryLine), 60))
                entries.emplace_back(leftColumn(map.x(*t.entryLine), tradeWidth), plotTop, tradeWidth, rowBottom - plotTop);
            if (t.exitLine && near(map.x(*t.exitLine), 60))
                exits.emplace_back(leftColumn(map.x(*t.exitLine), tradeWidth), plotTop, tradeWidth, rowBottom - plotTop);
        }
        macdFillRects(painter, target, direct, entries, entry, dpr);
        macdFillRects(painter, target, direct, exits, exit, dpr);
        const QFontMetricsF tm(tradeFont);
        // The text's lower edge ends 2 units above the plot's bottom: with a bottom of 200, an
        // ascent of 9 and a descent of 3 the labels start at 186.
        const double labelTop = plot.bottom() - 2 - tm.descent() - tm.ascent();
        for (const MacdTradeMark &t : trades) {
            // The entry label stands to the right of its line and the exit label to the left of
            // its own, so a trade that enters and leaves on one row does not print one label over
            // the other.
            if (t.entryLine && near(map.x(*t.entryLine), 60))
                labels.draw(QPointF(map.x(*t.entryLine) + 3, labelTop), t.entryLabel, tradeFont, text);
            if (t.exitLine && near(map.x(*t.exitLine), 60))
                labels.draw(QPointF(map.x(*t.exitLine) - 3 - plot::textSize(cache, t.exitLabel, tradeFont).width(), labelTop),
                            t.exitLabel, tradeFont, text);
        }
    }
};

// The trade spans under the series: each a band over the plot's height between its rows,
// translucent in its outcome's shade.
class MacdTradeSpans : public plot::Layer {
public:
    using plot::Layer::Layer;

    struct Span {
        // Positions in rows, which may lie between two rows, as the minimum trade span does.
        double from = 0, to = 0;
        QColor color;
    };
    std::vector<Span> spans;

    void paint(QPainter &painter, const plot::PaintContext &ctx) const override
    {
        const plot::CoordinateMap &map = ctx.map;
        if (!map.isValid())
            return;
        // Filled through the painter (its fill of a translucent colour is vectorised), the spans
        // of one colour in one call.
        const QRectF plot = map.plotRect();
        // Groups keep the order in which their colours first appear, so where bands overlap the
        // later colour group lies on top, whatever the order of the single trades.
        std::vector<std::pair<QRgb, std::vector<QRect>>> byColor;
        for (const Span &span : spans) {
            if (!std::isfinite(span.from) || !std::isfinite(span.to) || span.color.alpha() == 0)
                continue;
            // Either end may come first. Clamping puts a band that lies wholly outside the view on
            // one edge with no width, and the empty check below then drops it.
            const double x0 = std::clamp(map.x(std::min(span.from, span.to)), plot.left(), plot.right());
            const double x1 = std::clamp(map.x(std::max(span.from, span.to)), plot.left(), plot.right());
            const QRect device = QRectF(x0 * ctx.dpr, plot.top() * ctx.dpr, (x1 - x0) * ctx.dpr, plot.height() * ctx.dpr).toRect();
            if (device.isEmpty())
                continue;
            auto it = std::find_if(byColor.begin(), byColor.end(), [&](const auto &e) { return e.first == span.color.rgba(); });
            if (it == byColor.end())
                it = byColor.insert(byColor.end(), {span.color.rgba(), {}});
            it->second.push_back(device);
        }
        // fromRgba brings back the alpha stored with the key; without it the bands would hide the
        // grid.
        for (const auto &[color, rects] : byColor)
            plot::detail::fillDeviceRects(painter, rects, QColor::fromRgba(color), ctx.dpr);
    }
};

// The profile lines. Zoomed out (more rows than device pixel columns), each line is put down as
// one span per device column, from the lowest to the highest place the line passes in that column
// (its points there and where its segments cross the column's edges), widened so that the ink of
// a column matches a stroke of the pen's width at the column's slope, with the end rows covered in
// part; that is the picture of the stroked polyline at a fraction of its cost. Zoomed in, or on a
// painter whose pixels cannot be reached, each line is stroked as a line layer.
class MacdProfileLines : public plot::Layer {
public:
    using plot::Layer::Layer;

    // Shared and read-only: a frame of a move gets new line layers in place of changed ones.
    std::vector<std::shared_ptr<const plot::LineLayer>> lines;

    // Answers with the smallest index from which a line differs from the same line of the previous
    // layer. Another kind of layer, another name or another number of lines gives no answer, and
    // so does a single line that cannot tell.
    std::optional<int> changedFrom(const plot::Layer &previous) const override
    {
        const auto *p = dynamic_cast<const MacdProfileLines *>(&previous);
        if (!p || p->name() != name() || p->lines.size() != lines.size())
            return std::nullopt;
        std::optional<int> from = plot::kUnchangedLayer;
        for (size_t k = 0; k < lines.size() && from; ++k) {
            const std::optional<int> f = lines[k]->changedFrom(*p->lines[k]);
            from = f ? std::optional<int>(std::min(*from, *f)) : std::nullopt;
        }
        return from;
    }

    void paint(QPainter &painter, const plot::PaintContext &ctx) const override
    {
        const plot::CoordinateMap &map = ctx.map;
        if (!map.isValid())
            return;
        widget_kit::RasterTarget target(painter);
        const double scale = target.isValid() ? target.scale() : ctx.dpr;
        // Rows less than one device pixel apart go through the column method below. 2000 rows over
        // 800 units at a scale of 1 are 0.4 pixel apart and take it; 1500 rows at a scale of 2 are
        // about 1.07 apart and are stroked. A scale that differs from ctx.dpr is stroked as well.
        if (!target.isValid() || map.pxPerX() * scale >= 1.0 || std::abs(scale - ctx.dpr) > 1e-9) {
            for (const auto &line : lines)
                line->paint(painter, ctx);
            return;
        }
        const QRect clip = target.clip();
        if (clip.isEmpty())
            return;
        const QRectF plotRect = map.plotRect();
        const double ax = map.x(0), bx = map.pxPerX();
        const int columns = clip.width();
        const size_t columnCount = size_t(columns);
        // Allocated once and reused for each line: lo and hi hold the line's own reach in a
        // column, the other two that reach after the pen's width is added.
        std::vector<double> lo(columnCount), hi(columnCount), wideLo(columnCount), wideHi(columnCount);
        for (const auto &line : lines) {
            const plot::Series &v = line->values;
            const int n = int(v.size());
            const plot::IndexRange range = map.visibleIndexRange(n);
            if (range.isEmpty() || line->color.alpha() == 0 || !line->stroke)
                continue;
            // An untouched column has a lowest place above its highest one. The first real value
            // replaces both, and the blending loop recognises a column left as it was.
            std::fill(lo.begin(), lo.end(), std::numeric_limits<double>::infinity());
            std::fill(hi.begin(), hi.end(), -std::numeric_limits<double>::infinity());
            auto extend = [&](int column, double a, double b) {
                const int k = column - clip.left();
                // Segments may begin or end beyond the clip; their part in a column outside it is
                // ignored.
                if (k < 0 || k >= columns)
                    return;
                lo[size_t(k)] = std::min({lo[size_t(k)], a, b});
                hi[size_t(k)] = std::max({hi[size_t(k)], a, b});
            };
            auto deviceYOf = [&](double value) {
                return target.deviceY(plot::detail::clampPixel(map.y(value), plotRect.top(), plotRect.bottom()));
            };
            const int first = std::max(range.first, 0), last = std::min(range.last, n - 1);
            // The 0 for an absent value is a placeholder that is never drawn, since the presence
            // flags are checked before either y is used.
            double x0 = target.deviceX(ax + bx * first), y0 = plot::isAbsent(v[size_t(first)]) ? 0 : deviceYOf(v[size_t(first)]);
            bool present0 = !plot::isAbsent(v[size_t(first)]);
            for (int i = first + 1; i <= last; ++i) {
                const bool present1 = !plot::isAbsent(v[size_t(i)]);
                const double x1 = target.deviceX(ax + bx * i), y1 = present1 ? deviceYOf(v[size_t(i)]) : 0;
                // A segment needs both ends, so gaps stay open. A lone value between two gaps
                // leaves no ink here, which matches isolatedDots being off on these lines.
                if (present0 && present1) {
                    const int c0 = int(std::floor(x0)), c1 = int(std::floor(x1));
                    if (c0 == c1) {
                        extend(c0, y0, y1);
                    } else {
                        // The segment is shorter than a column: it crosses at most one edge.
                        const double edge = c0 + 1;
                        // Where the segment meets the edge, by proportion: from (10.4, 50) to
                        // (11.2, 58) the edge at 11 is 0.75 of the way, so y is 56. Column 10 then
                        // covers 50 to 56 and column 11 covers 56 to 58. The columns differ here,
                        // so x1 - x0 is not zero.
                        const double yEdge = y0 + (y1 - y0) * (edge - x0) / (x1 - x0);
                        extend(c0, y0, yEdge);
                        for (int c = c0 + 1; c < c1; ++c)
                            extend(c, yEdge, yEdge);
                        extend(c1, yEdge, y1);
                    }
                }
                // The end of this segment starts the next one, present or not; a skipped gap must
                // still move x0 on.
                x0 = x1;
                y0 = y1;
                present0 = present1;
            }
            // The pen: the width a thin line is stroked at (one device pixel at most, at least one).
            const double pen = std::max(1.0, std::min(line->width, 1.0) * scale);
            // The pen in whole columns, split around the centre column. A pen of 2 gives before =
            // 0 and after = 1, so column k joins its own reach with that of k - 1 and the line
            // grows one column to the right. A pen of 3 grows one column to each side.
            const int across = std::max(1, int(std::lround(pen)));
            const int before = (across - 1) / 2, after = across - 1 - before;
            for (int k = 0; k < columns; ++k) {
                double a = std::numeric_limits<double>::infinity(), b = -a;
                for (int j = std::max(0, k - after); j <= std::min(columns - 1, k + before); ++j) {
                    a = std::min(a, lo[size_t(j)]);
                    b = std::max(b, hi[size_t(j)]);
                }
                wideLo[size_t(k)] = a;
                wideHi[size_t(k)] = b;
            }
            const QRgb color = qPremultiply(line->color.rgba());
            for (int k = 0; k < columns; ++k) {
                const double a = wideLo[size_t(k)], b = wideHi[size_t(k)];
                // Written as a negation so that a column without ink, whose bounds are still the
                // crossed infinities, is skipped.
                if (!(b >= a))
                    continue;
                const double rise = b - a;
                // A stroke of this width at this slope covers pen * sqrt(1 + rise * rise) of a
                // column's height, and the missing part is shared between both ends. A flat line
                // with a pen of 1 gets 0.5 on each side, one full pixel; a rise of 3 needs about
                // 3.16 and gets 0.08.
                const double pad = std::max(0.0, (pen * std::sqrt(1 + rise * rise) - rise) / 2);
                target.blendColumnSpan(clip.left() + k, a - pad, b + pad, color);
            }
        }
    }
};

// The turning points: few are drawn one by one, many are stamped from a sprite per kind and
// colour drawn by the same painter.
class MacdTurningPoints : public plot::ScatterLayer {
public:
    using plot::ScatterLayer::ScatterLayer;

    void paint(QPainter &p, const plot::PaintContext &ctx) const override
    {
        const plot::CoordinateMap &map = ctx.map;
        if (!map.isValid() || points.empty() || !painter)
            return;
        const double lo = map.visibleMinX() - margin, hi = map.visibleMaxX() + margin;
        int shown = 0;
        // Adds up booleans: a point counts when it lies in the widened visible range and has a
        // finite y. The loop below repeats the same test.
        for (const plot::ScatterPoint &pt : points)
            shown += pt.x >= lo && pt.x <= hi && std::isfinite(pt.y);
        if (shown <= kDirectTurningPoints) {
            plot::ScatterLayer::paint(p, ctx);
            return;
        }
        // One image per kind and colour. Acceleration points take their profile's colour, so
        // several sprites can share a tag.
        struct Sprite {
            int tag;
            QRgb color;
            QImage image;
        };
        std::vector<Sprite> sprites;
        // The largest marker, a circle of radius 2.5 with a pen of 1, is 6 units across and fits
        // into 8 with room for soft edges. A larger marker in the painter callback needs a larger
        // extent here.
        const double dpr = ctx.dpr, extent = 8;
        const int side = int(std::ceil(extent * dpr));
        for (const plot::ScatterPoint &pt : points) {
            if (!(pt.x >= lo && pt.x <= hi) || !std::isfinite(pt.y))
                continue;
            auto it = std::find_if(sprites.begin(), sprites.end(), [&](const Sprite &s) { return s.tag == pt.tag && s.color == pt.color.rgba(); });
            if (it == sprites.end()) {
                QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                image.setDevicePixelRatio(dpr);
                QPainter sp(&image);
                // The marker is drawn at the image's centre; the same half side is subtracted
                // again when the image is placed, which puts the centre on the point.
                painter(sp, pt, QPointF(side / dpr / 2, side / dpr / 2));
                // The painter must end before the image is moved into the list.
                sp.end();
                it = sprites.insert(sprites.end(), Sprite{pt.tag, pt.color.rgba(), std::move(image)});
            }
            const QPointF at = map.point(pt.x, pt.y);
            p.drawImage(QPointF(at.x() - side / dpr / 2, at.y() - side / dpr / 2), it->image);
        }
    }

private:
    // Up to this many visible points the base class draws each by itself, at its exact place.
    static constexpr int kDirectTurningPoints = 64;
};
} // namespace

// Compares each row with the one before, so row 0 can have no transition. Rows where nothing
// changed are left out, and the result is in rising row order, which buildMacdChartData relies on
// when it fills its maps. Samples of unequal length throw, as an index would no longer mean the
// same row in both.
std::vector<MacdTransition> detectMacdTransitions(const std::vector<std::optional<double>> &h,
                                                  const std::vector<std::optional<QString>> &d)
{
    if (h.size() != d.size())
        throw std::invalid_argument("Histogram and direction samples must have equal length");
    std::vector<MacdTransition> out;
    // Normalises again because callers may pass raw texts; samples from readProfiles are already
    // in this form.
    auto dir = [&](size_t j) -> std::optional<QString> {
        if (!d[j])
            return std::nullopt;
        const QString t = d[j]->trimmed().toUpper();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    for (size_t j = 1; j < h.size(); ++j) {
        MacdTransition t;
        t.row = int(j);
        t.crossover = crossoverOf(h[j - 1], h[j]);
        // Equal texts are the same direction; only differing ones are compared as directions.
        if (d[j - 1] && d[j] && *d[j - 1] != *d[j]) {
            // Texts that differ just in case or outer spaces end up equal here and are no change.
            // A step to or from a blank direction is none either, since both sides must be
            // present.
            const auto da = dir(j - 1), db = dir(j);
            t.directionChanged = da && db && *da != *db;
        }
        // Two phases are compared and each needs two values, so the first row that can show an
        // acceleration is row 2, and a gap two rows back rules it out.
        if (j >= 2 && h[j - 2]) {
            const MacdMomentumPhase phase = macdMomentumPhase(h[j], h[j - 1]);
            const MacdMomentumPhase previous = macdMomentumPhase(h[j - 1], h[j - 2]);
            // Marks the row where a strengthening phase begins; a run that stays in the same phase
            // adds no further marks.
            t.acceleration = isStrengthening(phase) && phase != previous;
        }
        if (t.crossover || t.directionChanged || t.acceleration)
            out.push_back(t);
    }
    return out;
}

// A visibleLast that lies before the first row shown means up to the end: with 100 rows, 20 and -1
// give 20 to 99. A first beyond the data is pulled back to the last row, and no rows give the
// default range.
plot::IndexRange macdVisibleRange(int n, int visibleFirst, int visibleLast)
{
    if (n < 1)
        return {};
    const int first = std::clamp(visibleFirst, 0, n - 1);
    int last = n - 1;
    if (visibleLast >= first)
        last = std::clamp(visibleLast, first, n - 1);
    return {first, last};
}

// Reads the samples of all profiles anew on each call; chart builds use those kept in the form.
double macdHalfRange(const MacdHistoryRows &rows, int first, int last)
{
    return halfRangeOf(readProfiles(rows.rows, rows.profiles), first, last);
}

// The first row whose key is not below the given one, found by binary search, so the row keys must
// be in ascending order. With keys A, C, E the key D gives 2 and F gives 3, one past the last row.
// An empty key gives -1, which callers read as no time at all.
int placeTimeKey(const QStringList &rowKeys, const QString &key)
{
    if (key.isEmpty())
        return -1;
    return int(std::lower_bound(rowKeys.begin(), rowKeys.end(), key) - rowKeys.begin());
}

std::vector<MacdTradeMark> placeMacdTrades(const std::vector<MacdTrade> &trades, const QStringList &rowKeys)
{
    std::vector<MacdTradeMark> out;
    const int n = int(rowKeys.size());
    if (n == 0)
        return out;
    for (const MacdTrade &t : trades) {
        const QString &entryKey = t.entryKey;
        const int e = placeTimeKey(rowKeys, entryKey);
        // A trade without an entry time, or one entered after the last row, has no place on the
        // chart.
        if (e < 0 || e == n)
            continue;
        const QString &exitKey = t.exitKey;
        const int x = placeTimeKey(rowKeys, exitKey);
        // A trade that closed before the first row is dropped. One that entered before it and is
        // still open there, or closed later, stays and starts at row 0.
        if (x >= 0 && exitKey < rowKeys.front())
            continue;
        MacdTradeMark m;
        m.from = e;
        // Without an exit the band runs to the last row, and an exit past the data stops there
        // too. With 10 rows and an entry on row 4, no exit ends at 9. An exit on row 4 gives an
        // end of 4, which the next line widens to 4.3.
        const int end = std::clamp(x >= 0 ? x : n - 1, e, n - 1);
        m.to = std::max(double(end), e + kMinTradeSpan);
        const std::optional<double> &pnl = t.pnl;
        // A missing or zero result is shaded as open even when the trade has an exit.
        m.shade = x < 0 || !pnl || *pnl == 0 ? MacdTradeShade::open : *pnl > 0 ? MacdTradeShade::profit : MacdTradeShade::loss;
        // An entry before the first row was placed on row 0, but a line there would show a time
        // that is not the entry's, so it gets neither line nor label.
        if (rowKeys.front() <= entryKey) {
            m.entryLine = e;
            m.entryLabel = QStringLiteral("E") + (t.isLong ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"));
        }
        // An exit after the last row gives x == n: no exit line is drawn, though the band still
        // takes its profit or loss shade.
        if (x >= 0 && x < n) {
            m.exitLine = end;
            m.exitLabel = !pnl || *pnl == 0 ? QStringLiteral("X") : *pnl > 0 ? QStringLiteral("X+") : QStringLiteral("X\u2212");
        }
        out.push_back(m);
    }
    return out;
}

// Everything that depends on the reply and the profiles alone, so scrolling, zooming and toggles
// can reuse it. It is filled once and then shared as const between threads. The rows are raw
// pointers that come with history, which is why the form holds history as well.
struct MacdReplyForm {
    std::shared_ptr<const MacdHistoryRows> history;
    QStringList profiles;
    QList<const json::Object *> rows;
    QStringList rowKeys;
    // When two rows share a key the later one stays, because insert replaces.
    QHash<QString, int> rowOf;
    std::vector<std::optional<double>> prices;
    std::vector<ProfileSamples> samples;
    std::vector<std::vector<MacdTransition>> transitions;  // per profile
    std::vector<MacdTrade> trades;
};

// Takes its input by value or const reference and touches no widget, so it runs on the pool from
// prepareForm and directly from buildMacdChartData. Without a held reply it still returns a form,
// with empty rows, so the result itself is never null.
std::shared_ptr<const MacdReplyForm> prepareMacdReply(std::shared_ptr<const MacdHistoryRows> history, const QStringList &profiles)
{
    auto f = std::make_shared<MacdReplyForm>();
    f->history = std::move(history);
    f->profiles = profiles;
    if (!f->history || !f->history->held)
        return f;
    const json::Object &r = *f->history->held;
    f->rows = f->history->rows;
    f->trades = readMacdTrades(r);
    const int n = int(f->rows.size());
    f->rowKeys.reserve(n);
    f->rowOf.reserve(n);
    for (int i = 0; i < n; ++i) {
        f->rowKeys << timestampKey(f->rows[i]->if_contains("timestamp"));
        f->rowOf.insert(f->rowKeys.back(), i);
    }
    // Prices are joined to rows by time key and not by position, as the two lists may differ in
    // length. A close that cannot be read is not stored, and a later price for the same key
    // replaces an earlier one.
    QHash<QString, double> priceOf;
    priceOf.reserve(n);
    for (const json::Object *p : listOf(r, "price_data"))
        if (std::optional<double> close = json::number(p->if_contains("close")))
            priceOf.insert(timestampKey(p->if_contains("timestamp")), *close);
    // Rows without a matching price stay empty and become gaps in the price line.
    f->prices.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        if (auto it = priceOf.constFind(f->rowKeys[i]); it != priceOf.constEnd())
            f->prices[size_t(i)] = *it;
    f->samples = readProfiles(f->rows, f->profiles);
    f->transitions.reserve(f->samples.size());
    for (const ProfileSamples &s : f->samples)
        f->transitions.push_back(detectMacdTransitions(s.histogram, s.direction));
    return f;
}

// Builds a full model for one input and returns empty data when there is no reply. The order in
// which layers are pushed is the order in which they lie over one another. Lists per row and per
// profile keep the same indices as the reply, which the readout and the hover code depend on.
MacdChartData buildMacdChartData(const MacdChartInput &in, bool compact)
{
    MacdChartData d;
    if (!in.history || !in.history->held)
        return d;
    const json::Object &reply = *in.history->held;
    // The form is used just when it was made from this very reply and these profiles. Otherwise,
    // as while the background job still runs, the same preparation is done here at once.
    const std::shared_ptr<const MacdReplyForm> form = in.form && in.form->history == in.history && in.form->profiles == in.profiles
                                                          ? in.form
                                                          : prepareMacdReply(in.history, in.profiles);
    d.history = form->history;
    d.profiles = in.profiles;
    d.rowKeys = form->rowKeys;
    d.prices = form->prices;
    const QHash<QString, int> &rowOf = form->rowOf;
    const int n = d.rowCount();

    const plot::IndexRange visible = macdVisibleRange(n, in.visibleFirst, in.visibleLast);
    const std::vector<ProfileSamples> &samples = form->samples;
    // Taken over the visible rows, so the vertical scale changes as the chart is scrolled or
    // zoomed.
    const double h = d.halfRange = halfRangeOf(samples, visible.first, visible.last);
    for (int i = visible.first; i <= visible.last; ++i)
        if (const auto &p = d.prices[size_t(i)]) {
            d.lowest = d.lowest ? std::min(*d.lowest, *p) : *p;
            d.highest = d.highest ? std::max(*d.highest, *p) : *p;
        }

    auto model = std::make_shared<plot::PlotModel>();
    // The right bound is at least 1, so a single row does not give a range of no width.
    model->bounds = {0, double(std::max(n - 1, 1)), -h, h};
    d.axes.halfRange = h;
    d.axes.leftInterval = h / 2;
    // Without these values in the axes the price side has nothing to label; d.lowest and d.highest
    // stay set either way.
    if (in.showPrice) {
        d.axes.lowestPrice = d.lowest;
        d.axes.highestPrice = d.highest;
    }
    const auto rowTimestamp = [&d](int i) { return historyTimestampOf(*d.history->rows[i]); };
    model->axes = buildHistoryAxisTitles(d.rowCount(), rowTimestamp, widget_kit::chartLabelStep(visible.size()), false,
                                         d.axes, compact, in.timeZone);
    const ui::ColorScheme &c = ui::theme().colors();

    // Trade spans lie under the series.
    std::vector<MacdTradeMark> trades;
    // The placed trades are kept in the outer variable because the marks layer, pushed last, needs
    // them again for its lines and labels.
    if (in.showTrades && n > 0) {
        trades = placeMacdTrades(form->trades, d.rowKeys);
        auto spans = std::make_shared<MacdTradeSpans>(QStringLiteral("macd-trade-spans"));
        for (const MacdTradeMark &t : trades) {
            const QColor shade = t.shade == MacdTradeShade::profit ? tradeProfitColor()
                                 : t.shade == MacdTradeShade::loss ? tradeLossColor()
                                                                   : tradeOpenColor();
            spans->spans.push_back({t.from, t.to, historyWithOpacity(shade, kShadeOpacity)});
        }
        model->layers.push_back(spans);
    }
    model->layers.push_back(std::make_shared<plot::GridSpec>(QStringLiteral("macd-grid"), c.outlineVariant, 1));

    // Histogram lines and their turning points.
    const ProfileColors colors = profileColors(d.profiles);
    auto dots = std::make_shared<MacdTurningPoints>(QStringLiteral("macd-turning-points"));
    const QColor background = c.surface;
    const QColor up = macdBiasColor(MacdDirectionBias::bullish), down = macdBiasColor(MacdDirectionBias::bearish);
    const QColor caution = settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCautionAmber));
    // One map per profile at the profile's own index; macdReadoutLines looks transitions up by the
    // same index.
    d.transitions.resize(size_t(d.profiles.size()));
    auto profileLines = std::make_shared<MacdProfileLines>(QStringLiteral("macd-profile-lines"));
    for (int p = 0; p < d.profiles.size(); ++p) {
        const QString &key = d.profiles[p];
        plot::Series values = samples[size_t(p)].drawn;
        // A profile missing from the colour table has its acceleration points drawn in grey.
        const bool known = colors.end() != std::find_if(colors.begin(), colors.end(), [&](const auto &e) { return e.first == key.trimmed(); });
        const QColor color = profileColor(colors, key.trimmed());
        auto &placed = d.transitions[size_t(p)];
        for (const MacdTransition &t : form->transitions[size_t(p)]) {
            // The transitions come in rising row order, so the hint at the end makes each
            // insertion constant in time.
            placed.insert_or_assign(placed.end(), t.row, t);
            // A row without a drawn value has nowhere to put a dot, but its transition is already
            // stored and still shows in the readout.
            if (plot::isAbsent(values[size_t(t.row)]))
                continue;
            plot::ScatterPoint pt;
            pt.x = t.row;
            pt.y = values[size_t(t.row)];
            // One dot per row and profile, with the crossover first, then the direction change,
            // then the acceleration. A row that has both a crossover and a new direction shows the
            // crossover's circle; the readout names both.
            pt.tag = t.crossover ? (*t.crossover == MacdCrossoverDirection::bullish ? 1 : 2) : t.directionChanged ? 3 : 4;
            pt.color = pt.tag == 1 ? up : pt.tag == 2 ? down : pt.tag == 3 ? caution
                                                                           : (known ? color : QColor::fromRgba(kAccelerationGrey));
            dots->points.push_back(pt);
        }
        auto line = std::make_shared<plot::LineLayer>(QStringLiteral("macd-profile:") + key, std::move(values), color, 1.2);
        line->isolatedDots = false;
        profileLines->lines.push_back(line);
        // The model keeps each profile's points for the hit test; the lines layer strokes them.
        auto points = std::make_shared<plot::LineLayer>(*line);
        // Stroking is off in this copy, or each line would be painted twice.
        points->stroke = false;
        model->layers.push_back(points);
    }
    model->layers.push_back(profileLines);
    // The background is captured by value because the callback runs at paint time, long after this
    // function has returned. Circles stand for crossovers, squares for direction changes and small
    // rings for accelerations.
    dots->painter = [background](QPainter &painter, const plot::ScatterPoint &pt, const QPointF &px) {
        painter.setRenderHint(QPainter::Antialiasing);
        switch (pt.tag) {
        case 1:
        case 2:
            painter.setPen(QPen(background, 1));
            painter.setBrush(pt.color);
            painter.drawEllipse(px, 2.5, 2.5);
            break;
        case 3:
            painter.setPen(QPen(background, 1));
            painter.setBrush(pt.color);
            painter.drawRect(QRectF(px.x() - 2.25, px.y() - 2.25, 4.5, 4.5));
            break;
        default:
            painter.setPen(QPen(pt.color, 1.2));
            painter.setBrush(background);
            painter.drawEllipse(px, 1.8, 1.8);
        }
    };

    // The price shares the histogram's axis: the lowest visible price maps to -h and the highest
    // to h. With prices from 100 to 110 and h = 0.6, a close of 107.5 lands at 0.3. Prices outside
    // the visible rows may fall beyond the bounds. When lowest and highest are equal the line runs
    // at 0, which avoids a division by zero.
    if (in.showPrice && d.lowest && d.highest) {
        plot::Series values(static_cast<size_t>(n), plot::kAbsent);
        const double lo = *d.lowest, hi = *d.highest;
        for (int i = 0; i < n; ++i)
            if (const auto &p = d.prices[size_t(i)])
                values[size_t(i)] = hi == lo ? 0.0 : -h + (*p - lo) / (hi - lo) * 2 * h;
        auto price = std::make_shared<plot::LineLayer>(QStringLiteral("macd-price"), std::move(values),
                                                       historyWithOpacity(c.onSurface, kPriceOpacity), 1);
        price->dashes = {6, 4};
        price->isolatedDots = false;
        model->layers.push_back(price);
    }
    model->layers.push_back(dots);
    model->layers.push_back(std::make_shared<plot::HLine>(QStringLiteral("macd-zero"), 0, c.outline, 1.1));

    // Event lines, then trade entry and exit lines.
    std::vector<MacdEventMark> events;
    if (in.showEvents)
        for (const char *list : {"signal_events", "divergences"})
            for (const json::Object *e : listOf(reply, list)) {
                // Events need an exact time match; one whose key belongs to no row is left out.
                auto it = rowOf.constFind(timestampKey(e->if_contains("timestamp")));
                if (it == rowOf.constEnd())
                    continue;
                const QString code = eventCode(*e);
                events.push_back({*it, signalEventSymbol(code), signalEventColor(code)});
            }
    auto marks = std::make_shared<MacdMarks>(QStringLiteral("macd-marks"));
    marks->events = std::move(events);
    marks->trades = std::move(trades);
    marks->symbolFont = ui::theme().font(compact ? 10 : 12, QFont::Bold);
    marks->tradeFont = ui::theme().font(ui::scaledFontSize(compact, 10), QFont::Bold);
    marks->text = c.onSurface;
    marks->entry = settings::chartRoleColor(settings::ChartColor::TradeEntry);
    marks->exit = settings::chartRoleColor(settings::ChartColor::TradeExit);
    model->layers.push_back(marks);
    d.model = model;
    return d;
}

// Collects the values a move animates: the profile lines first, then the price, in layer order.
// The unstroked copies kept for the hit test are left out, so they hold the target's values during
// a move.
widget_kit::SeriesSet macdDrawnValues(const plot::PlotModel &model)
{
    widget_kit::SeriesSet out;
    for (const plot::LayerPtr &layer : model.layers) {
        if (const auto *lines = dynamic_cast<const MacdProfileLines *>(layer.get()))
            for (const auto &line : lines->lines)
                out.push_back(line->values);
        else if (layer->name() == QLatin1String("macd-price"))
            if (const auto *price = dynamic_cast<const plot::LineLayer *>(layer.get()))
                out.push_back(price->values);
    }
    return out;
}

// Returns the target model itself when the values do not fit it in number or length, so a mismatch
// shows the final picture and not a half-moved one.
plot::PlotModelPtr macdMovedModel(const plot::PlotModelPtr &model, const widget_kit::SeriesSet &values)
{
    if (!model)
        return model;
    // Only the stroked lines take the frame's values: the layers they replace are copied with
    // them, the rest of the model is shared with the target.
    auto moved = std::make_shared<plot::PlotModel>(*model);
    size_t next = 0;
    // Hands out the next set of values in the order macdDrawnValues collected them. The counter
    // moves on just when a line takes its values.
    auto take = [&](const plot::LineLayer &line) -> std::shared_ptr<plot::LineLayer> {
        if (next >= values.size() || values[next].size() != line.values.size())
            return nullptr;
        auto copy = std::make_shared<plot::LineLayer>(line);
        copy->values = values[next++];
        return copy;
    };
    for (plot::LayerPtr &layer : moved->layers) {
        if (const auto *lines = dynamic_cast<const MacdProfileLines *>(layer.get())) {
            auto frame = std::make_shared<MacdProfileLines>(lines->name());
            frame->lines.reserve(lines->lines.size());
            for (const auto &line : lines->lines) {
                auto copy = take(*line);
                if (!copy)
                    return model;
                frame->lines.push_back(std::move(copy));
            }
            // Replaces the pointer in the copied layer list; the target model keeps its own layer.
            layer = std::move(frame);
        } else if (layer->name() == QLatin1String("macd-price")) {
            const auto *price = dynamic_cast<const plot::LineLayer *>(layer.get());
            auto copy = price ? take(*price) : nullptr;
            if (!copy)
                return model;
            layer = std::move(copy);
        }
    }
    // Values left over mean the set belongs to another shape, such as a model that still had a
    // price line.
    return next == values.size() ? plot::PlotModelPtr(std::move(moved)) : model;
}

// Called on the main thread for the row shown and on a pool thread for each row when heights are
// measured, so it must work from its arguments and leave widgets alone.
widget_kit::ReadoutLines macdReadoutLines(const l10n::AppLocalizations &l, const MacdChartData &d, const MacdChartInput &in, int r)
{
    widget_kit::ReadoutLines out;
    // An empty chart asks for row -1 and gets no lines.
    if (r < 0 || r >= d.rowCount() || !in.history || !in.history->held)
        return out;
    const json::Object &row = *d.history->rows[r];
    const QString price = QStringLiteral("price");
    const auto &p = d.prices[size_t(r)];
    out.push_back({{widget_kit::columnLabel(nullptr, price), {}, QFont::Normal},
                   {QStringLiteral(" "), {}, QFont::Normal},
                   {p ? numtext::formatAmount(*p) : QStringLiteral("-"), {}, 600}});

    // One entry per profile, with an empty one where a reading is missing, so the list matches the
    // profiles in number and order.
    QList<std::optional<QString>> directions;
    for (const QString &key : d.profiles)
        directions << directionText(readingOf(row, key));
    const MacdProfileAgreement agreement = macdProfileAgreement(directions);
    out.push_back({{l.shProfileAgreement() + QStringLiteral(": "), {}, QFont::Normal},
                   {macdBiasLabel(l, agreement.bias), macdBiasColor(agreement.bias), 600},
                   {QStringLiteral(" %1/%2").arg(agreement.agreeing).arg(d.profiles.size()), {}, QFont::Normal}});

    for (int pi = 0; pi < d.profiles.size(); ++pi) {
        const json::Object *reading = readingOf(row, d.profiles[pi]);
        if (!reading)
            continue;
        const json::Value *dir = reading->if_contains("direction");
        // Missing numbers print as 0. The phase comes from the reading's own "prev_histogram",
        // whereas detectMacdTransitions compares with the previous row, so the two can disagree
        // when the rows do not follow one another directly.
        QString line = QStringLiteral("  DIF ") + numtext::formatAmount(sample(reading, "dif").value_or(0)) + QStringLiteral("  DEA ")
                       + numtext::formatAmount(sample(reading, "dea").value_or(0)) + QStringLiteral("  H ")
                       + numtext::formatAmount(sample(reading, "histogram").value_or(0)) + QStringLiteral("  ")
                       + phaseText(l, macdMomentumPhase(sample(reading, "histogram"), sample(reading, "prev_histogram")));
        const auto &ts = d.transitions[size_t(pi)];
        // Lists whatever applies to this row, where the chart's dot shows just the first in rank.
        if (auto it = ts.find(r); it != ts.end()) {
            QStringList parts;
            if (it->second.crossover)
                parts << (*it->second.crossover == MacdCrossoverDirection::bullish ? l.shBullishCrossover() : l.shBearishCrossover());
            if (it->second.directionChanged)
                parts << l.shDirectionChanged();
            if (it->second.acceleration)
                parts << l.shMomentumAcceleration();
            line += QStringLiteral("  \u2022 ") + parts.join(QStringLiteral(", "));
        }
        out.push_back({{d.profiles[pi] + QLatin1Char(' '), {}, QFont::Normal},
                       {formatDirection(l, SignalValue(dir), QStringLiteral("-")), macdBiasColor(biasOfValue(dir)), 600},
                       {line, {}, QFont::Normal}});
    }

    const QString key = d.rowKeys[r];
    if (in.showEvents)
        for (const char *list : {"signal_events", "divergences"})
            for (const json::Object *e : listOf(*in.history->held, list)) {
                if (timestampKey(e->if_contains("timestamp")) != key)
                    continue;
                const QString code = eventCode(*e);
                const QString upper = code.trimmed().toUpper();
                // The tables are tried in turn until one knows the code. The two setup codes fall
                // back to the code itself, which ends the search for them. For other codes the
                // last resort is the code with spaces for underscores, so "SOME_CODE" reads "SOME
                // CODE".
                std::optional<QString> label = formatTableSpecificValue(l, QStringLiteral("macd_states"), QStringLiteral("action"), SignalValue(code));
                if (!label && upper == QLatin1String("EARLY_WATCH"))
                    label = formatTableSpecificValue(l, QStringLiteral("macd_states"), QStringLiteral("setup"), SignalValue(QStringLiteral("early_watch"))).value_or(code);
                if (!label && upper == QLatin1String("PULLBACK"))
                    label = formatTableSpecificValue(l, QStringLiteral("macd_states"), QStringLiteral("setup"), SignalValue(QStringLiteral("pullback"))).value_or(code);
                if (!label)
                    label = formatTableSpecificValue(l, QStringLiteral("trend_states"), QStringLiteral("trend"), SignalValue(code));
                if (!label)
                    label = formatTableSpecificValue(l, QStringLiteral("reversal_states"), QStringLiteral("signal"), SignalValue(code));
                out.push_back({{QStringLiteral("\u25C6 ") + label.value_or(QString(code).replace(QLatin1Char('_'), QLatin1Char(' '))), {}, QFont::Normal}});
            }
    // Entry and exit are checked separately, so a trade that opens and closes on one row gives two
    // lines. The match is by equal key, while placeMacdTrades moves a time between two rows on to
    // the later one.
    if (in.showTrades)
        for (const json::Object *t : listOf(*in.history->held, "trade_events")) {
            if (timestampKey(t->if_contains("entry_time")) == key) {
                const json::Value *dir = t->if_contains("direction");
                out.push_back({{QStringLiteral("\u25CF ") + widget_kit::columnLabel(nullptr, QStringLiteral("entry_price")) + QLatin1Char(' '), {}, QFont::Normal},
                               {formatDirection(l, SignalValue(dir)), macdBiasColor(biasOfValue(dir)), 600},
                               {QLatin1Char(' ') + numtext::formatAmount(json::number(t->if_contains("entry_price")).value_or(0)), {}, QFont::Normal}});
            }
            if (timestampKey(t->if_contains("exit_time")) == key) {
                const QString reasonCode = json::memberText(*t, "exit_reason");
                // A reason without a translation is shown as its code; an empty one is left out
                // below.
                const QString reason = formatTableSpecificValue(l, QStringLiteral("strategy_trades"), QStringLiteral("exit_reason"), SignalValue(reasonCode)).value_or(reasonCode);
                QStringList parts{QStringLiteral("\u25CF"), widget_kit::columnLabel(nullptr, QStringLiteral("exit_price")),
                                  numtext::formatAmount(json::number(t->if_contains("exit_price")).value_or(0)),
                                  widget_kit::columnLabel(nullptr, QStringLiteral("pnl")),
                                  numtext::formatAmount(json::number(t->if_contains("pnl")).value_or(0))};
                if (!reason.isEmpty())
                    parts << reason;
                out.push_back({{parts.join(QLatin1Char(' ')), {}, QFont::Normal}});
            }
        }
    return out;
}

// Wires the readout, the plot frame and the transition together. The frame gets a pointer to the
// state's transform and the callbacks use the state by reference, so the state must outlive the
// chart. Nothing is drawn until refresh is called.
MacdProfileChart::MacdProfileChart(SignalHistoryState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kReadoutGap);
    m_readout = new widget_kit::ChartReadout(QString::fromLatin1(kReadoutKey), true);
    m_readout->setBackground(plot::readoutBackgroundColor());
    column->addWidget(m_readout);
    widget_kit::ChartFrameParams params;
    params.transform = &state.macdTransform();
    params.maxScale = [this] { return m_state.macdPaging().maxScale; };
    params.panelKey = QStringLiteral("macd-panel");
    params.pointerDown = [this](const plot::PointerEvent &e) { m_state.pointerDown(HistoryMode::macd, e); };
    params.pointerMove = [this](const plot::PointerEvent &e, double dx) { m_state.pointerMove(HistoryMode::macd, e, dx); };
    params.pointerUp = [this](const plot::PointerEvent &e) { m_state.pointerUp(HistoryMode::macd, e); };
    params.onPointer = [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        // A pointer event that does not continue the interaction clears the hover index, so the
        // readout goes back to the last row. The state is written just when the index changes,
        // which keeps moves within one row quiet.
        const std::optional<int> index = e.continuesInteraction() ? widget_kit::chartHoverIndex(hit, m_data.rowCount()) : std::nullopt;
        if (index != m_state.macdPaging().hoverIndex)
            m_state.setHoverIndex(HistoryMode::macd, index);
    };
    m_frame = new widget_kit::ChartFrame(params);
    column->addWidget(m_frame, 1);
    // The frames of a move draw the target model with the lines at the frame's values; the last
    // one hands the plot the target model itself.
    m_transition = new widget_kit::DataTransition(
        [this](const widget_kit::SeriesSet &values) {
            // Values that arrive while no move is running are ignored, as refresh sets the model
            // itself at the end of a build.
            if (m_transition && m_transition->running())
                m_frame->plot()->setModel(macdMovedModel(m_data.model, values));
        },
        this);
    connect(m_transition->animation(), &QAbstractAnimation::finished, this, [this] { m_frame->plot()->setModel(m_data.model); });
    m_state.setPanelWidth(HistoryMode::macd, [this]() -> std::optional<double> {
        const double w = m_frame->plot()->width();
        // A width of 0 means the plot has not been laid out yet, and the state is told there is no
        // width instead of a zero.
        return w > 0 ? std::optional<double>(w) : std::nullopt;
    });
}

MacdProfileChart::~MacdProfileChart()
{
    // A move in progress ends here, before the plot it draws into goes.
    delete m_transition;
    m_transition = nullptr;
}

// Copies what a build needs into one value, so the build and the background measurement work from
// the same snapshot. Without a reply the profile list is empty.
MacdChartInput MacdProfileChart::input() const
{
    MacdChartInput in;
    in.history = m_state.macdRows();
    in.profiles = in.history ? in.history->profiles : QStringList();
    in.showPrice = m_state.overlays().showPrice;
    in.showEvents = m_state.overlays().showEvents;
    in.showTrades = m_state.overlays().showTrades;
    in.visibleFirst = m_state.macdVisibleFirst();
    in.visibleLast = m_state.macdVisibleLast();
    in.hoverIndex = m_state.macdPaging().hoverIndex;
    in.timeZone = m_state.timeZone();
    // This may still be the form of an earlier reply, because refresh calls input() before
    // prepareForm. buildMacdChartData compares the form's reply and profiles before using it.
    in.form = m_form;
    return in;
}

void MacdProfileChart::prepareForm(const MacdChartInput &in)
{
    // Until the form of a new reply is ready, builds read the reply itself; each later build of
    // that reply (a scroll, a zoom, a toggle) starts from the form.
    const QString key = QString::number(quintptr(in.history.get())) + QLatin1Char('|') + in.profiles.join(QLatin1Char(','));
    if (!in.history || key == m_formKey)
        return;
    // Set before the job starts, so refreshes that come while it runs do not start it again.
    m_formKey = key;
    // Dropped at once, which also lets go of the earlier reply it holds.
    m_form.reset();
    auto *watcher = new QFutureWatcher<std::shared_ptr<const MacdReplyForm>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // A job finished late for an earlier reply has another key, and its result is thrown away.
        // The watcher is deleted by the event loop later, so reading its result here is still
        // valid.
        if (key == m_formKey)
            m_form = watcher->result();
    });
    // The lambda holds its own shared pointer to the reply, which keeps the rows alive even if the
    // state moves on before the job ends.
    watcher->setFuture(QtConcurrent::run(core::backgroundPool(), [history = in.history, profiles = in.profiles] {
        return prepareMacdReply(history, profiles);
    }));
}

void MacdProfileChart::refresh()
{
    const MacdChartInput in = input();
    prepareForm(in);
    const bool compact = ui::isCompactLayout(this);
    // Names everything the built model depends on. The hover index is left out on purpose, so
    // moving the pointer updates just the overlay and the readout. A new option that changes the
    // picture must be added here, or toggling it would show nothing.
    const QString key = QStringList{QString::number(quintptr(in.history.get())), in.profiles.join(QLatin1Char(',')),
                                    QString::number(int(in.showPrice)), QString::number(int(in.showEvents)),
                                    QString::number(int(in.showTrades)), QString::number(in.visibleFirst),
                                    QString::number(in.visibleLast), QString::number(int(compact)),
                                    QString::number(int(ui::theme().brightness())), in.timeZone}
                            .join(QLatin1Char('|'));
    // Stored even when the key is unchanged, because the overlay and the readout take the new
    // hover index from it.
    m_input = in;
    if (key != m_builtKey) {
        m_builtKey = key;
        const bool newReply = in.history.get() != m_builtFor;
        m_builtFor = in.history.get();
        // The new data is built in full before it replaces the old, and previous keeps the old
        // rows and model for the comparison and the move below.
        const MacdChartData previous = std::exchange(m_data, buildMacdChartData(in, compact));
        // The sides as wide as the axes made them (a wide label widens its side).
        const plot::AxisSet *axes = m_data.model ? &m_data.model->axes : nullptr;
        m_frame->setInsets(axes ? axes->left.reservedSize : ui::layoutScaled(compact, widget_kit::kChartLeftAxis),
                           axes && widget_kit::chartPriceAxisShown(m_data.axes) && in.showPrice ? axes->right.reservedSize : 0);
        // A new reply of the rows and profiles on screen moves the lines from where they are drawn
        // (the values of a move in progress, else the previous build's); the axes and the other
        // layers take the new data at once. A first reply, older rows paged in, another shape,
        // a scroll, a zoom or a toggle, and a chart that was off screen show at once.
        const bool move = newReply && m_shownOnScreen && isVisible() && previous.model && m_data.model
                          && previous.rowKeys == m_data.rowKeys && previous.profiles == m_data.profiles;
        if (move) {
            // With no move running, the transition is first set to the previous values without
            // animation, which gives the move its start. A running move goes on from the values it
            // shows now.
            if (!m_transition->running()) {
                m_transition->reset();
                m_transition->setTarget(macdDrawnValues(*previous.model), false);
            }
            m_transition->setTarget(macdDrawnValues(*m_data.model));
        } else {
            m_transition->reset();
        }
        // Updated after the decision above, which needs to know whether the previous build was on
        // screen.
        m_shownOnScreen = isVisible();
        // While a move starts, the plot gets the lines at their present values; the target model
        // here would flash the end of the move for one frame.
        m_frame->plot()->setModel(m_transition->running() ? macdMovedModel(m_data.model, m_transition->shown()) : m_data.model);
    }
    m_frame->setLoadingOlder(m_state.macdPaging().loadingOlder);
    refreshOverlay();
    refreshReadout();
}

void MacdProfileChart::refreshOverlay()
{
    plot::Overlay overlay;
    const int n = m_data.rowCount();
    // An index kept from a longer reply may lie beyond the rows. The overlay is set even when
    // empty, which removes the former hover line.
    if (m_input.hoverIndex && *m_input.hoverIndex >= 0 && *m_input.hoverIndex < n)
        overlay.layers.push_back(widget_kit::chartHoverLine(*m_input.hoverIndex, historyRowTime(historyTimestampOf(*m_data.history->rows[*m_input.hoverIndex]), m_input.timeZone),
                                                  ui::isCompactLayout(this)));
    m_frame->plot()->setOverlay(overlay);
}

void MacdProfileChart::refreshReadout()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const int n = m_data.rowCount();
    const double w = width();
    const bool compact = ui::isCompactLayout(this);
    // Names what the height of the tallest readout depends on: reply, size, toggles, text scale
    // and language. The hovered row is missing because the measurement covers every row, so
    // hovering does not change the reserved height.
    const QString key = QStringList{QString::number(quintptr(m_input.history.get())), QString::number(n),
                                    m_input.profiles.join(QLatin1Char(',')), QString::number(std::floor(w - 12)),
                                    QString::number(int(m_input.showEvents)), QString::number(int(m_input.showTrades)),
                                    QString::number(ui::theme().textScale() * ui::scaledFontSize(compact, 10)),
                                    QString::number(quintptr(&l))}
                            .join(QLatin1Char('|'));
    if (key != m_readoutKey) {
        // Recorded before the job starts, so repeated calls with the same key start no second
        // measurement. Until the result arrives the readout keeps its former minimum height.
        m_readoutKey = key;
        ++m_measures;
        // Laying out every row's readout takes long on a long history (hundreds of milliseconds for
        // thousands of rows): it runs on the background pool over copies, and the tallest height
        // applies when it ends, if nothing newer was asked for meanwhile.
        auto data = std::make_shared<const MacdChartData>(m_data);
        auto *watcher = new QFutureWatcher<double>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
            watcher->deleteLater();
            if (key != m_readoutKey)
                return;
            m_measuredKey = key;
            m_readoutHeight = watcher->result();
            m_readout->setMinimumContentHeight(m_readoutHeight);
        });
        // The data and the input are copies owned by the job, but the catalogue is passed as a
        // pointer and must stay alive until the job ends.
        watcher->setFuture(QtConcurrent::run(core::backgroundPool(), [data, input = m_input, loc = &l, n, w, compact] {
            return widget_kit::measureReadoutHeight(n, [&](int r) { return macdReadoutLines(*loc, *data, input, r); }, w, compact);
        }));
    }
    // Without a valid hover index the last row is shown; with no rows this is -1 and the readout
    // is empty.
    const int r = m_input.hoverIndex && *m_input.hoverIndex >= 0 && *m_input.hoverIndex < n ? *m_input.hoverIndex : n - 1;
    m_readout->setLines(macdReadoutLines(l, m_data, m_input, r));
}

void MacdProfileChart::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // What was drawn is gone from the screen: the next reply shows at once, on a move's end.
    m_shownOnScreen = false;
    // Stops a running move and puts the target model in place, so the chart does not come back
    // halfway between two replies.
    if (m_transition && m_transition->running()) {
        m_transition->reset();
        m_frame->plot()->setModel(m_data.model);
    }
}

void MacdProfileChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Just the width affects how the readout wraps. Before the first build there is no data to lay
    // out, which the empty key tells.
    if (event->oldSize().width() != event->size().width() && !m_builtKey.isEmpty())
        refreshReadout();
}

} // namespace sig
