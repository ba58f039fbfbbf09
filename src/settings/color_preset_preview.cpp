/*
 * Builds the small up and down samples and decides which two colours they show. A pair owns two
 * chips in a wrapping row; their words come from the catalogue in retranslate while their colours
 * arrive through setColors, so neither change disturbs the other. The derived previews differ in
 * where the colours come from: a preset, with the preferences consulted for the custom one, or a
 * colour scheme. Neither watches its source, so the owner calls refresh or setScheme again after a
 * change.
 */
#include "settings/color_preset_preview.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/color_texts.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/painted_text.h"

#include <QHBoxLayout>

namespace settings {

// The swatch and label start without a parent; adding them to the row installed on this widget
// hands them over, so they are deleted with the chip.
ColorSampleChip::ColorSampleChip(const QString &key, QWidget *parent)
    : QWidget(parent), m_swatch(new ui::ColorSwatch), m_label(new ui::PaintedText)
{
    setObjectName(key);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSampleSwatchGap);
    m_swatch->setObjectName(key + QStringLiteral("_swatch"));
    m_swatch->setFixedSize(kSampleSwatchSize, kSampleSwatchSize);
    m_swatch->setRadius(kSampleSwatchRadius);
    m_swatch->setBorder(ui::ColorSwatch::Border::None);
    m_swatch->setInteractive(false);
    const ui::TextStyle style = ui::textStyle(ui::TextRole::BodyStrong);
    m_label->setTextStyle(style.px, style.weight);
    row->addWidget(m_swatch, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // Mouse events pass through the chip and its children, so a sample inside a tappable row does
    // not swallow the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorSampleChip::setColor(const QColor &c)
{
    m_color = c;
    m_swatch->setColor(c);
    m_label->setColor(c);
}

void ColorSampleChip::setText(const QString &text) { m_label->setText(text); }

QString ColorSampleChip::text() const { return m_label->text(); }

ColorSamplePair::ColorSamplePair(const QString &name, QWidget *parent) : ui::Screen(parent)
{
    const QString base = QStringLiteral("color_preference_") + name;
    m_up = new ColorSampleChip(base + QStringLiteral("_up_sample"));
    m_down = new ColorSampleChip(base + QStringLiteral("_down_sample"));
    auto *flow = new ui::FlowLayout(this, kSamplePairGap, kSampleLineGap);
    flow->addWidget(m_up);
    flow->addWidget(m_down);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes after both chips exist, because retranslate writes to them.
    applyTextsAndStyle();
}

void ColorSamplePair::setColors(const QColor &up, const QColor &down)
{
    m_up->setColor(up);
    m_down->setColor(down);
}

void ColorSamplePair::retranslate()
{
    const auto &l = l10n::catalogueOf(this);
    m_up->setText(upSampleText(l));
    m_down->setText(downSampleText(l));
}

// Green and red borrow the rising colour names, so a preset's samples carry the same keys as those
// of a scheme with that rising colour.
QString presetSampleName(ColorPreset preset)
{
    switch (preset) {
    case ColorPreset::GreenUp: return risingColorName(RisingColor::Green);
    case ColorPreset::RedUp: return risingColorName(RisingColor::Red);
    case ColorPreset::BlueOrange:
    case ColorPreset::Custom: return colorPresetName(preset);
    }
    return {};
}

std::pair<QColor, QColor> presetSampleColors(ColorPreset preset, const ColorPreferences *prefs)
{
    const QColor green = QColor::fromRgba(kBaseGreen);
    const QColor red = QColor::fromRgba(kBaseRed);
    switch (preset) {
    case ColorPreset::GreenUp: return {green, red};
    case ColorPreset::RedUp: return {red, green};
    case ColorPreset::BlueOrange: return {QColor::fromRgba(kPresetBlue), QColor::fromRgba(kPresetOrange)};
    case ColorPreset::Custom: break;
    }
    // The custom preset leaves the switch for this point; without preferences it shows the default
    // up and down colours.
    if (prefs)
        return {prefs->chartRoleColor(ChartColor::Up), prefs->chartRoleColor(ChartColor::Down)};
    return {defaultChartRoleColor(ChartColor::Up), defaultChartRoleColor(ChartColor::Down)};
}

ColorPresetPreview::ColorPresetPreview(ColorPreset preset, QWidget *parent)
    : ColorSamplePair(presetSampleName(preset), parent), m_preset(preset)
{
    // Gives the samples colours at once; a custom preview shows the defaults until its owner
    // passes the preferences.
    refresh(nullptr);
}

void ColorPresetPreview::refresh(const ColorPreferences *prefs)
{
    const auto [up, down] = presetSampleColors(m_preset, prefs);
    setColors(up, down);
}

MarketColorSchemePreview::MarketColorSchemePreview(const MarketColorScheme &scheme, QWidget *parent)
    : ColorSamplePair(risingColorName(scheme.risingColor()), parent)
{
    setScheme(scheme);
}

void MarketColorSchemePreview::setScheme(const MarketColorScheme &scheme)
{
    setColors(scheme.resolvedUpColor(), scheme.resolvedDownColor());
}

} // namespace settings
