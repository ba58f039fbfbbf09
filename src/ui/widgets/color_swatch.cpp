/*
 * Paints a rounded patch of one colour and picks black or white for the marks that must stand out
 * on it. The setters store state and schedule a repaint; paintEvent derives the rest and reads the
 * theme afresh, which is why a theme change needs only update(). A selected swatch draws an
 * outline and a check in the contrast colour in place of the normal border, and the focus ring
 * goes on top.
 */
#include "ui/widgets/color_swatch.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {
namespace {

constexpr int kSwatchCheckSize = 20;
constexpr qreal kSelectedOutline = 2.0;
constexpr double kLightColourThreshold = 0.15;

double channelLuminance(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

QColor contrastOn(const QColor &background)
{
    const double l = 0.2126 * channelLuminance(background.redF()) + 0.7152 * channelLuminance(background.greenF())
        + 0.0722 * channelLuminance(background.blueF());
    // This amounts to a luminance above about 0.337. Pure green (0.7152) gives about 0.59, so
    // black; pure red (0.2126) gives about 0.07, so white. Alpha plays no part.
    const bool light = (l + 0.05) * (l + 0.05) > kLightColourThreshold;
    return light ? QColor(Qt::black) : QColor(Qt::white);
}

ColorSwatch::ColorSwatch(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(&theme(), &Notifier::changed, this, qOverload<>(&QWidget::update));
}

void ColorSwatch::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void ColorSwatch::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void ColorSwatch::setBorder(Border border)
{
    m_border = border;
    update();
}

void ColorSwatch::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ColorSwatch::setInteractive(bool interactive)
{
    // paintEvent tests the focus policy too, so a display-only swatch shows no focus ring.
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize ColorSwatch::sizeHint() const { return {kIconSize, kIconSize}; }

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = theme().colors();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path, m_color);
    const QColor contrast = contrastOn(m_color);
    if (m_selected) {
        // A stroke is centred on its path, so moving the path in by half the pen width (1 px)
        // keeps the whole 2 px outline inside the widget.
        const qreal inset = kSelectedOutline / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
        p.strokePath(outline, QPen(contrast, kSelectedOutline));
        const int check = std::min({kSwatchCheckSize, width(), height()});
        p.setFont(materialIconFont(check));
        p.setPen(contrast);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("check"));
    } else if (m_border != Border::None) {
        p.strokePath(path, QPen(m_border == Border::Outline ? scheme.outline : scheme.outlineVariant, kBorderWidth));
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), m_radius, m_radius);
        p.strokePath(ring, QPen(scheme.primary, kSelectedOutline, Qt::DotLine));
    }
}

} // namespace ui
