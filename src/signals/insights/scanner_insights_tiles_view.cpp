/*
 * Turns a shared set of scanner readings into a painted grid, timeframes down and timestamps
 * across, that scrolls sideways beside a fixed timeframe column. The grid holds the readings,
 * because its cells are plain pointers into them; the canvas boils them down once to labels and
 * looks, then paints from cached images. The horizontal bar owns the scroll position: its
 * valueChanged handler hands the value to the canvas and to the state, and a mouse drag moves the
 * bar rather than the canvas. Staying at the newest end is a flag that updateRange() applies again
 * each time the range is computed.
 */
#include "signals/insights/scanner_insights_tiles_view.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "plot/pointer_event.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_state.h"
#include "signals/insights/scanner_insights_types.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/column_labels.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sig {

// Ranks of 10 and above become -1, so these timeframes sort before the ranked ones in
// buildScannerTileGrid().
int tileTimeframePosition(const QString &timeframe)
{
    const int rank = timeframeRank(timeframe);
    return rank < 10 ? rank : -1;
}

// Sorts index lists rather than the texts, because the readings refer to timeframes and timestamps
// by their original index. The sorted lists are then inverted so that each reading finds its cell
// directly, without a search. A null pointer gives an empty grid.
ScannerTileGrid buildScannerTileGrid(std::shared_ptr<const ScannerTileReadings> readings)
{
    // Stands in for null readings; it is static so that the reference `all` has something lasting
    // to bind to.
    static const ScannerTileReadings none;
    const ScannerTileReadings &all = readings ? *readings : none;
    const QStringList &timeframes = all.timeframes;
    const QStringList &timestamps = all.timestamps;

    // Known timeframes in their order, unknown ones first and among themselves by text.
    std::vector<int> tfOrder(size_t(timeframes.size()));
    std::iota(tfOrder.begin(), tfOrder.end(), 0);
    std::sort(tfOrder.begin(), tfOrder.end(), [&timeframes](int a, int b) {
        const int pa = tileTimeframePosition(timeframes[a]);
        const int pb = tileTimeframePosition(timeframes[b]);
        // Equal positions, as all the -1 ones are, fall back to the text, which keeps the order of
        // distinct names definite.
        return pa != pb ? pa < pb : timeframes[a] < timeframes[b];
    });
    std::vector<int> tsOrder(size_t(timestamps.size()));
    std::iota(tsOrder.begin(), tsOrder.end(), 0);
    // Timestamps are compared as text, so the columns run from oldest to newest as long as the
    // texts sort in time order.
    std::sort(tsOrder.begin(), tsOrder.end(), [&timestamps](int a, int b) { return timestamps[a] < timestamps[b]; });

    ScannerTileGrid grid;
    // `all` and the lists taken from it stay valid after this move: the pointer changes hands but
    // the object stays where it is. The grid must keep this pointer for as long as its cells are
    // used.
    grid.readings = std::move(readings);
    std::vector<int> tfRow(tfOrder.size());
    std::vector<int> tsColumn(tsOrder.size());
    // tfOrder maps row to original index and tfRow maps it back. An order of {2, 0, 1} gives
    // tfRow[2] = 0, tfRow[0] = 1 and tfRow[1] = 2. The columns work the same way.
    for (size_t i = 0; i < tfOrder.size(); ++i) {
        tfRow[size_t(tfOrder[i])] = int(i);
        grid.timeframes << timeframes[tfOrder[i]];
    }
    for (size_t i = 0; i < tsOrder.size(); ++i) {
        tsColumn[size_t(tsOrder[i])] = int(i);
        grid.timestamps << timestamps[tsOrder[i]];
    }
    // Cells lie row by row, at row * columns + column. A cell without a reading stays null, a
    // reading with a negative index is skipped, and of two readings for one cell the later one
    // wins.
    grid.cells.assign(tfOrder.size() * tsOrder.size(), nullptr);
    for (const ScannerTileReading &r : all.readings)
        if (r.timeframe >= 0 && r.timestamp >= 0)
            grid.cells[size_t(tfRow[size_t(r.timeframe)]) * tsOrder.size() + size_t(tsColumn[size_t(r.timestamp)])] = &r;
    return grid;
}

