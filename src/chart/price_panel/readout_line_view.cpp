#include "chart/price_panel/readout_line_view.h"

#include "chart/model/chart_page_layout.h"
#include "plot/readout_backdrop.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <cmath>

namespace chart {

namespace {
const QString kSpanGap = QStringLiteral("  ");
// How far a span's glyphs may reach beyond its advance.
constexpr double kInkMargin = 3;
// Texts a generation of the run cache holds: the values of a view's candles (a few hundred
// candles, up to about fifteen changing spans each in the price readout's rows), so that a
// crosshair walking back over the view shapes nothing.
constexpr qsizetype kRunCacheGeneration = 4096;
}

QString readoutRowText(const ReadoutRow &row)
{
    QString text;
    for (const ReadoutSpan &s : row)
        text += s.text + kSpanGap;
    return text;
}

ReadoutStrip::ReadoutStrip(QWidget *parent) : QWidget(parent) { syncOpaque(); }

void ReadoutStrip::setVeiled(bool veiled)
{
    if (std::exchange(m_veiled, veiled) != veiled)
        update();
}

bool ReadoutStrip::syncOpaque()
{
    // The theme made on its first use sends its palette and style to the widgets already made,
    // this one among them.
    if (m_syncing)
        return false;
    m_syncing = true;
    const bool opaque = chartPanelsBackground(ui::theme().brightness()).alpha() == 255;
    m_syncing = false;
    if (testAttribute(Qt::WA_OpaquePaintEvent) == opaque)
        return false;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    return true;
}

void ReadoutStrip::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QColor column = chartPanelsBackground(ui::theme().brightness());
    if (column.alpha() == 255)
        p.fillRect(event->rect(), column);
    if (m_veiled)
        p.fillRect(event->rect(), plot::readoutBackgroundColor());
}

void ReadoutStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme change reaches every widget as a palette change; a strip that stops being opaque
    // has what lies under it painted again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && syncOpaque()) {
        if (!testAttribute(Qt::WA_OpaquePaintEvent) && parentWidget())
            parentWidget()->update(geometry());
        update();
    }
}

QString ReadoutLineView::text() const
{
    QStringList texts;
    for (const ReadoutSpan &s : m_row)
        texts << s.text;
    return texts.join(kSpanGap);
}

ReadoutLineView::ReadoutLineView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(sizeHint().height());
    // A long line is dragged sideways.
    QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);
}

void ReadoutLineView::setRow(ReadoutRow row)
{
    if (row == m_row)
        return;
    const ReadoutRow previous = std::exchange(m_row, std::move(row));
    const std::vector<double> widthsBefore = m_widths;
    const double before = m_textWidth, offsetBefore = m_offset;
    measure(&previous);
    // Only a line sized by its text asks its layout again, and only when the text's width moved.
    if (sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && std::ceil(before) != std::ceil(m_textWidth))
        updateGeometry();
    // Only the spans that changed are painted again, and everything right of one whose width
    // changed (it moves the spans after it) up to the end of the longer of the two texts.
    if (m_offset != offsetBefore || previous.size() != m_row.size() || widthsBefore.size() != m_widths.size()) {
        update();
        return;
    }
    double x = -m_offset, left = width(), right = 0;
    for (size_t k = 0; k < m_row.size(); ++k) {
        if (m_widths[k] != widthsBefore[k]) {
            left = std::min(left, x);
            right = std::max(before, m_textWidth) - m_offset;
            break;
        }
        if (!(m_row[k] == previous[k])) {
            left = std::min(left, x);
            right = std::max(right, x + m_widths[k]);
        }
        x += m_widths[k];
    }
    if (right > left)
        update(QRectF(left - kInkMargin, 0, right - left + 2 * kInkMargin, height()).toAlignedRect() & rect());
}

QFont ReadoutLineView::spanFont(int weight) const
{
    QFont f = font();
    if (weight != 400)
        f.setWeight(QFont::Weight(weight));
    return f;
}

