/*
 * Draws pill-shaped chips, and a status badge that can turn into one. The chip paints its pill and
 * leading icon itself from shared pixmaps, while child widgets show the text and the trailing
 * icon. Setters that affect the look store their value and call restyle(), which derives margins,
 * icon room, font and colours again and ends with refreshText() and a repaint; the window watch
 * and the theme's signal use the same path. ToneBadge keeps both of its forms as children, and its
 * refresh() fills both and shows one.
 */
#include "ui/widgets/info_chip.h"

#include "ui/kept_pixmap.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/window_watch.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>

namespace ui {
namespace {

QColor chipWithOpacity(QColor c, double opacity)
{
    // Scales the colour's own alpha instead of replacing it: a colour at 0.5 with opacity 0.12
    // ends at 0.06.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Equal to the base font size of a Small chip, so the word keeps its size when the badge changes
// form.
constexpr double kToneBadgeFontPx = 10;

// The room the chip's layout keeps for the leading icon, first in its row once an icon was set;
// the chip paints the icon there itself (every child widget costs a style-sheet polish).
QSpacerItem *leadingIconRoom(QLayout *row)
{
    // Until restyle() inserts the room, the first item is the text, whose spacerItem() is null.
    // The trailing gap is a spacer too, but it stands after the text and is not mistaken for the
    // room.
    QLayoutItem *first = row && row->count() > 0 ? row->itemAt(0) : nullptr;
    return first ? first->spacerItem() : nullptr;
}

QPixmap chipIconPixmap(const QString &name, const QColor &color, int side)
{
    // The key names all that shapes the picture: icon, colour with alpha, side and pixel ratio.
    // Leaving one out would hand a chip another chip's icon.
    const QString key = QStringLiteral("ui-chip-icon:%1:%2:%3@%4")
                            .arg(name)
                            .arg(color.rgba64().toArgb32(), 8, 16)
                            .arg(side)
                            .arg(qApp->devicePixelRatio());
    QPixmap pixmap;
    // The cache may drop entries at any time, so a miss is normal and the icon is simply drawn
    // again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = materialIcon(name, color, side).pixmap(side, side);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace

ChipMetrics chipMetrics(AppChipSize size)
{
    // The values follow the field order of ChipMetrics: emphasised weight, horizontal and vertical
    // padding, icon side, gap after the icon, base font px.
    switch (size) {
    case AppChipSize::Small: return {QFont::Bold, 6, 2, 14, 3, 10};
    case AppChipSize::Regular: return {QFont::DemiBold, 7, 4, 14, 4, 11};
    case AppChipSize::Large: return {QFont::DemiBold, 12, 8, 16, 7, 12};
    }
    // Reached only by a value outside the enum, which gets the Regular measures.
    return {QFont::DemiBold, 7, 4, 14, 4, 11};
}

InfoChip::InfoChip(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent), m_label(label), m_color(color), m_text(new PaintedText), m_trailing(nullptr)
{
    // The leading icon is painted here, not by a label: every widget costs a style-sheet polish.
    // The trailing icon's label is made when the chip first shows one: most chips have none.
    auto *row = new QHBoxLayout(this);
    m_text->setMaxLines(2);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // The gap is in the row from the start, so a trailing icon that restyle() appends later lands
    // behind it.
    row->addSpacing(kChipTrailingGap);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_watch = new WindowSizeWatch(this, narrowAndCompactClass, [this] { restyle(); });
    connect(&theme(), &Notifier::changed, this, &InfoChip::restyle);
    // Comes after the row is filled, because restyle() works on layout() and inserts the icon's
    // room in front of the text.
    restyle();
}

void InfoChip::setLabel(const QString &label)
{
    m_label = label;
    refreshText();
}

void InfoChip::setShortLabel(const QString &shortLabel)
{
    m_shortLabel = shortLabel;
    refreshText();
}

QString InfoChip::shownText() const { return m_text->text(); }

void InfoChip::refreshText()
{
    // At 599 px a short label is shown, at 600 px the full one; without a short label the width
    // makes no difference.
    const bool narrow = windowSizeOf(this).width() < kNarrowWindowWidth;
    m_text->setText(!m_shortLabel.isEmpty() && narrow ? m_shortLabel : m_label);
    // The text is named by the full label even while the short one shows. A chip with an
    // accessible name of its own leaves the text's name as it is.
    if (accessibleName().isEmpty())
        m_text->setAccessibleName(m_label);
}

void InfoChip::setColor(const QColor &color)
{
    m_color = color;
    restyle();
}

void InfoChip::setTextColor(std::optional<QColor> color)
{
    m_textColor = color;
    restyle();
}

void InfoChip::setIcon(const QString &name)
{
    m_iconName = name;
    restyle();
}

void InfoChip::setTrailingIcon(const QString &name)
{
    m_trailingName = name;
    restyle();
}

void InfoChip::setChipSize(AppChipSize size)
{
    m_size = size;
    restyle();
}

void InfoChip::setEmphasised(bool emphasised)
{
    m_emphasised = emphasised;
    restyle();
}

void InfoChip::setTooltip(const QString &text) { setPlainToolTip(this, text); }

void InfoChip::setSemanticLabel(const QString &text) { setAccessibleName(text); }

void InfoChip::setTappable(bool tappable)
{
    m_tappable = tappable;
    // Focus brings keyPressEvent() its keys and lets paintEvent() draw the focus ring, so a chip
    // that is not tappable takes none.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Zero or a negative width lifts the limit.
void InfoChip::setMaxWidth(int px) { setMaximumWidth(px > 0 ? px : QWIDGETSIZE_MAX); }

void InfoChip::restyle()
{
    const ChipMetrics m = chipMetrics(m_size);
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(m.paddingH, m.paddingV, m.paddingH, m.paddingV);
    row->setSpacing(0);
    // The leading icon's room holds the gap after it; the icon stands centred in the room's height.
    const bool leading = !m_iconName.isEmpty();
    QSpacerItem *room = leadingIconRoom(row);
    // The room is made for the first icon and then stays; clearing the icon only shrinks it to 0 x
    // 0. For a Regular chip with an icon it is 14 + 4 = 18 px wide and 14 px high.
    if (!room && leading) {
        room = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->insertItem(0, room);
    }
    if (room) {
        room->changeSize(leading ? m.iconSize + m.gapAfterIcon : 0, leading ? m.iconSize : 0, QSizePolicy::Fixed,
                         QSizePolicy::Fixed);
        // A box layout caches its items' sizes, so the new size of the spacer counts only after
        // this.
        row->invalidate();
    }
    if (!m_trailing && !m_trailingName.isEmpty()) {
        m_trailing = new QLabel;
        // Also gives the label its parent. This has to happen before setVisible() below, which
        // would open a parentless label as a window of its own.
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    if (m_trailing) {
        m_trailing->setVisible(!m_trailingName.isEmpty());
        if (!m_trailingName.isEmpty())
            m_trailing->setPixmap(materialIcon(m_trailingName, m_color, m.iconSize).pixmap(m.iconSize, m.iconSize));
    }
    m_text->setTextStyle(scaledFontSize(this, m.baseFontPx), m_emphasised ? m.emphasisedWeight : QFont::Normal);
    // The chip's colour reaches the text only when emphasised; otherwise m_textColor is passed on,
    // even when it is empty.
    m_text->setColor(m_emphasised ? std::optional<QColor>(m_color) : m_textColor);
    refreshText();
    // The pill and the leading icon are painted by the chip itself, so changing the children alone
    // would not redraw them.
    update();
}

QPixmap chipPillPixmap(QSize size, qreal ratio, const QColor &color)
{
    const QString key = QStringLiteral("ui-chip-pill:%1x%2@%3:%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(color.rgba64().toArgb32(), 8, 16);
    return keptPixmap(key, size, ratio, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px pen is centred on the path, so half a pixel is taken off each side to keep the
        // border inside. A 60 x 22 chip gets a box of 59 x 21 with radius 10.5, which makes the
        // ends half circles.
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        // The fill reaches the middle of the border; stroking afterwards lays the border over its
        // edge.
        p.fillPath(path, chipWithOpacity(color, kChipFillOpacity));
        p.strokePath(path, QPen(chipWithOpacity(color, kChipBorderOpacity), 1.0));
    });
}

void InfoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), chipPillPixmap(size(), devicePixelRatioF(), m_color));
    // The room outlives a cleared icon, so the name has to be tested as well.
    if (QSpacerItem *leading = leadingIconRoom(layout()); leading && !m_iconName.isEmpty()) {
        // Where a label of the pixmap stood: at the room's left, centred in its height as a
        // layout centres an item, drawn as a label draws it (greyed while disabled).
        const QRect room = leading->geometry();
        const int side = chipMetrics(m_size).iconSize;
        QPixmap icon = chipIconPixmap(m_iconName, m_color, side);
        if (!isEnabled()) {
            QStyleOption option;
            option.initFrom(this);
            icon = style()->generatedIconPixmap(QIcon::Disabled, icon, &option);
        }
        // The row gives the room its full height: with 22 px and a 14 px icon, the icon starts 4
        // px down. The rest of the room's width is the gap before the text.
        p.drawPixmap(QPoint(room.left(), room.top() + (room.height() - side) / 2), icon);
    }
    if (m_tappable && hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QPainterPath pill;
        pill.addRoundedRect(box, radius, radius);
        // The 2 px pen runs along the border's path, so 1.5 px of it show inside the widget and
        // the outer half pixel is clipped.
        p.strokePath(pill, QPen(theme().colors().primary, 2.0));
    }
}

void InfoChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even when the pointer has left it; the test of
    // the position lets a user cancel by sliding off.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void InfoChip::keyPressEvent(QKeyEvent *event)
{
    if (m_tappable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT tapped();
        // Returning without the base class keeps the key accepted, so it does not travel on to the
        // parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

InfoChip *newResponsiveInfoChip(const QString &icon, const QString &label, const QColor &color, const QString &shortLabel)
{
    // Regular and plain are a new chip's own size and weight: each setter styles the chip again.
    auto *chip = new InfoChip(label, color);
    chip->setIcon(icon);
    // The tooltip and the semantic label do not follow a later setLabel(); whoever changes the
    // label has to set them too.
    chip->setTooltip(label);
    chip->setSemanticLabel(label);
    chip->setShortLabel(shortLabel);
    return chip;
}

ToneBadge::ToneBadge(const QString &text, const QColor &color, bool emphasised, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_emphasised(emphasised), m_chip(new InfoChip), m_plain(new PaintedText)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_chip);
    row->addWidget(m_plain);
    m_chip->setChipSize(AppChipSize::Small);
    // The inner chip is emphasised for good; the badge's own flag only chooses which child is
    // visible.
    m_chip->setEmphasised(true);
    m_plain->setMaxLines(2);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_watch = new WindowSizeWatch(this, narrowAndCompactClass, [this] { refresh(); });
    refresh();
}

void ToneBadge::setText(const QString &text)
{
    m_text = text;
    refresh();
}

void ToneBadge::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void ToneBadge::setEmphasised(bool emphasised)
{
    m_emphasised = emphasised;
    refresh();
}

void ToneBadge::refresh()
{
    m_chip->setVisible(m_emphasised);
    m_plain->setVisible(!m_emphasised);
    // Both forms are filled, the hidden one too, so that either is up to date when it appears.
    m_chip->setLabel(m_text);
    m_chip->setColor(m_color);
    m_plain->setText(m_text);
    m_plain->setColor(m_color);
    m_plain->setTextStyle(scaledFontSize(this, kToneBadgeFontPx), QFont::DemiBold);
}

} // namespace ui