// Finds the reading's index from its address, so it must be given an element of the held vector,
// such as a pointer from a cell. A copy of a reading lies outside that range and gives empty
// details.
ScannerTileDetails ScannerTileGrid::detailsOf(const ScannerTileReading &reading) const
{
    if (!readings || readings->readings.empty() || &reading < readings->readings.data()
        || &reading >= readings->readings.data() + readings->readings.size())
        return {};
    return readScannerTileDetails(*readings, size_t(&reading - readings->readings.data()));
}

int tileLabelInterval(int columns)
{
    // A fifth of the columns rounded up, but at least 4, which keeps the labels few: 23 columns
    // give 27 / 5 = 5, and 12 columns give 16 / 5 = 3, raised to 4.
    return std::max((std::max(columns, 0) + 4) / 5, 4);
}

bool tileColumnLabelled(int index, int columns)
{
    if (index < 0 || index >= columns)
        return false;
    const int n = tileLabelInterval(columns);
    // The last column gets a label of its own only when it is at least 4 columns past the previous
    // one. With 25 columns the interval is 5 and column 24 is labelled (24 % 5 = 4); with 23
    // columns, column 22 is not (22 % 5 = 2).
    return index == 0 || index % n == 0 || (index == columns - 1 && index % n >= 4);
}

// Maps a confidence of 0 to 100 onto an opacity of 0.3 to 1, so even the weakest reading stays
// visible: 50 gives 0.65. Values outside the range are clamped, and NaN or infinity counts as 0.
double tileFillOpacity(const ScannerTileReading &row)
{
    const double raw = row.confidence;
    const double s = std::isfinite(raw) ? std::clamp(raw, 0.0, 100.0) / 100.0 : 0.0;
    return 0.3 + 0.7 * s;
}

// Any trend other than rising or falling takes the neutral colour.
QColor tileTrendColor(const ScannerTileReading &row)
{
    if (row.trend == TileTrend::Rising)
        return settings::resolvedUpColor();
    if (row.trend == TileTrend::Falling)
        return settings::resolvedDownColor();
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E));
}

// Builds plain text with one field per line; the caller turns it into rich text. The breakout
// lines and the carried observation time appear only when the reading has them.
QString scannerTileTooltipText(const l10n::AppLocalizations &l, const ScannerTileDetails &row, const QString &timeZone)
{
    const QString locale = l.localeTag();
    const auto label = [&locale](const char *key) { return widget_kit::columnLabelForLocale(locale, QString::fromLatin1(key)); };
    const auto amount = [](const numtext::LooseNumber &value) { return numtext::formatAmount(value); };
    const auto tag = [&l](const SignalValue &value) { return formatIndicatorTag(l, value); };
    const auto direction = [&l](const SignalValue &value) { return formatDirection(l, value); };
    const auto time = [&timeZone](const QString &text) { return widget_kit::shortDateTimeText(text, timeZone); };
    const QString sep = QStringLiteral(": ");

    QStringList lines;
    lines << row.timeframe + QStringLiteral("  ") + time(row.timestamp);
    lines << label("trend") + sep + direction(row.trend);
    lines << label("confidence_score") + sep + amount(row.confidence);
    lines << label("price") + sep + amount(row.price);
    lines << label("rsi_value") + sep + amount(row.rsi);
    lines << label("atr") + sep + amount(row.atr);
    lines << label("ema_tag") + sep + tag(row.emaTag);
    lines << label("obv_tag") + sep + tag(row.obvTag);
    lines << label("rsi_tag") + sep + tag(row.rsiTag);
    lines << label("macd_tag") + sep + tag(row.macdTag);
    lines << label("kdj_tag") + sep + tag(row.kdjTag) + QStringLiteral(" (K ") + amount(row.kdjK) + QStringLiteral(", D ")
                 + amount(row.kdjD) + QStringLiteral(", J ") + amount(row.kdjJ) + QLatin1Char(')');
    lines << label("bbi_tag") + sep + tag(row.bbiTag) + QStringLiteral(" (") + amount(row.bbiValue) + QLatin1Char(')');
    lines << label("early_warning_direction") + sep + direction(row.earlyWarningDirection);
    const QString breakout = breakoutDetailLines(l, row.breakout);
    if (!breakout.isEmpty())
        lines << breakout;
    lines << label("vwap_above") + sep + (row.vwapAbove ? QStringLiteral("✓") : QStringLiteral("−"));
    if (row.carriedObservedAt)
        lines << label("observed_at") + sep + time(*row.carriedObservedAt);
    return lines.join(QLatin1Char('\n'));
}

