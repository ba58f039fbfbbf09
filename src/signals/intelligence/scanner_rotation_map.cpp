/*
 * Lays a reply's rotation readings out as a grid of coins by reading times and shows it as a
 * scrolling map of small coloured cells. The builder fills the grid, the geometry turns cells into
 * pixels and back, the painter draws the visible part from cached cell images, and the view
 * connects these to scroll bars, tool tips, mouse and keys. The map holds pointers into the reply,
 * so show() has to run after the state's data changes, before the map is used again. A click,
 * Enter or Space on a filled cell opens its coin in the replay.
 */
#include "signals/intelligence/scanner_rotation_map.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_view_body.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/breakout_markers.h"
#include "widget_kit/column_labels.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace sig {

namespace rotation_map_parts {

inline constexpr double kCellRadius = 4;
inline constexpr double kFrameWidth = 1.5;
inline constexpr double kCellMargin = 1;
inline constexpr int kLabelColumns = 6;
inline constexpr int kCoinLabelLines = 2;
inline constexpr int kLabelInset = 4;

// The coin label: at most two lines, the last one elided.
void drawRotationCoinLabel(QPainter &painter, const QString &text, const QRectF &box)
{
    // The painter's current font decides the measuring and the wrapping, so the caller must set it
    // first.
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.lineSpacing();
    QStringList lines;
    // One line when the text fits, and also when the box is too low for two lines; in the second
    // case the text is elided.
    if (metrics.horizontalAdvance(text) <= box.width() || box.height() < 2 * lineHeight) {
        lines << metrics.elidedText(text, Qt::ElideRight, box.width());
    } else {
        QTextLayout layout(text, painter.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(box.width());
        layout.endLayout();
        // At least one character goes to the first line, so a box too narrow for anything still
        // gives a usable cut.
        const int cut = std::max(1, first.textLength());
        lines << text.left(cut).trimmed() << metrics.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, box.width());
        lines.resize(kCoinLabelLines);
    }
    // Centres the block of one or two lines on the box: two lines of 14 in a box centred at y 50
    // start at 36.
    double y = box.center().y() - lines.size() * lineHeight / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace rotation_map_parts

using namespace rotation_map_parts;

// The result keeps the address of the reply's rotation section and of its readings, so the reply
// must outlive the map and stay unchanged. Rows follow the leaderboard and columns run from the
// oldest time to the newest.
RotationMap buildRotationMap(const ScannerIntelligenceReply &reply, const ScannerRowFilters &filters)
{
    RotationMap map;
    const ScannerRotationSection &rotation = reply.rotation;
    if (rotation.readings.empty())
        return map;
    // Set before any row is known, so a map can have readings and still no rows when the filters
    // leave no coin.
    map.hasReadings = true;
    map.rotation = &rotation;

    // Columns: the distinct reading times (numbered in first-seen order by the reader), ordered.
    struct Column {
        QString text;
        std::optional<qint64> instant;
        // Readings name their time by its place in rotation.times; this keeps that place through
        // the sort.
        int seenAt;
    };
    std::vector<Column> columns;
    columns.reserve(size_t(rotation.times.size()));
    QByteArray utf8;
    for (qsizetype k = 0; k < rotation.times.size(); ++k) {
        utf8 = rotation.times[k].toUtf8();
        const json::Value asValue(boost::json::string_view(utf8.constData(), size_t(utf8.size())));
        columns.push_back({rotation.times[k], widget_kit::parseChartTimestamp(&asValue), int(k)});
    }
    // Instants where both parse, text order otherwise. With mixed texts this is no strict order;
    // a merge sort stays within its range whatever the comparisons say.
    std::stable_sort(columns.begin(), columns.end(), [](const Column &a, const Column &b) {
        if (a.instant && b.instant)
            return *a.instant < *b.instant;
        return a.text < b.text;
    });
    // Inverts the sort, from first-seen number to final column. Times seen as 10:00, 09:00, 11:00
    // sort to seenAt 1, 0, 2, which gives finalColumn 1, 0, 2: a reading with time 0 lands in
    // column 1.
    std::vector<int> finalColumn(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        finalColumn[size_t(columns[c].seenAt)] = int(c);
        map.columns << columns[c].text;
    }

    // Rows: the limited leaderboard's coins; a coin listed twice repeats the first one's cells.
    QHash<QString, int> rowOf;
    std::vector<int> repeats;  // for each row: the earlier row of the same coin, or -1
    for (const ScannerLeaderRow *row : leaderboardRows(reply.summary.leaders, filters, true)) {
        const auto it = rowOf.constFind(row->symbol);
        repeats.push_back(it == rowOf.constEnd() ? -1 : *it);
        // The size is read before the row is appended, so it is the index this row is about to
        // get.
        if (it == rowOf.constEnd())
            rowOf.insert(row->symbol, int(map.rows.size()));
        map.rows << row->symbol;
    }

    const size_t columnCount = columns.size();
    // Row by row, columnCount cells each, so cell (r, c) is at r * columnCount + c. A null cell
    // means the coin has no reading at that time.
    map.cells.assign(size_t(map.rows.size()) * columnCount, nullptr);
    // Each distinct coin of the readings looked up once.
    std::vector<int> rowOfSymbol(size_t(rotation.symbols.size()));
    // Coins with readings but no leaderboard row get -1, and their readings are skipped below.
    for (qsizetype k = 0; k < rotation.symbols.size(); ++k)
        rowOfSymbol[size_t(k)] = rowOf.value(rotation.symbols[k], -1);
    // When two readings share a coin and a time, the later one in the reply takes the cell.
    for (const ScannerRotationReading &reading : rotation.readings) {
        const int row = rowOfSymbol[size_t(reading.symbol)];
        if (row >= 0)
            map.cells[size_t(row) * columnCount + size_t(finalColumn[size_t(reading.time)])] = &reading;
    }
    // The loop above fills only the first row of a coin, so the copies have to wait until it is
    // done. A repeat always points to an earlier row, so source and target never overlap.
    for (size_t r = 0; r < repeats.size(); ++r)
        if (repeats[r] >= 0)
            std::copy_n(map.cells.begin() + std::ptrdiff_t(size_t(repeats[r]) * columnCount), columnCount,
                        map.cells.begin() + std::ptrdiff_t(r * columnCount));
    return map;
}

// Thins out the header labels, counting from column 0. The integer division can leave more than
// six: 40 columns give step 6 and labels at 0, 6 up to 36, seven in all, while 11 columns give
// step 1 and a label on each. The lower bound of 1 keeps the remainder defined below six columns.
bool rotationColumnLabelled(int column, int columnCount)
{
    const int step = std::max(1, columnCount / kLabelColumns);
    return column % step == 0;
}

QString rotationColumnLabel(const QString &timestamp, const QString &timeZone)
{
    return widget_kit::timeOfDayText(timestamp, timeZone);
}

// Even a confidence of 0 stays faintly visible at 0.2; a confidence of 100 reaches about 0.91, not
// full opacity.
double rotationCellOpacity(const ScannerRotationReading &reading)
{
    return 0.2 + reading.confidence / 140.0;
}

// Builds five lines of plain text: coin and time, direction and confidence, price, the two levels,
// and the event count. The view also uses this text as the accessible description of the focused
// cell.
QString rotationCellToolTip(const l10n::AppLocalizations &l, const QString &supportLabel, const QString &resistanceLabel,
                            const ScannerRotationSection &rotation, const ScannerRotationReading &reading,
                            const QString &timeZone)
{
    const QString &direction = rotation.directionOf(reading);
    // A reading without a direction counts as neutral, the same rule the painter uses for its
    // colour.
    const QString code = direction.isEmpty() ? QStringLiteral("NEUTRAL") : direction;
    const QString none = QStringLiteral("—");
    QStringList lines;
    lines << rotation.symbolOf(reading) + QStringLiteral("  ") + widget_kit::dateTimeText(rotation.timeOf(reading), timeZone);
    lines << formatDirection(l, SignalValue(code)) + QStringLiteral("  ") + numtext::fixed(reading.confidence, 1)
                 + QStringLiteral("/100");
    lines << l.siRotationPrice() + QStringLiteral(": ") + reading.lastPrice.textOr(none);
    lines << supportLabel + QStringLiteral(" / ") + resistanceLabel + QStringLiteral(": ") + reading.supportLevel.textOr(none)
                 + QStringLiteral(" / ") + reading.resistanceLevel.textOr(none);
    lines << l.siRotationEvent() + QStringLiteral(": ") + QString::number(reading.eventCount);
    return lines.join(QLatin1Char('\n'));
}

// The size of the whole content, with the coin column and the header included; updateRanges()
// takes the coin column off again because it does not scroll.
QSizeF RotationMapGeometry::contentSize(int rows, int columns) const
{
    return {coinWidth + columns * columnWidth(), headerHeight + rows * rowHeight()};
}

RotationMapGeometry rotationMapGeometry(bool compact)
{
    RotationMapGeometry g;
    g.cellWidth = ui::layoutScaled(compact, 20);
    g.cellHeight = ui::layoutScaled(compact, 26);
    g.coinWidth = ui::layoutScaled(compact, 92);
    g.headerHeight = ui::layoutScaled(compact, 26);
    return g;
}

// Takes a point in viewport coordinates and undoes the scrolling. The cell found may hold no
// reading, so callers still have to look it up in the map.
std::optional<RotationCellRef> rotationCellAt(const RotationMapGeometry &g, const RotationMap &map,
                                              const QPointF &point, const QPoint &scroll)
{
    // The coin column stays in place while the grid scrolls under it, so it is tested on the
    // unscrolled x.
    if (point.x() < g.coinWidth)
        return std::nullopt;
    const double x = point.x() - g.coinWidth + scroll.x();
    // The header scrolls away with the rows, so its height comes off after the vertical scroll is
    // added.
    const double y = point.y() + scroll.y() - g.headerHeight;
    // Must come before the conversion to int, which rounds towards zero: a point just above the
    // first row would otherwise count as row 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    const int column = int(x / g.columnWidth());
    const int row = int(y / g.rowHeight());
    if (row >= map.rowCount() || column >= map.columnCount())
        return std::nullopt;
    return RotationCellRef{row, column};
}

// Must run when the cell size or the caution colour changes, since both are baked into the images.
// The zero ratio also makes the next paint set up its sprite values again.
void RotationMapPainter::clearCache()
{
    m_fills.clear();
    m_fillIndex.clear();
    m_frame = QImage();
    m_spriteRatio = 0;
}

// Returns the cell image for one colour, alpha included, drawing it on first use. The reference
// points into m_fills, which a later call can grow, so it should be drawn at once and not kept.
const QImage &RotationMapPainter::fillImage(const QColor &color, qreal ratio)
{
    const QRgb rgb = color.rgba();
    if (const auto it = m_fillIndex.constFind(rgb); it != m_fillIndex.constEnd())
        return m_fills[size_t(*it)].image;
    // The index is the size before the push below, so the two steps must stay paired.
    m_fillIndex.insert(rgb, int(m_fills.size()));
    // Rounded up so a fractional ratio does not cut off the edge: a height of 26 at ratio 1.25
    // needs 32.5 pixels and gets 33.
    const QSize pixels(int(std::ceil(geometry.cellWidth * ratio)), int(std::ceil(geometry.cellHeight * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens on the image, so the drawing below can use the cell's logical
    // size at each ratio.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0, 0, geometry.cellWidth, geometry.cellHeight), kCellRadius, kCellRadius);
    // The painter must let go of the image before it is moved into the cache.
    p.end();
    m_fills.push_back({rgb, std::move(image)});
    return m_fills.back().image;
}

// Keeps a single image without a key for ratio, size or colour. It relies on paint() and
// updateLook() clearing the cache when one of these changes.
const QImage &RotationMapPainter::frameImage(qreal ratio)
{
    if (!m_frame.isNull())
        return m_frame;
    const QSize pixels(int(std::ceil(geometry.cellWidth * ratio)), int(std::ceil(geometry.cellHeight * ratio)));
    m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(ratio);
    m_frame.fill(Qt::transparent);
    // The frame as the band between two rounded rectangles: filled, never stroked.
    const QRectF outer(0, 0, geometry.cellWidth, geometry.cellHeight);
    const QRectF inner = outer.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    QPainterPath band;
    // The inner area lies in both rectangles, so under the odd-even rule it stays empty and the
    // cell's fill shows through.
    band.setFillRule(Qt::OddEvenFill);
    band.addRoundedRect(outer, kCellRadius, kCellRadius);
    band.addRoundedRect(inner, kCellRadius - kFrameWidth / 2, kCellRadius - kFrameWidth / 2);
    QPainter p(&m_frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(band, cautionColor);
    p.end();
    return m_frame;
}

// Draws only the rows and columns that touch the viewport. The grid moves with both scroll values,
// the header labels too, and the coin names only with the vertical one. A clip for each part keeps
// half-scrolled cells and labels off the coin column.
void RotationMapPainter::paint(QPainter &painter, const RotationMap &map, const QSize &viewport, const QPoint &scroll,
                               std::optional<RotationCellRef> focused)
{
    const RotationMapGeometry &g = geometry;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF spriteCell(g.cellWidth, g.cellHeight);
    // The images are drawn for one device ratio and one cell size, so moving to a screen with
    // another ratio starts the cache afresh.
    if (ratio != m_spriteRatio || spriteCell != m_spriteCell) {
        clearCache();
        m_spriteRatio = ratio;
        m_spriteCell = spriteCell;
    }
    const double colW = g.columnWidth(), rowH = g.rowHeight();
    const int columns = map.columnCount(), rows = map.rowCount();
    const double gridWidth = std::max(0.0, viewport.width() - g.coinWidth);
    // First column included, last one excluded. With columns 22 wide, a scroll of 50 and a grid
    // 200 wide, 50 / 22 gives 2 and 250 / 22 rounds up to 12, so columns 2 to 11 are drawn. The
    // clamp leaves an empty range for a map without columns.
    const int firstColumn = std::clamp(int(scroll.x() / colW), 0, columns);
    const int lastColumn = std::clamp(int(std::ceil((scroll.x() + gridWidth) / colW)), 0, columns);
    const double bodyTop = g.headerHeight - scroll.y();  // where row 0 starts in the viewport
    // While the header is still in view, -bodyTop is negative and the clamp starts at row 0.
    const int firstRow = std::clamp(int(std::floor(-bodyTop / rowH)), 0, rows);
    const int lastRow = std::clamp(int(std::ceil((viewport.height() - bodyTop) / rowH)), 0, rows);
    const auto columnX = [&](int c) { return g.coinWidth + c * colW - scroll.x(); };

    painter.save();
    // Header labels, a quarter turn counter-clockwise, over the cells' columns only.
    painter.setClipRect(QRectF(g.coinWidth, 0, gridWidth, viewport.height()));
    // Once the rows have reached the top edge the header is fully scrolled out and its labels need
    // no work.
    if (bodyTop > 0) {
        painter.setFont(labelFont);
        painter.setPen(mutedColor);
        for (int c = firstColumn; c < lastColumn; ++c) {
            if (!rotationColumnLabelled(c, columns))
                continue;
            painter.save();
            // The turn is made around the lower left corner of the column's header, so each label
            // starts just above the cells and reads upwards.
            painter.translate(columnX(c), bodyTop);
            painter.rotate(-90);
            // In the turned frame x runs up the header and y across the column.
            painter.drawText(QRectF(kLabelInset / 2.0, 0, g.headerHeight - kLabelInset / 2.0, colW), Qt::AlignLeft | Qt::AlignVCenter,
                             rotationColumnLabel(map.columns.at(c), timeZone));
            painter.restore();
        }
    }
    // Cells.
    painter.setClipRect(QRectF(g.coinWidth, std::max(0.0, bodyTop), gridWidth, viewport.height()));
    // The reference stays good through the loop because fillImage() adds to m_fills and leaves
    // m_frame alone.
    const QImage &frame = frameImage(ratio);
    // The few direction codes of a paint (as the reply spells them), each resolved to its colour once.
    std::vector<std::optional<QColor>> directionColors(map.rotation ? size_t(map.rotation->directions.size()) : 0);
    const auto colorOf = [&](const ScannerRotationReading &reading) -> const QColor & {
        // Indexed by the reading's direction number. Without a rotation section the list is empty,
        // but then the map has no cells either and this is not reached.
        std::optional<QColor> &color = directionColors[size_t(reading.direction)];
        if (!color) {
            const QString &code = map.rotation->directionOf(reading);
            color = scannerDirectionColor(code.isEmpty() ? QStringLiteral("NEUTRAL") : code);
            // Drops any alpha of the direction colour, so the opacity depends on the confidence
            // alone.
            color->setAlpha(255);
        }
        return *color;
    };
    for (int r = firstRow; r < lastRow; ++r) {
        const double y = bodyTop + r * rowH + kCellMargin;
        for (int c = firstColumn; c < lastColumn; ++c) {
            const ScannerRotationReading *reading = map.cell(r, c);
            if (!reading)
                continue;
            // The opacity is baked into the cell image (one per colour and alpha step): a plain
            // blit blends faster than an image drawn at an opacity.
            QColor color = colorOf(*reading);
            // Confidence 0 gives alpha 51 and confidence 100 gives 233. Rounding to whole steps
            // lets readings of nearly equal confidence share an image.
            color.setAlpha(int(std::lround(rotationCellOpacity(*reading) * 255)));
            const QPointF at(columnX(c) + kCellMargin, y);
            painter.drawImage(at, fillImage(color, ratio));
            // The frame marks readings with at least one event and is drawn at full strength over
            // the faded fill.
            if (reading->eventCount > 0)
                painter.drawImage(at, frame);
        }
    }
    // The ring may surround an empty cell, since the keys can move there. The half pixel offsets
    // put the 1 wide line on whole pixels, inside the cell's column and row.
    if (focused && focused->row >= firstRow && focused->row < lastRow && focused->column >= firstColumn
        && focused->column < lastColumn) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(focusColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(columnX(focused->column) + 0.5, bodyTop + focused->row * rowH + 0.5, colW - 1, rowH - 1),
                                kCellRadius, kCellRadius);
    }
    // Coin column.
    painter.setClipRect(QRectF(0, std::max(0.0, bodyTop), g.coinWidth, viewport.height()));
    painter.setFont(coinFont);
    painter.setPen(textColor);
    // The x carries no scroll, which keeps the names in place as the grid moves sideways.
    for (int r = firstRow; r < lastRow; ++r)
        drawRotationCoinLabel(painter, map.rows.at(r), QRectF(0, bodyTop + r * rowH, g.coinWidth - kLabelInset, rowH));
    painter.restore();
}

RotationMapView::RotationMapView(ScannerIntelligenceState &state, QWidget *parent)
    : QAbstractScrollArea(parent), m_state(&state)
{
    setObjectName(QString::fromLatin1(kKey));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Gives the painter its colours and fonts before the first paint; the cell sizes and the map
    // come later, with show().
    updateLook();
    // Hands the horizontal bar to the state; the destructor takes it back.
    state.attachRotationScroll(horizontalScrollBar());
}

RotationMapView::~RotationMapView()
{
    // The bar dies with this view, so the state has to let go of it here. The check covers a state
    // that is no longer set.
    if (m_state)
        m_state->attachRotationScroll(nullptr);
}

// Safe to call often: it rebuilds only when the data revision, the preferences or the cell size
// differ from the last build.
void RotationMapView::show(const ScannerIntelligenceState &state)
{
    const QString key = QString::number(state.dataRevision()) + QLatin1Char('|')
                        + writeScannerIntelligencePreferences(state.preferences());
    const bool compact = ui::isCompactLayout(this);
    const RotationMapGeometry g = rotationMapGeometry(compact);
    const bool resized = g.cellWidth != m_painter.geometry.cellWidth || g.cellHeight != m_painter.geometry.cellHeight;
    if (key == m_key && !resized)
        return;
    m_key = key;
    m_painter.geometry = g;
    m_painter.timeZone = state.session().timezone();
    if (resized)
        m_painter.clearCache();
    // Without data an empty map replaces the old one, so no pointer into an earlier reply remains.
    m_map = state.data() ? buildRotationMap(*state.data(), state.rowFilters()) : RotationMap();
    // The focus is kept by row and column, not by coin, so after a rebuild it may stand on another
    // coin. It is dropped only when it falls outside the new grid.
    if (m_focused && (m_focused->row >= m_map.rowCount() || m_focused->column >= m_map.columnCount()))
        m_focused.reset();
    // Follows the new map and geometry, because the ranges are worked out from both.
    updateRanges();
    viewport()->update();
}

QPoint RotationMapView::scroll() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// The horizontal range covers the grid alone, the vertical one the header and the rows. With 40
// columns 22 wide, a coin column of 92 and a viewport of 300, the grid shows 208 of 880 and the
// bar runs from 0 to 672.
void RotationMapView::updateRanges()
{
    const RotationMapGeometry &g = m_painter.geometry;
    const QSizeF content = g.contentSize(m_map.rowCount(), m_map.columnCount());
    const QSize view = viewport()->size();
    const int gridWidth = std::max(0, view.width() - int(g.coinWidth));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width() - g.coinWidth)) - gridWidth));
    horizontalScrollBar()->setPageStep(gridWidth);
    horizontalScrollBar()->setSingleStep(int(g.columnWidth()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(int(g.rowHeight()));
}

void RotationMapView::updateLook()
{
    const ui::ColorScheme &colors = ui::theme().colors();
    m_painter.textColor = colors.onSurface;
    m_painter.mutedColor = colors.onSurfaceVariant;
    m_painter.focusColor = colors.primary;
    m_painter.cautionColor = settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xFF, 0xC1, 0x07));
    m_painter.labelFont = ui::font(ui::TextRole::Caption);
    m_painter.coinFont = ui::font(ui::TextRole::BodySmall);
    // The cached frame carries the old caution colour, so it has to be drawn again.
    m_painter.clearCache();
}

void RotationMapView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        updateLook();
        viewport()->update();
    }
}

