/*
 * Builds and paints the smaller pieces of the heat map: the alignment chips, the filter text, the
 * coin items and the line between them. Each alignment choice carries a raw key beside its
 * translated label, and a chip copies its choice when it is constructed. Selection flows one way:
 * the owner calls setSelected(), the fade moves m_mix between 0 and 1, and each paint mixes the
 * unselected and selected looks by that value. A coin item only lays out its header and an empty
 * tile strip, which the caller fills through strip().
 */
#include "analytics/pulse/pulse_heatmap_view.h"

#include "analytics/pulse/pulse_tile_strip.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace analytics {

namespace pulse_heatmap_parts {

constexpr double kChipSelectedFill = 0.18;
constexpr double kChipSurfaceFill = 0.55;
constexpr double kDividerOpacity = 0.35;
constexpr double kChipFontPx = 11;

// Mixes each channel linearly, alpha included: t = 0 gives a and t = 1 gives b. Alphas of 0.55 and
// 0.18 at t = 0.5 give 0.365.
QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

class PulseDivider : public QWidget {
public:
    PulseDivider() { setFixedHeight(kPulseDividerHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor line = ui::theme().colors().outline;
        line.setAlphaF(float(kDividerOpacity));
        QPainter p(this);
        // With the fixed height of 17 the integer division puts the top of the line at y = 8.
        p.fillRect(QRect(0, height() / 2, width(), ui::kBorderWidth), line);
    }
};

} // namespace pulse_heatmap_parts

using namespace pulse_heatmap_parts;

// Colours are read from the theme and the settings at the time of the call, and a chip has no
// setter for its colour, so a change of either needs a new list and new chips.
std::vector<PulseAlignmentChoice> pulseAlignmentChoices(const l10n::AppLocalizations &l)
{
    using settings::ChartColor;
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const QColor green(0x4C, 0xAF, 0x50);
    const QColor red(0xF4, 0x43, 0x36);
    return {
        {QString::fromLatin1(kPulseAll), l.mpAll(), QStringLiteral("all_inclusive"), ui::theme().colors().primary},
        {QStringLiteral("BULLISH"), l.mpBullish(), QStringLiteral("trending_up"), scheme.upColor(green, red)},
        {QStringLiteral("BEARISH"), l.mpBearish(), QStringLiteral("trending_down"), scheme.downColor(green, red)},
        {QStringLiteral("NEUTRAL"), l.mpNeutral(), QStringLiteral("remove_circle_outline"),
         settings::chartRoleColor(ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E))},
        {QStringLiteral("MIXED"), l.mpMixed(), QStringLiteral("call_split"),
         settings::chartRoleColor(ChartColor::Neutral, QColor(0x60, 0x7D, 0x8B))},
        {QStringLiteral("CONFLICT"), l.mpConflict(), QStringLiteral("warning_amber"),
         settings::chartRoleColor(ChartColor::Warning, QColor(0xFF, 0x98, 0x00))},
    };
}

// Compares raw keys rather than translated text, so the result does not depend on the language. In
// English, BTC with the ALL filter gives "BTC · All", or just "BTC" when narrow.
QString pulseFilterSummary(const l10n::AppLocalizations &l, const QString &selected, const QString &filter, bool narrow)
{
    const QString all = QString::fromLatin1(kPulseAll);
    const QString symbol = selected == all ? l.mpAll() : selected;
    if (narrow)
        return symbol;
    const QString alignment = filter == all ? l.mpAll() : sig::formatDirection(l, filter);
    return symbol + QStringLiteral(" \u00B7 ") + alignment;
}

// m_mix starts at its final value, so a chip built as selected looks selected at once, without a
// fade.
PulseAlignmentChip::PulseAlignmentChip(const PulseAlignmentChoice &choice, bool selected, bool showLabel, int height,
                                       QWidget *parent)
    : QAbstractButton(parent),
      m_value(choice.value),
      m_label(choice.label),
      m_icon(choice.icon),
      m_color(choice.color),
      m_selected(selected),
      m_showLabel(showLabel),
      m_height(height),
      m_mix(selected ? 1.0 : 0.0),
      m_fade(new QVariantAnimation(this))
{
    setObjectName(QString::fromLatin1(kPulseAlignmentChipKey) + choice.value);
    // An icon-only chip draws no text, so the tooltip and the accessible name carry its label.
    ui::setPlainToolTip(this, choice.label);
    setAccessibleName(choice.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A click leaves the chip's look alone; it changes when setSelected() is called.
    setCheckable(false);
    m_fade->setDuration(kPulseChipFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_mix = v.toDouble();
        update();
    });
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The fade starts from the current mix, so a reversal halfway does not jump: a chip deselected at
// 0.4 goes from 0.4 to 0.
void PulseAlignmentChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // start() has no effect on a running animation, so the old fade must be stopped first.
    m_fade->stop();
    m_fade->setStartValue(m_mix);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
}