// ---- The painted grid -------------------------------------------------------------------------

ScannerTileCanvas::ScannerTileCanvas(ScannerTileGrid grid, const QString &timeZone, QWidget *parent)
    : QWidget(parent), m_grid(std::move(grid)), m_timeZone(timeZone)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Moves now arrive without a button held as well; mouseMoveEvent() passes those on until a
    // press has set m_lastX.
    setMouseTracking(true);
    // One entry per column, empty where no label belongs, so that painting can index by column and
    // need not format times again.
    for (int i = 0; i < m_grid.columnCount(); ++i)
        m_labels << (tileColumnLabelled(i, m_grid.columnCount()) ? widget_kit::shortDateTimeText(m_grid.timestamps[i], m_timeZone) : QString());
    // The looks run parallel to the cells and hold all that painting needs of a reading.
    // Confidence 50 gives an opacity of 0.65 and an alpha of 166 (165.75 rounded).
    m_looks.resize(m_grid.cells.size());
    for (size_t i = 0; i < m_grid.cells.size(); ++i) {
        const ScannerTileReading *row = m_grid.cells[i];
        if (!row)
            continue;
        m_looks[i].trend = quint8(row->trend);
        m_looks[i].alpha = quint8(std::lround(255.0 * tileFillOpacity(*row)));
    }
}

// Rounded to whole pixels here once, so that painting, hit testing and the view's minimum height
// agree on where each row lies.
int ScannerTileCanvas::rowHeight() const { return int(std::lround(ui::layoutScaled(this, kInsightTileRowHeight))); }
int ScannerTileCanvas::headerHeight() const { return int(std::lround(ui::layoutScaled(this, kInsightTileHeaderHeight))); }

int ScannerTileCanvas::contentWidth() const
{
    // The last column counts 62 px instead of a tile's width. updateRange() takes the timeframe
    // column off again, as that part does not scroll.
    return kInsightTileTimeframeColumn + kInsightTileWidth * std::max(m_grid.columnCount() - 1, 0) + 62;
}

void ScannerTileCanvas::setScrollOffset(int offset)
{
    offset = std::max(offset, 0);
    if (offset == m_offset)
        return;
    m_offset = offset;
    // Only a repaint is needed: the cached pictures do not depend on the offset and are merely
    // drawn at another place.
    update();
}

// Reverses the layout of paintGrid(): the offset is added to x only, since the header and rows do
// not move sideways. Gives null outside the grid and for a cell without a reading.
const ScannerTileReading *ScannerTileCanvas::cellAt(QPoint pos) const
{
    const int x = pos.x() - kInsightTileInsetLeft - kInsightTileTimeframeColumn;
    const int y = pos.y() - kInsightTileInsetTop - headerHeight();
    // Must come before the divisions, which round towards zero: a y of -5 in the header would
    // otherwise count as row 0.
    if (x < 0 || y < 0)
        return nullptr;
    const int column = (x + m_offset) / kInsightTileWidth;
    const int row = y / rowHeight();
    if (row >= m_grid.rowCount() || column >= m_grid.columnCount())
        return nullptr;
    return m_grid.cell(row, column);
}

bool ScannerTileCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The details are read only for the tile under the pointer, when its tooltip is asked for.
        // The text is converted to rich text, which escapes it and keeps its line breaks.
        if (const ScannerTileReading *row = cellAt(help->pos()))
            QToolTip::showText(help->globalPos(),
                               Qt::convertFromPlainText(scannerTileTooltipText(l10n::catalogueOf(this), m_grid.detailsOf(*row), m_timeZone),
                                                        Qt::WhiteSpaceNormal),
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ScannerTileCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintGrid(p, event->rect());
}