void RotationMapView::paintEvent(QPaintEvent *)
{
    // The colours follow the user's colour settings, which may have moved since the last paint.
    const QColor caution = settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xFF, 0xC1, 0x07));
    // Two colours stand for the whole look here: if either has moved, all colours and fonts are
    // read again before painting.
    if (caution != m_painter.cautionColor || ui::theme().colors().onSurface != m_painter.textColor)
        updateLook();
    QPainter painter(viewport());
    // The ring shows only while the view has the keyboard focus; m_focused itself is kept, so the
    // ring comes back at the same cell.
    m_painter.paint(painter, m_map, viewport()->size(), scroll(), hasFocus() ? m_focused : std::nullopt);
}

void RotationMapView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The window may have crossed the compact size: the cells follow.
    if (m_state && rotationMapGeometry(ui::isCompactLayout(this)).cellWidth != m_painter.geometry.cellWidth)
        show(*m_state);
    updateRanges();
}

void RotationMapView::scrollContentsBy(int, int)
{
    // Repaints everything instead of shifting pixels, because the coin column must not move with a
    // horizontal scroll.
    viewport()->update();
}

// Takes a viewport point. The text is empty over the coin column, the header, the space past the
// grid and cells without a reading.
QString RotationMapView::toolTipAt(const QPoint &point) const
{
    const std::optional<RotationCellRef> cell = rotationCellAt(m_painter.geometry, m_map, point, scroll());
    if (!cell)
        return {};
    const ScannerRotationReading *reading = m_map.cell(cell->row, cell->column);
    if (!reading)
        return {};
    return rotationCellToolTip(l10n::catalogueOf(this), widget_kit::columnLabel(this, QStringLiteral("support_level")),
                               widget_kit::columnLabel(this, QStringLiteral("resistance_level")), *m_map.rotation, *reading,
                               m_painter.timeZone);
}

