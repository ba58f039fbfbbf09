#include "analytics/pulse/pulse_tile_strip.h"

#include "ui/plain_text.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace analytics {

PulseTileStrip::PulseTileStrip(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PulseTileStrip::setTiles(std::vector<PulseTile> tiles, std::function<void(int)> onTap)
{
    m_tiles = std::move(tiles);
    m_onTap = std::move(onTap);
    m_focused = 0;
    updateGeometry();
    update();
}

int PulseTileStrip::columns(int width) const
{
    return std::max(1, (width + kPulseTileGap) / (kPulseTileWidth + kPulseTileGap));
}

QRect PulseTileStrip::tileRect(int index) const
{
    const int perLine = columns(width());
    const int col = index % perLine, line = index / perLine;
    return {col * (kPulseTileWidth + kPulseTileGap), line * (kPulseTileHeight + kPulseTileGap), kPulseTileWidth, kPulseTileHeight};
}

int PulseTileStrip::tileAt(const QPoint &point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (tileRect(i).contains(point))
            return i;
    return -1;
}

int PulseTileStrip::heightForWidth(int width) const
{
    if (m_tiles.empty())
        return 0;
    const int lines = (int(m_tiles.size()) + columns(width) - 1) / columns(width);
    return lines * kPulseTileHeight + (lines - 1) * kPulseTileGap;
}

QSize PulseTileStrip::sizeHint() const
{
    const int n = std::max<int>(1, int(m_tiles.size()));
    return {n * kPulseTileWidth + (n - 1) * kPulseTileGap, heightForWidth(width() > 0 ? width() : n * (kPulseTileWidth + kPulseTileGap))};
}

QSize PulseTileStrip::minimumSizeHint() const { return {kPulseTileWidth, heightForWidth(kPulseTileWidth)}; }

QString PulseTileStrip::tooltipAt(int index) const
{
    if (index < 0 || index >= int(m_tiles.size()))
        return {};
    const PulseTile &tile = m_tiles[size_t(index)];
    if (!tile.tooltip.isEmpty() || !m_tooltipSource)
        return tile.tooltip;
    return m_tooltipSource(index);
}

bool PulseTileStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tileAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tooltipAt(index)), this, tileRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void PulseTileStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QFont small = ui::theme().font(kPulseTileFontPx);
    const QFont strong = ui::theme().font(kPulseTileFontPx, QFont::Bold);
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const PulseTile &tile = m_tiles[size_t(i)];
        const QRectF r = QRectF(tileRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = tile.status.color, border = tile.status.color;
        fill.setAlphaF(tile.hasRow ? 0.16 : 0.06);
        border.setAlphaF(tile.hasRow ? 0.62 : 0.28);
        ui::paintRoundedBox(p, QRectF(tileRect(i)), {fill, border, ui::kRadiusS + 2});
        if (hasFocus() && i == m_focused)
            ui::paintRoundedBox(p, r, {QColor(), colors.primary, ui::kRadiusS + 1, 2});
        const QRectF inner = r.adjusted(ui::kSpacingS, ui::kSpacingXs + 2, -ui::kSpacingXs, -ui::kSpacingXs);
        p.setFont(small);
        p.setPen(colors.onSurface);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, tile.timeframe);
        const qreal y = inner.top() + QFontMetricsF(small).height() + ui::kSpacingXxs;
        const QRectF iconBox(inner.left(), y, ui::kSmallIconSize - 2, ui::kSmallIconSize - 2);
        ui::materialIcon(tile.status.icon, tile.status.color, int(iconBox.width())).paint(&p, iconBox.toRect());
        p.setFont(strong);
        p.setPen(tile.status.color);
        QRectF labelBox(iconBox.right() + ui::kSpacingXs, y, inner.right() - iconBox.right() - ui::kSpacingXs, iconBox.height());
        QString label = tile.status.label;
        if (!tile.score.isEmpty()) {
            const qreal scoreWidth = QFontMetricsF(small).horizontalAdvance(tile.score) + ui::kSpacingXs;
            p.setFont(small);
            p.setPen(colors.onSurface);
            p.drawText(labelBox, Qt::AlignRight | Qt::AlignVCenter, tile.score);
            labelBox.setRight(labelBox.right() - scoreWidth);
            p.setFont(strong);
            p.setPen(tile.status.color);
        }
        label = QFontMetricsF(strong).elidedText(label, Qt::ElideRight, labelBox.width());
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void PulseTileStrip::mouseMoveEvent(QMouseEvent *event)
{
    const int index = tileAt(event->position().toPoint());
    setCursor(index >= 0 && m_tiles[size_t(index)].tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PulseTileStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = tileAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && m_tiles[size_t(index)].tappable && m_onTap) {
        m_focused = index;
        m_onTap(index);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PulseTileStrip::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_tiles.size());
    if (n == 0)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
        m_focused = std::max(0, m_focused - 1);
        update();
        return;
    case Qt::Key_Right:
        m_focused = std::min(n - 1, m_focused + 1);
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_tiles[size_t(m_focused)].tappable && m_onTap)
            m_onTap(m_focused);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace analytics
