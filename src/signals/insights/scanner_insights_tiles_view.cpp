#include "signals/insights/scanner_insights_tiles_view.h"
#include "core/json_coercion.h"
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
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <cmath>
#include <numeric>

namespace sig {

int tileTimeframePosition(const QString &timeframe)
{
    const int rank = timeframeRank(timeframe);
    return rank < 10 ? rank : -1;
}

ScannerTileGrid buildScannerTileGrid(const std::vector<const json::Object *> &rows)
{
    struct Placed {
        int timeframe;
        int timestamp;
        const json::Object *row;
    };
    // Keys are read in place where they are strings; other values keep their text here.
    std::deque<std::string> converted;
    const auto keyOf = [&converted](const json::Value *value) -> std::string_view {
        if (!value || value->is_null())
            return {};
        if (value->is_string())
            return std::string_view(value->get_string());
        const std::optional<QString> text = json::textOf(value);
        if (!text || text->isEmpty())
            return {};
        converted.push_back(text->toStdString());
        return converted.back();
    };
    std::unordered_map<std::string_view, int> timeframeIndex;
    std::unordered_map<std::string_view, int> timestampIndex;
    QStringList timeframes;
    QStringList timestamps;
    std::vector<Placed> placed;
    placed.reserve(rows.size());
    for (const json::Object *row : rows) {
        if (!row)
            continue;
        const std::string_view timeframe = keyOf(row->if_contains("timeframe"));
        const std::string_view timestamp = keyOf(row->if_contains("timestamp"));
        if (timeframe.empty() || timestamp.empty())
            continue;
        auto tf = timeframeIndex.try_emplace(timeframe, int(timeframes.size()));
        if (tf.second)
            timeframes << QString::fromUtf8(timeframe.data(), qsizetype(timeframe.size()));
        auto ts = timestampIndex.try_emplace(timestamp, int(timestamps.size()));
        if (ts.second)
            timestamps << QString::fromUtf8(timestamp.data(), qsizetype(timestamp.size()));
        placed.push_back({tf.first->second, ts.first->second, row});
    }

    // Known timeframes in their order, unknown ones first and among themselves by text.
    std::vector<int> tfOrder(size_t(timeframes.size()));
    std::iota(tfOrder.begin(), tfOrder.end(), 0);
    std::sort(tfOrder.begin(), tfOrder.end(), [&timeframes](int a, int b) {
        const int pa = tileTimeframePosition(timeframes[a]);
        const int pb = tileTimeframePosition(timeframes[b]);
        return pa != pb ? pa < pb : timeframes[a] < timeframes[b];
    });
    std::vector<int> tsOrder(size_t(timestamps.size()));
    std::iota(tsOrder.begin(), tsOrder.end(), 0);
    std::sort(tsOrder.begin(), tsOrder.end(), [&timestamps](int a, int b) { return timestamps[a] < timestamps[b]; });

    ScannerTileGrid grid;
    std::vector<int> tfRow(tfOrder.size());
    std::vector<int> tsColumn(tsOrder.size());
    for (size_t i = 0; i < tfOrder.size(); ++i) {
        tfRow[size_t(tfOrder[i])] = int(i);
        grid.timeframes << timeframes[tfOrder[i]];
    }
    for (size_t i = 0; i < tsOrder.size(); ++i) {
        tsColumn[size_t(tsOrder[i])] = int(i);
        grid.timestamps << timestamps[tsOrder[i]];
    }
    grid.cells.assign(tfOrder.size() * tsOrder.size(), nullptr);
    for (const Placed &p : placed)
        grid.cells[size_t(tfRow[size_t(p.timeframe)]) * tsOrder.size() + size_t(tsColumn[size_t(p.timestamp)])] = p.row;
    return grid;
}

int tileLabelInterval(int columns)
{
    return std::max((std::max(columns, 0) + 4) / 5, 4);
}

bool tileColumnLabelled(int index, int columns)
{
    if (index < 0 || index >= columns)
        return false;
    const int n = tileLabelInterval(columns);
    return index == 0 || index % n == 0 || (index == columns - 1 && index % n >= 4);
}

double tileFillOpacity(const json::Object &row)
{
    const double raw = json::parseDoubleLoose(row.if_contains("confidence_score"));
    const double s = std::isfinite(raw) ? std::clamp(raw, 0.0, 100.0) / 100.0 : 0.0;
    return 0.3 + 0.7 * s;
}

QColor tileTrendColor(const json::Object &row)
{
    const QString trend = json::textOf(row.if_contains("trend")).value_or(QString()).toUpper();
    if (trend == QLatin1String("BULLISH"))
        return settings::resolvedUpColor();
    if (trend == QLatin1String("BEARISH"))
        return settings::resolvedDownColor();
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E));
}