bool RotationMapView::viewportEvent(QEvent *event)
{
    // Handled here even without a text, so the tip of a cell just left is hidden and does not
    // linger over an empty one.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ui::plainToolTip(text), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void RotationMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // The cell under the pointer at release counts. A click does not move the cell focused by the
    // keys.
    const std::optional<RotationCellRef> cell = rotationCellAt(m_painter.geometry, m_map, event->position(), scroll());
    if (cell && m_map.cell(cell->row, cell->column))
        open(*cell);
}

void RotationMapView::open(const RotationCellRef &cell)
{
    // Looked up again here because Enter may come from a focused cell that holds no reading.
    const ScannerRotationReading *reading = m_map.cell(cell.row, cell.column);
    if (!reading)
        return;
    // The call may rebuild this map: take the coin first.
    const QString symbol = m_map.rotation->symbolOf(*reading);
    if (m_state)
        m_state->openInReplay(symbol);
}

// Scrolls by the least amount that shows the cell, on each axis separately. Columns are measured
// from the grid's left edge, rows from the top of the content with the header included.
void RotationMapView::ensureVisible(const RotationCellRef &cell)
{
    const RotationMapGeometry &g = m_painter.geometry;
    const int gridWidth = std::max(0, viewport()->width() - int(g.coinWidth));
    const int left = int(cell.column * g.columnWidth());
    const int right = int(std::ceil((cell.column + 1) * g.columnWidth()));
    QScrollBar *h = horizontalScrollBar();
    if (left < h->value())
        h->setValue(left);
    else if (right > h->value() + gridWidth)
        h->setValue(right - gridWidth);
    const int top = int(g.headerHeight + cell.row * g.rowHeight());
    const int bottom = int(std::ceil(top + g.rowHeight()));
    QScrollBar *v = verticalScrollBar();
    // Moving up leaves the header's height free above the row. With a header of 26 and rows of 28,
    // row 3 starts at 110 and a scroll of 84 puts it at 26; for row 0 the scroll is 0 and the
    // whole header is back.
    if (top - int(g.headerHeight) < v->value())
        v->setValue(top - int(g.headerHeight));
    else if (bottom > v->value() + viewport()->height())
        v->setValue(bottom - viewport()->height());
}