// Used for both measuring and painting, so the width from sizeHint() matches the text drawn.
QFont PulseAlignmentChip::chipFont() const
{
    QFont f = font();
    f.setPixelSize(qRound(ui::scaledFontSize(this, kChipFontPx)));
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize PulseAlignmentChip::sizeHint() const
{
    const int pad = ui::kSpacingS;
    if (!m_showLabel)
        return QSize(std::max(kPulseChipMinWidthIcon, kPulseChipIcon + 2 * pad), m_height);
    const int text = QFontMetrics(chipFont()).horizontalAdvance(m_label);
    // The last kSpacingXs is slack: at this width paintEvent() is left with a text box kSpacingXs
    // + 1 px wider than the measured label.
    return QSize(std::max(kPulseChipMinWidthLabel, pad + kPulseChipIcon + ui::kSpacingXs + text + pad + ui::kSpacingXs), m_height);
}

void PulseAlignmentChip::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &colors = ui::theme().colors();
    QColor selectedFill = m_color;
    selectedFill.setAlphaF(float(kChipSelectedFill));
    QColor surface = colors.surface;
    surface.setAlphaF(float(kChipSurfaceFill));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus shows only as a thicker outline, independent of the selection.
    p.setPen(QPen(blend(colors.outline, m_color, m_mix), hasFocus() ? 2.0 : 1.0));
    p.setBrush(blend(surface, selectedFill, m_mix));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPulseChipRadius, kPulseChipRadius);
    const int pad = ui::kSpacingS;
    // Without a label the icon is centred: a 30 px wide chip puts it at x = 7.
    const int iconX = m_showLabel ? pad : (width() - kPulseChipIcon) / 2;
    const QRect iconRect(iconX, (height() - kPulseChipIcon) / 2, kPulseChipIcon, kPulseChipIcon);
    ui::materialIcon(m_icon, m_color, kPulseChipIcon).paint(&p, iconRect);
    if (!m_showLabel)
        return;
    p.setFont(chipFont());
    p.setPen(blend(colors.onSurfaceVariant, m_color, m_mix));
    // QRect::right() is the last pixel inside the icon, hence the + 1 to start beyond it.
    const QRect textRect(iconRect.right() + 1 + ui::kSpacingXs, 0, width() - iconRect.right() - ui::kSpacingXs - pad, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// Both chartButton and onSelect may be null: the header then has no chart button, or a click on
// the name does nothing. A chart button passed in is reparented to this item by the layout and
// deleted with it.
PulseCoinItem::PulseCoinItem(const QString &key, QWidget *chartButton, std::function<void()> onSelect, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(ui::kSpacingXs);
    auto *name = ui::keyed(new QToolButton, QString::fromLatin1(kPulseCoinKey) + key);
    name->setText(key);
    name->setAutoRaise(true);
    name->setCursor(Qt::PointingHandCursor);
    QFont f = name->font();
    f.setPixelSize(qRound(ui::scaledFontSize(this, kChipFontPx)));
    f.setWeight(QFont::ExtraBold);
    name->setFont(f);
    connect(name, &QToolButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect();
    });
    head->addWidget(name, 0, Qt::AlignLeft);
    head->addStretch(1);
    if (chartButton)
        head->addWidget(chartButton);
    column->addLayout(head);
    // Created without a parent; adding it to the column below hands it to this item.
    m_strip = new PulseTileStrip;
    m_strip->setObjectName(QString::fromLatin1(kPulseTilesKey) + key);
    column->addWidget(m_strip);
}

// The divider has no parent, so the caller must place it in a layout or parent, or delete it.
QWidget *pulseListDivider() { return new PulseDivider; }

} // namespace analytics