void ReadoutLineView::measure(const ReadoutRow *previous)
{
    const std::vector<double> widths = std::exchange(m_widths, {});
    std::vector<std::shared_ptr<const QTextLayout>> layouts = std::exchange(m_layouts, {});
    m_widths.reserve(m_row.size());
    m_layouts.reserve(m_row.size());
    m_textWidth = 0;
    for (size_t k = 0; k < m_row.size(); ++k) {
        const ReadoutSpan &s = m_row[k];
        const bool kept = previous && k < previous->size() && k < widths.size() && k < layouts.size()
                          && (*previous)[k].text == s.text && (*previous)[k].weight == s.weight;
        if (kept) {
            m_widths.push_back(widths[k]);
            m_layouts.push_back(std::move(layouts[k]));
        } else {
            LaidOutSpan laid = layOut(s.text, s.weight);
            m_widths.push_back(laid.width);
            m_layouts.push_back(std::move(laid.layout));
        }
        m_textWidth += m_widths.back();
    }
    clampOffset();
}

ReadoutLineView::LaidOutSpan ReadoutLineView::layOut(const QString &text, int weight)
{
    QString key = QString::number(weight) + QLatin1Char('\n') + text;
    if (auto it = m_recentRuns.constFind(key); it != m_recentRuns.constEnd())
        return *it;
    LaidOutSpan laid;
    if (auto it = m_olderRuns.find(key); it != m_olderRuns.end()) {
        laid = std::move(*it);
        m_olderRuns.erase(it);
    } else {
        // One line, as wide as its text and blanks.
        auto layout = std::make_shared<QTextLayout>(text + kSpanGap, spanFont(weight), this);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        laid.width = line.isValid() ? line.horizontalAdvance() : 0.0;
        laid.layout = std::move(layout);
        ++m_layoutsMade;
    }
    if (m_recentRuns.size() >= kRunCacheGeneration)
        m_olderRuns = std::exchange(m_recentRuns, {});
    m_recentRuns.insert(std::move(key), laid);
    return laid;
}

void ReadoutLineView::clampOffset() { m_offset = std::clamp(m_offset, 0.0, std::max(0.0, m_textWidth - width())); }

QSize ReadoutLineView::sizeHint() const
{
    return QSize(int(std::ceil(m_textWidth)), int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

QSize ReadoutLineView::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool ReadoutLineView::event(QEvent *event)
{
    if (event->type() == QEvent::ScrollPrepare) {
        auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        const double range = std::max(0.0, m_textWidth - width());
        if (range <= 0)
            return QWidget::event(event);
        prepare->setViewportSize(size());
        prepare->setContentPosRange(QRectF(0, 0, range, 0));
        prepare->setContentPos(QPointF(m_offset, 0));
        prepare->accept();
        return true;
    }
    if (event->type() == QEvent::Scroll) {
        m_offset = static_cast<QScrollEvent *>(event)->contentPos().x();
        clampOffset();
        update();
        return true;
    }
    return QWidget::event(event);
}

void ReadoutLineView::paintEvent(QPaintEvent *event)
{
    ++m_paints;
    QPainter p(this);
    const QColor fallback = palette().color(QPalette::WindowText);
    const double baseline = QFontMetricsF(font()).ascent() + (height() - QFontMetricsF(font()).height()) / 2;
    double x = -m_offset;
    for (size_t k = 0; k < m_row.size(); ++k) {
        const ReadoutSpan &s = m_row[k];
        const double w = m_widths[k];
        const QTextLayout &layout = *m_layouts[k];
        if (x + w + kInkMargin > event->rect().left() && x - kInkMargin < event->rect().right() + 1
            && layout.lineCount() > 0) {
            p.setPen(s.color.isValid() ? s.color : fallback);
            layout.draw(&p, QPointF(x, baseline - layout.lineAt(0).ascent()));
        }
        x += w;
    }
}

void ReadoutLineView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_recentRuns.clear();
        m_olderRuns.clear();
        measure();
        setFixedHeight(sizeHint().height());
        updateGeometry();
        update();
    }
}

void ReadoutLineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    clampOffset();
}

} // namespace chart