// Paints in two passes: first the labels and tiles, clipped to the scrolling area, then the
// timeframe column without that clip.
void ScannerTileCanvas::paintGrid(QPainter &p, const QRect &dirty) const
{
    const ui::ColorScheme &colors = ui::theme().colors();
    const int rowH = rowHeight();
    const int headH = headerHeight();
    const int left = kInsightTileInsetLeft + kInsightTileTimeframeColumn;
    const int right = width() - kInsightTileInsetRight;
    const int top = kInsightTileInsetTop;
    const int columns = m_grid.columnCount();
    const int interval = tileLabelInterval(columns);

    // The tiles and the header, clipped to the sideways area.
    p.save();
    p.setClipRect(QRect(left, 0, std::max(right - left, 0), height()) & dirty);
    // Both ends are inclusive and cover partly visible columns. Without columns `last` is -1, so
    // neither the labels nor the tiles are drawn.
    const int first = std::max(m_offset / kInsightTileWidth, 0);
    const int last = std::min(columns - 1, (m_offset + std::max(right - left, 0)) / kInsightTileWidth);
    QFont labelFont = ui::font(ui::TextRole::Caption);
    labelFont.setPixelSize(std::max(1, int(std::lround(ui::scaledFontSize(this, kInsightTileLabelFontPx)))));
    p.setFont(labelFont);
    p.setPen(colors.onSurfaceVariant);
    // A label may run over the following cells, so the pass starts one interval before the first.
    for (int c = std::max(first - interval, 0); c <= last; ++c) {
        if (m_labels[c].isEmpty())
            continue;
        const int x = left + c * kInsightTileWidth - m_offset;
        p.drawText(QRect(x, top, 4 * kInsightTileWidth * interval, headH), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_labels[c]);
    }
    // Indexed by the trend number kept in the looks, with 0 for the plain tile; the order here
    // must match those numbers.
    const QColor trendColours[4] = {colors.surfaceContainerHighest, settings::resolvedUpColor(), settings::resolvedDownColor(),
                                    settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E))};
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Holds what the cached pictures depend on apart from the readings, which are fixed for this
    // canvas. A change of scale, screen ratio or colours therefore drops both the stamps and the
    // chunks built from them.
    const QString stampsKey = QString::number(rowH) + QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|')
                              + trendColours[0].name(QColor::HexArgb) + trendColours[1].name(QColor::HexArgb)
                              + trendColours[2].name(QColor::HexArgb) + trendColours[3].name(QColor::HexArgb);
    if (stampsKey != m_stampsKey) {
        m_stampsKey = stampsKey;
        m_stamps.clear();
        m_chunks.clear();
    }
    const int rowsTop = top + headH, rowsBottom = rowsTop + m_grid.rowCount() * rowH;
    if (first <= last && rowsTop <= dirty.bottom() && rowsBottom >= dirty.top()) {
        // Draws each chunk that touches the visible columns, shifted by the offset. The returned
        // reference is used at once, because the next tileChunk() call may evict or move that
        // picture.
        for (int chunk = first / kTileChunkColumns; chunk <= last / kTileChunkColumns; ++chunk)
            p.drawImage(QPoint(left + chunk * kTileChunkColumns * kInsightTileWidth - m_offset, rowsTop),
                        tileChunk(chunk, trendColours, rowH, ratio));
    }
    // Lifts the clip, which would otherwise cut off the timeframe column to its left.
    p.restore();

    // The timeframe column stays in place.
    p.setFont(ui::font(ui::TextRole::Caption));
    p.setPen(colors.onSurfaceVariant);
    for (int r = 0; r < m_grid.rowCount(); ++r) {
        const QRect cell(kInsightTileInsetLeft, top + headH + r * rowH, kInsightTileTimeframeColumn, rowH);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_grid.timeframes[r]);
    }
}