QString scannerTileTooltipText(const l10n::AppLocalizations &l, const json::Object &row, const QString &timeZone)
{
    const QString locale = l.localeTag();
    const auto label = [&locale](const char *key) { return widget_kit::columnLabelForLocale(locale, QString::fromLatin1(key)); };
    const auto amount = [&row](const char *key) {
        return numtext::formatAmount(numtext::LooseNumber::fromJson(row.if_contains(key)));
    };
    const auto tag = [&l, &row](const char *key) { return formatIndicatorTag(l, SignalValue(row.if_contains(key))); };
    const auto direction = [&l, &row](const char *key) { return formatDirection(l, SignalValue(row.if_contains(key))); };
    const auto time = [&row, &timeZone](const char *key) {
        return widget_kit::shortDateTimeText(json::textOf(row.if_contains(key)).value_or(QString()), timeZone);
    };
    const QString sep = QStringLiteral(": ");

    QStringList lines;
    lines << json::textOf(row.if_contains("timeframe")).value_or(QString()) + QStringLiteral("  ") + time("timestamp");
    lines << label("trend") + sep + direction("trend");
    for (const char *key : {"confidence_score", "price", "rsi_value", "atr"})
        lines << label(key) + sep + amount(key);
    for (const char *key : {"ema_tag", "obv_tag", "rsi_tag", "macd_tag"})
        lines << label(key) + sep + tag(key);
    lines << label("kdj_tag") + sep + tag("kdj_tag") + QStringLiteral(" (K ") + amount("kdj_k") + QStringLiteral(", D ")
                 + amount("kdj_d") + QStringLiteral(", J ") + amount("kdj_j") + QLatin1Char(')');
    lines << label("bbi_tag") + sep + tag("bbi_tag") + QStringLiteral(" (") + amount("bbi_value") + QLatin1Char(')');
    lines << label("early_warning_direction") + sep + direction("early_warning_direction");
    const QString breakout = breakoutDetailLines(l, row);
    if (!breakout.isEmpty())
        lines << breakout;
    lines << label("vwap_above") + sep + (isTrueValue(row.if_contains("vwap_above")) ? QStringLiteral("✓") : QStringLiteral("−"));
    const json::Value *observed = row.if_contains("observed_at");
    if (isTrueValue(row.if_contains("carried_forward")) && observed && !observed->is_null())
        lines << label("observed_at") + sep + time("observed_at");
    return lines.join(QLatin1Char('\n'));
}

// ---- The painted grid -------------------------------------------------------------------------

ScannerTileCanvas::ScannerTileCanvas(ScannerTileGrid grid, const QString &timeZone, QWidget *parent)
    : QWidget(parent), m_grid(std::move(grid)), m_timeZone(timeZone)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    for (int i = 0; i < m_grid.columnCount(); ++i)
        m_labels << (tileColumnLabelled(i, m_grid.columnCount()) ? widget_kit::shortDateTimeText(m_grid.timestamps[i], m_timeZone) : QString());
    m_looks.resize(m_grid.cells.size());
    for (size_t i = 0; i < m_grid.cells.size(); ++i) {
        const json::Object *row = m_grid.cells[i];
        if (!row)
            continue;
        const QString trend = json::textOf(row->if_contains("trend")).value_or(QString()).toUpper();
        m_looks[i].trend = trend == QLatin1String("BULLISH") ? 1 : trend == QLatin1String("BEARISH") ? 2 : 3;
        m_looks[i].alpha = quint8(std::lround(255.0 * tileFillOpacity(*row)));
    }
}

int ScannerTileCanvas::rowHeight() const { return int(std::lround(ui::layoutScaled(this, kInsightTileRowHeight))); }
int ScannerTileCanvas::headerHeight() const { return int(std::lround(ui::layoutScaled(this, kInsightTileHeaderHeight))); }

int ScannerTileCanvas::contentWidth() const
{
    return kInsightTileTimeframeColumn + kInsightTileWidth * std::max(m_grid.columnCount() - 1, 0) + 62;
}