void RotationMapView::keyPressEvent(QKeyEvent *event)
{
    if (m_map.rowCount() == 0 || m_map.columnCount() == 0)
        return QAbstractScrollArea::keyPressEvent(event);
    const int key = event->key();
    // These keys are taken even when no cell is focused yet, and then do nothing.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (m_focused)
            open(*m_focused);
        return;
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow && key != Qt::Key_Home && key != Qt::Key_End)
        return QAbstractScrollArea::keyPressEvent(event);
    // The first arrow key picks the newest reading time of the first coin; later ones move.
    RotationCellRef cell = m_focused.value_or(RotationCellRef{0, m_map.columnCount() - 1});
    // Home and End act at once without a focused cell, on the first coin's row. Moves stop at the
    // edges and do not wrap.
    if (m_focused || !arrow) {
        switch (key) {
        case Qt::Key_Left: cell.column = std::max(0, cell.column - 1); break;
        case Qt::Key_Right: cell.column = std::min(m_map.columnCount() - 1, cell.column + 1); break;
        case Qt::Key_Up: cell.row = std::max(0, cell.row - 1); break;
        case Qt::Key_Down: cell.row = std::min(m_map.rowCount() - 1, cell.row + 1); break;
        case Qt::Key_Home: cell.column = 0; break;
        // Only End can arrive here, as the test above let through just the arrows, Home and End.
        default: cell.column = m_map.columnCount() - 1; break;
        }
    }
    m_focused = cell;
    // Must come before the centre is worked out below, which uses the scroll values this call may
    // change.
    ensureVisible(cell);
    viewport()->update();
    const RotationMapGeometry &g = m_painter.geometry;
    // The middle of the focused cell in viewport coordinates, as toolTipAt() expects. The same
    // text then serves screen readers, and an empty cell clears it.
    const QPoint centre(int(g.coinWidth + cell.column * g.columnWidth() + g.cellWidth / 2) - horizontalScrollBar()->value(),
                        int(g.headerHeight + cell.row * g.rowHeight() + g.cellHeight / 2) - verticalScrollBar()->value());
    setAccessibleDescription(toolTipAt(centre));
}

void RotationMapView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The ring depends on hasFocus(), so both focus changes need a repaint.
    viewport()->update();
}

void RotationMapView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace sig