// Gives the picture of one tile, drawn once for each trend and alpha and then reused. The
// reference should be used before the next call, which may insert into the hash and move its
// entries.
const QImage &ScannerTileCanvas::stamp(int trend, int alpha, const QColor *colours, int rowHeight, qreal ratio) const
{
    // Alpha fits in the low 8 bits, so keys do not collide: trend 2 with alpha 166 gives 512 + 166
    // = 678. Plain tiles share key 0 whatever their alpha.
    const int key = trend == 0 ? 0 : (trend << 8) | alpha;
    auto it = m_stamps.find(key);
    if (it != m_stamps.end())
        return *it;
    QImage image(QSize(int(std::ceil(kInsightTileWidth * ratio)), int(std::ceil(rowHeight * ratio))), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the drawing below uses logical pixels while the image holds
    // device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the image is moved into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF box(kInsightTileMargin, kInsightTileMargin, kInsightTileWidth - 2 * kInsightTileMargin, rowHeight - 2 * kInsightTileMargin);
        if (trend == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[0]);
            p.drawRoundedRect(box, kInsightTileRadius, kInsightTileRadius);
        } else {
            QColor fill = colours[trend];
            fill.setAlpha(alpha);
            QColor edge = colours[trend];
            edge.setAlphaF(0.65f);
            p.setPen(QPen(edge, 1));
            p.setBrush(fill);
            // Half a pixel inwards on each side, so the 1 px outline stays within the box instead
            // of straddling its edge.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kInsightTileRadius, kInsightTileRadius);
        }
    }
    return *m_stamps.insert(key, std::move(image));
}

// Gives the picture of a run of columns over all rows, built from stamps on first use. The list is
// kept in order of use, oldest first, and its length is limited.
const QImage &ScannerTileCanvas::tileChunk(int chunk, const QColor *colours, int rowHeight, qreal ratio) const
{
    const auto kept = std::find_if(m_chunks.begin(), m_chunks.end(), [chunk](const auto &entry) { return entry.first == chunk; });
    if (kept != m_chunks.end()) {
        // Moves the hit to the back as the most recently used: with chunks 3, 4, 5 held, asking
        // for 3 leaves 4, 5, 3.
        std::rotate(kept, kept + 1, m_chunks.end());
        return m_chunks.back().second;
    }
    const int columns = m_grid.columnCount();
    const int rows = m_grid.rowCount();
    const int firstColumn = chunk * kTileChunkColumns;
    // The final chunk may have fewer columns; its picture keeps the full width and the rest stays
    // transparent.
    const int lastColumn = std::min(columns, firstColumn + kTileChunkColumns) - 1;
    QImage image(QSize(int(std::ceil(kTileChunkColumns * kInsightTileWidth * ratio)), int(std::ceil(rows * rowHeight * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The stamps side by side on a transparent picture: each tile's pixels are its stamp's,
        // so the picture blended over the ground gives what the stamps blended one by one give.
        QPainter p(&image);
        for (int r = 0; r < rows; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const Look look = m_looks[size_t(r) * size_t(columns) + size_t(c)];
                p.drawImage(QPoint((c - firstColumn) * kInsightTileWidth, r * rowHeight), stamp(look.trend, look.alpha, colours, rowHeight, ratio));
            }
    }
    // Drops the least recently used picture before adding one, so memory stays bounded however far
    // the grid is scrolled.
    if (m_chunks.size() >= kKeptTileChunks)
        m_chunks.erase(m_chunks.begin());
    m_chunks.emplace_back(chunk, std::move(image));
    return m_chunks.back().second;
}

// Either pointer may be null: without a state dragging still scrolls, and without a bar the state
// still hears of the moves.
void ScannerTileCanvas::setDragSink(ScannerSignalAnalysisState *state, QScrollBar *bar)
{
    m_state = state;
    m_bar = bar;
}

void ScannerTileCanvas::mousePressEvent(QMouseEvent *event)
{
    // Marks a press as running and gives the first move its starting point.
    m_lastX = event->position().x();
    if (m_state)
        m_state->beginHistoryDrag(0, plot::PointerEvent::Device::Mouse, event->buttons(), QString::fromLatin1("tiles"));
    QWidget::mousePressEvent(event);
}

void ScannerTileCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_lastX) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The distance since the last event, not since the press, which is why m_lastX is renewed on
    // each move.
    const double dx = event->position().x() - *m_lastX;
    m_lastX = event->position().x();
    if (m_bar && (event->buttons() & Qt::LeftButton))
        m_bar->setValue(m_bar->value() - int(std::lround(dx)));
    // Comes after the bar has moved, whose handler has by then updated m_offset, so the state gets
    // the new offset.
    if (m_state)
        m_state->onHistoryPointerMove(0, plot::PointerEvent::Device::Mouse, event->buttons(), dx, m_offset);
}

void ScannerTileCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Until the next press, moves no longer scroll or reach the state.
    m_lastX.reset();
    if (m_state)
        m_state->onHistoryPointerEnd(0);
    QWidget::mouseReleaseEvent(event);
}

