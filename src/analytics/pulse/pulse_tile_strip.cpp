/*
 * Shows a coin's tiles as one widget that draws them itself instead of using a child widget per
 * tile. setTiles() supplies the readings and the tap callback; columns() and tileRect() then
 * derive every position from the current width, and painting, hit testing and tooltips share that
 * geometry, so they agree after a resize. Painting copies cached pictures and adds the focus ring
 * on top. Mouse and keyboard both end in the same callback, which receives the tile's index.
 */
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
#include <QPaintEvent>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>

namespace analytics {

PulseTileStrip::PulseTileStrip(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow the tiles on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the policy says so; the strip needs it because its
    // tiles wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PulseTileStrip::setTiles(std::vector<PulseTile> tiles, std::function<void(int)> onTap)
{
    // As many tiles as before (a refresh of the same coin): the strip keeps its height, and each
    // tile is painted from its cached picture unless it changed.
    const bool sameCount = tiles.size() == m_tiles.size();
    m_tiles = std::move(tiles);
    m_onTap = std::move(onTap);
    // The old index could lie past the end of a shorter list, so focus returns to the first tile.
    m_focused = 0;
    // The height depends only on the tile count and the width, so an equal count needs no new
    // layout pass.
    if (!sameCount)
        updateGeometry();
    update();
}

// n tiles need only n - 1 gaps, so one gap is added to the width before dividing. If tiles were
// 100 wide with gaps of 10, a width of 320 would give 330 / 110 = 3, where 320 / 110 would give 2.
// The minimum of 1 also keeps the divisions by this result valid on a very narrow strip.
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

// Returns -1 for a point in a gap or beyond the last tile; callers must check before indexing.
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
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 lines, so three tile heights and two
    // gaps.
    const int lines = (int(m_tiles.size()) + columns(width) - 1) / columns(width);
    return lines * kPulseTileHeight + (lines - 1) * kPulseTileGap;
}

QSize PulseTileStrip::sizeHint() const
{
    const int n = std::max<int>(1, int(m_tiles.size()));
    // Prefers all tiles on one line. Before the strip has a width, the height is computed for n
    // tiles with their gaps, which is exactly wide enough for n columns.
    return {n * kPulseTileWidth + (n - 1) * kPulseTileGap, heightForWidth(width() > 0 ? width() : n * (kPulseTileWidth + kPulseTileGap))};
}

QSize PulseTileStrip::minimumSizeHint() const { return {kPulseTileWidth, heightForWidth(kPulseTileWidth)}; }

// A tile's own text wins. The source is asked only when that text is empty, and its answer is not
// stored, so it is called again for each tooltip.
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
            // Passing the tile's rectangle makes Qt hide the tooltip once the cursor leaves that
            // tile, though the widget stays the same.
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tooltipAt(index)), this, tileRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

namespace pulse_strip_parts {

// One tile as painted, without the focus ring.
void paintPulseTile(QPainter &p, const PulseTile &tile, const QRect &box, const QFont &small, const QFont &strong, const QColor &text)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = tile.status.color, border = tile.status.color;
    // A tile without a row keeps its status colour but is painted fainter, in fill and border
    // alike.
    fill.setAlphaF(tile.hasRow ? 0.16 : 0.06);
    border.setAlphaF(tile.hasRow ? 0.62 : 0.28);
    ui::paintRoundedBox(p, QRectF(box), {fill, border, ui::kRadiusS + 2});
    const QRectF inner = r.adjusted(ui::kSpacingS, ui::kSpacingXs + 2, -ui::kSpacingXs, -ui::kSpacingXs);
    p.setFont(small);
    p.setPen(text);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, tile.timeframe);
    const qreal y = inner.top() + QFontMetricsF(small).height() + ui::kSpacingXxs;
    const QRectF iconBox(inner.left(), y, ui::kSmallIconSize - 2, ui::kSmallIconSize - 2);
    ui::materialIcon(tile.status.icon, tile.status.color, int(iconBox.width())).paint(&p, iconBox.toRect());
    p.setFont(strong);
    p.setPen(tile.status.color);
    QRectF labelBox(iconBox.right() + ui::kSpacingXs, y, inner.right() - iconBox.right() - ui::kSpacingXs, iconBox.height());
    QString label = tile.status.label;
    // The score is drawn first and its width taken off the label box, so a long label is elided
    // before it reaches the score. If the box is 60 px and the score with its gap takes 22, the
    // label gets 38.
    if (!tile.score.isEmpty()) {
        const qreal scoreWidth = QFontMetricsF(small).horizontalAdvance(tile.score) + ui::kSpacingXs;
        p.setFont(small);
        p.setPen(text);
        p.drawText(labelBox, Qt::AlignRight | Qt::AlignVCenter, tile.score);
        labelBox.setRight(labelBox.right() - scoreWidth);
        p.setFont(strong);
        p.setPen(tile.status.color);
    }
    label = QFontMetricsF(strong).elidedText(label, Qt::ElideRight, labelBox.width());
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
}

