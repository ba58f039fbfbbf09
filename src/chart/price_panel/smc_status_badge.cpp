/*
 * Shows the overlay's standing as coloured text with an icon on a button, and opens the settings
 * when clicked. Text and colour come from the same overlay pointer through two free functions that
 * test its flags in the same order. Painting uses only what refresh() last stored, and nothing
 * here listens for a new overlay, so refresh() has to be called after the state's reply changes.
 */
#include "chart/price_panel/smc_status_badge.h"

#include "chart/model/smc_overlay_data.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace chart {

namespace {

constexpr QRgb kSmcBadgeWarningDefault = 0xFFFF9800;
constexpr double kSmcBadgeBorderOpacity = 0.6;
constexpr double kSmcBadgeSurfaceOpacity = 0.85;
constexpr int kSmcBadgeGap = 4;

} // namespace

// The order of the tests matters: support is checked before standing, and tested wins if lost is
// set as well.
QString smcBadgeText(const l10n::AppLocalizations &l, const SmcOverlay *overlay)
{
    if (!overlay)
        return l.smcBadgePlain();
    if (!overlay->supported)
        return l.smcChartUnsupported();
    return l.smcBadgeStanding(overlay->tested ? l.smcBadgeExperimental()
                              : overlay->lost ? l.smcBadgeLost()
                                              : l.smcBadgeNotTested());
}

// Must keep the case order of smcBadgeText, or the colour would contradict the words. No overlay
// and an unsupported one share the muted colour.
QColor smcBadgeColor(const SmcOverlay *overlay)
{
    if (!overlay || !overlay->supported)
        return ui::theme().colors().onSurfaceVariant;
    if (overlay->tested)
        return settings::resolvedUpColor();
    if (overlay->lost)
        return settings::resolvedDownColor();
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kSmcBadgeWarningDefault));
}

// The state is held by reference and must outlive the badge.
SmcStatusBadge::SmcStatusBadge(PriceChartState &state, QWidget *parent) : QAbstractButton(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kBadge));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        ui::startDetached(&m_state, m_state.openSmcSettingsFromBadge(), "SMC settings failed: ");
    });
    refresh();
}

void SmcStatusBadge::refresh()
{
    const SmcOverlay *overlay = m_state.smcOverlay().get();
    const QString text = smcBadgeText(l10n::catalogueOf(this), overlay);
    const QColor color = smcBadgeColor(overlay);
    // Colour is compared as well as text, because a changed palette or colour preference can alter
    // it while the words stay the same.
    if (text == this->text() && color == m_color)
        return;
    setText(text);
    setAccessibleName(text);
    m_color = color;
    // Tells a parent layout about the new size hint; the resize covers a badge that no layout
    // manages.
    updateGeometry();
    resize(sizeHint());
    update();
}

QFont SmcStatusBadge::textFont() const
{
    QFont f = font();
    // Qt needs a pixel size above zero, hence the floor of 1. A scaled size of 12.5 rounds to 13.
    f.setPixelSize(qMax(1, int(std::lround(ui::scaledFontSize(this, kTextPx)))));
    f.setWeight(QFont::DemiBold);
    return f;
}

// Adds up the same pieces, in the same order and font, that paintEvent lays out from the left;
// change both together or the icon is clipped.
QSize SmcStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    const int width = ui::kSpacingS + metrics.horizontalAdvance(text()) + kSmcBadgeGap + kIconPx + ui::kSpacingS;
    const int height = qMax(metrics.height(), kIconPx) + 2 * ui::kSpacingXs;
    return {width, height};
}

void SmcStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor surface = ui::theme().colors().surface;
    surface.setAlphaF(kSmcBadgeSurfaceOpacity);
    QColor border = m_color;
    border.setAlphaF(kSmcBadgeBorderOpacity);
    // A pen is centred on its path, so insetting by half the plain border keeps that border's
    // outer half inside the widget.
    const qreal half = ui::kBorderWidth / 2.0;
    p.setPen(QPen(hasFocus() ? m_color : border, hasFocus() ? 2 * ui::kBorderWidth : ui::kBorderWidth));
    p.setBrush(surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
    const QFont f = textFont();
    p.setFont(f);
    p.setPen(m_color);
    const QFontMetrics metrics(f);
    const int textWidth = metrics.horizontalAdvance(text());
    p.drawText(QRect(ui::kSpacingS, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QIcon icon = ui::materialIcon(QStringLiteral("tune"), m_color, kIconPx);
    icon.paint(&p, QRect(ui::kSpacingS + textWidth + kSmcBadgeGap, (height() - kIconPx) / 2, kIconPx, kIconPx));
}

void SmcStatusBadge::keyPressEvent(QKeyEvent *event)
{
    // Space is handled here too, so the base class does not start its own press and release for it
    // and one press gives one click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace chart