// ---- The view ---------------------------------------------------------------------------------

ScannerTilesView::ScannerTilesView(std::shared_ptr<const ScannerTileReadings> readings, ScannerSignalAnalysisState *state,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_area = ui::keyed(new QScrollArea, QString::fromLatin1(kVerticalScrollKey));
    m_area->setFrameShape(QFrame::NoFrame);
    // The area scrolls only up and down. Sideways movement goes through m_bar and the canvas
    // offset, so that the timeframe column can stay in place.
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_canvas = ui::keyed(new ScannerTileCanvas(buildScannerTileGrid(std::move(readings)), state ? state->timeZone() : QString()),
                         QString::fromLatin1(kCanvasKey));
    // The resizable area fits the canvas to its viewport; this minimum makes it scroll vertically
    // when the rows need more height.
    m_canvas->setMinimumHeight(kInsightTileInsetTop + m_canvas->headerHeight() + m_canvas->grid().rowCount() * m_canvas->rowHeight()
                               + kInsightTileInsetBottom);
    m_area->setWidget(m_canvas);
    m_area->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_area, 1);
    m_bar = new QScrollBar(Qt::Horizontal);
    layout->addWidget(m_bar);
    m_canvas->setDragSink(state, m_bar);
    // The state may be destroyed before the view, so the handler checks a guarded pointer.
    QPointer<ScannerSignalAnalysisState> sink(state);
    connect(m_bar, &QScrollBar::valueChanged, this, [this, sink](int value) {
        m_canvas->setScrollOffset(value);
        // Scrolling away from the right end stops the view from following the newest column, and
        // reaching it again resumes that.
        m_atNewest = value >= m_bar->maximum();
        if (sink)
            sink->onTileScrollChanged(value);
    });
    updateRange();
}

// Puts back an offset without reporting it as a scroll, so the state's onTileScrollChanged() does
// not run for this value.
void ScannerTilesView::keepScrollOffset(int offset)
{
    // Cleared first, or updateRange() would jump to the right end.
    m_atNewest = false;
    updateRange();
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(offset);
    // With the bar's signals blocked the canvas must be told directly. It takes the bar's value
    // rather than `offset`, because the bar clamps to its range.
    m_canvas->setScrollOffset(m_bar->value());
}

// updateRange() does the move; if the value changes, the state hears of it like any other scroll.
void ScannerTilesView::scrollToNewest()
{
    m_atNewest = true;
    updateRange();
}

void ScannerTilesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateRange();
}

// Fits the bar to the current width and, when the view was at the newest end, moves it there
// again.
void ScannerTilesView::updateRange()
{
    const int visible = std::max(width() - kInsightTileInsetLeft - kInsightTileInsetRight - kInsightTileTimeframeColumn, 0);
    // Never narrower than the visible part, so the range cannot go negative. With 300 px visible
    // and 900 px of columns the bar runs from 0 to 600.
    const int box = std::max(visible, m_canvas->contentWidth() - kInsightTileTimeframeColumn);
    // Read before setRange(), which may clamp the value and so run the handler that rewrites
    // m_atNewest.
    const bool newest = m_atNewest;
    m_bar->setRange(0, std::max(box - visible, 0));
    m_bar->setPageStep(std::max(visible, 1));
    m_bar->setSingleStep(kInsightTileWidth);
    m_bar->setVisible(m_bar->maximum() > 0);
    if (newest)
        m_bar->setValue(m_bar->maximum());
    // When all columns fit, value and maximum are both 0 and this counts as the newest end, so the
    // view follows it once the range grows.
    m_atNewest = newest || m_bar->value() >= m_bar->maximum();
}

} // namespace sig