// What a tile's picture depends on: equal keys paint the same pixels.
QString pulseTileKey(const PulseTile &tile, qreal dpr, const QString &fonts, const QColor &text)
{
    // Anything that changes the painted pixels must be part of this key, or a stale picture is
    // shown. The tooltip and tappable are left out because they are not drawn. The arg() call with
    // all values replaces the markers in one pass, so a % inside a label is not taken for a
    // marker.
    return QStringLiteral("pulse-tile|%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(QString::number(dpr), fonts, QString::number(text.rgba()), QString::number(tile.status.color.rgba()),
             tile.hasRow ? QStringLiteral("1") : QStringLiteral("0"), tile.timeframe, tile.status.icon, tile.status.label, tile.score);
}

} // namespace pulse_strip_parts

void PulseTileStrip::paintEvent(QPaintEvent *event)
{
    using namespace pulse_strip_parts;
    QPainter p(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QFont small = ui::theme().font(kPulseTileFontPx);
    const QFont strong = ui::theme().font(kPulseTileFontPx, QFont::Bold);
    const QString fonts = small.key() + QLatin1Char('/') + strong.key();
    const qreal dpr = devicePixelRatioF();
    const QRect dirty = event->rect();
    // Each tile is drawn once into a picture kept in the pixmap cache (bounded, shared): a map of
    // 200 coins repaints by copying pictures, and a refresh that changes one reading draws one tile.
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const QRect box = tileRect(i);
        // Tiles outside the area to repaint are skipped before their key is built.
        if (!dirty.intersects(box))
            continue;
        const PulseTile &tile = m_tiles[size_t(i)];
        const QString key = pulseTileKey(tile, dpr, fonts, colors.onSurface);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            // The picture is sized in device pixels; setting the ratio lets the tile be painted in
            // logical coordinates and stay sharp on scaled screens.
            picture = QPixmap(QSize(box.width(), box.height()) * dpr);
            picture.setDevicePixelRatio(dpr);
            // A new pixmap has undefined content, which would show through the translucent fill
            // and around the rounded corners.
            picture.fill(Qt::transparent);
            QPainter tp(&picture);
            paintPulseTile(tp, tile, QRect(QPoint(0, 0), box.size()), small, strong, colors.onSurface);
            // The painter must let go of the picture before it is shared with the cache.
            tp.end();
            QPixmapCache::insert(key, picture);
        }
        p.drawPixmap(box.topLeft(), picture);
        // The ring is drawn over the copy and never into the picture: the key knows nothing of
        // focus, so other strips with an equal tile would show the ring too.
        if (hasFocus() && i == m_focused) {
            p.setRenderHint(QPainter::Antialiasing);
            ui::paintRoundedBox(p, QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), {QColor(), colors.primary, ui::kRadiusS + 1, 2});
            p.setRenderHint(QPainter::Antialiasing, false);
        }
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

// Left and Right step through the indexes, cross line ends and stop at either end without
// wrapping: with 3 columns, Right on index 2 goes to index 3, the first tile of the next line.
void PulseTileStrip::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_tiles.size());
    // With no tiles, m_focused is 0 but points at nothing, so the keys go to the base class.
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
        // On a tile that cannot be tapped the key is still consumed and does not reach the base
        // class.
        if (m_tiles[size_t(m_focused)].tappable && m_onTap)
            m_onTap(m_focused);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace analytics