void ScannerTileCanvas::setScrollOffset(int offset)
{
    offset = std::max(offset, 0);
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

const json::Object *ScannerTileCanvas::cellAt(QPoint pos) const
{
    const int x = pos.x() - kInsightTileInsetLeft - kInsightTileTimeframeColumn;
    const int y = pos.y() - kInsightTileInsetTop - headerHeight();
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
        if (const json::Object *row = cellAt(help->pos()))
            QToolTip::showText(help->globalPos(),
                               Qt::convertFromPlainText(scannerTileTooltipText(l10n::catalogueOf(this), *row, m_timeZone), Qt::WhiteSpaceNormal),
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
    const QColor trendColours[4] = {colors.surfaceContainerHighest, settings::resolvedUpColor(), settings::resolvedDownColor(),
                                    settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E))};
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString stampsKey = QString::number(rowH) + QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|')
                              + trendColours[0].name(QColor::HexArgb) + trendColours[1].name(QColor::HexArgb)
                              + trendColours[2].name(QColor::HexArgb) + trendColours[3].name(QColor::HexArgb);
    if (stampsKey != m_stampsKey) {
        m_stampsKey = stampsKey;
        m_stamps.clear();
    }
    for (int r = 0; r < m_grid.rowCount(); ++r) {
        const int y = top + headH + r * rowH;
        if (y > dirty.bottom() || y + rowH < dirty.top())
            continue;
        for (int c = first; c <= last; ++c) {
            const Look look = m_looks[size_t(r) * size_t(columns) + size_t(c)];
            p.drawImage(QPoint(left + c * kInsightTileWidth - m_offset, y), stamp(look.trend, look.alpha, trendColours, rowH, ratio));
        }
    }
    p.restore();

    // The timeframe column stays in place.
    p.setFont(ui::font(ui::TextRole::Caption));
    p.setPen(colors.onSurfaceVariant);
    for (int r = 0; r < m_grid.rowCount(); ++r) {
        const QRect cell(kInsightTileInsetLeft, top + headH + r * rowH, kInsightTileTimeframeColumn, rowH);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_grid.timeframes[r]);
    }
}

const QImage &ScannerTileCanvas::stamp(int trend, int alpha, const QColor *colours, int rowHeight, qreal ratio) const
{
    const int key = trend == 0 ? 0 : (trend << 8) | alpha;
    auto it = m_stamps.find(key);
    if (it != m_stamps.end())
        return *it;
    QImage image(QSize(int(std::ceil(kInsightTileWidth * ratio)), int(std::ceil(rowHeight * ratio))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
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
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kInsightTileRadius, kInsightTileRadius);
        }
    }
    return *m_stamps.insert(key, std::move(image));
}

void ScannerTileCanvas::setDragSink(ScannerSignalAnalysisState *state, QScrollBar *bar)
{
    m_state = state;
    m_bar = bar;
}

void ScannerTileCanvas::mousePressEvent(QMouseEvent *event)
{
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
    const double dx = event->position().x() - *m_lastX;
    m_lastX = event->position().x();
    if (m_bar && (event->buttons() & Qt::LeftButton))
        m_bar->setValue(m_bar->value() - int(std::lround(dx)));
    if (m_state)
        m_state->onHistoryPointerMove(0, plot::PointerEvent::Device::Mouse, event->buttons(), dx, m_offset);
}

void ScannerTileCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    m_lastX.reset();
    if (m_state)
        m_state->onHistoryPointerEnd(0);
    QWidget::mouseReleaseEvent(event);
}

// ---- The view ---------------------------------------------------------------------------------

ScannerTilesView::ScannerTilesView(const std::vector<const json::Object *> &rows, ScannerSignalAnalysisState *state,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_area = ui::keyed(new QScrollArea, QString::fromLatin1(kVerticalScrollKey));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_canvas = ui::keyed(new ScannerTileCanvas(buildScannerTileGrid(rows), state ? state->timeZone() : QString()),
                         QString::fromLatin1(kCanvasKey));
    m_canvas->setMinimumHeight(kInsightTileInsetTop + m_canvas->headerHeight() + m_canvas->grid().rowCount() * m_canvas->rowHeight()
                               + kInsightTileInsetBottom);
    m_area->setWidget(m_canvas);
    m_area->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_area, 1);
    m_bar = new QScrollBar(Qt::Horizontal);
    layout->addWidget(m_bar);
    m_canvas->setDragSink(state, m_bar);
    QPointer<ScannerSignalAnalysisState> sink(state);
    connect(m_bar, &QScrollBar::valueChanged, this, [this, sink](int value) {
        m_canvas->setScrollOffset(value);
        m_atNewest = value >= m_bar->maximum();
        if (sink)
            sink->onTileScrollChanged(value);
    });
    updateRange();
}

void ScannerTilesView::keepScrollOffset(int offset)
{
    m_atNewest = false;
    updateRange();
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(offset);
    m_canvas->setScrollOffset(m_bar->value());
}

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

void ScannerTilesView::updateRange()
{
    const int visible = std::max(width() - kInsightTileInsetLeft - kInsightTileInsetRight - kInsightTileTimeframeColumn, 0);
    const int box = std::max(visible, m_canvas->contentWidth() - kInsightTileTimeframeColumn);
    const bool newest = m_atNewest;
    m_bar->setRange(0, std::max(box - visible, 0));
    m_bar->setPageStep(std::max(visible, 1));
    m_bar->setSingleStep(kInsightTileWidth);
    m_bar->setVisible(m_bar->maximum() > 0);
    if (newest)
        m_bar->setValue(m_bar->maximum());
    m_atNewest = newest || m_bar->value() >= m_bar->maximum();
}

} // namespace sig
