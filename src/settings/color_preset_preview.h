#pragma once
// The "▲ Up" and "▼ Down" samples of a colour choice: a small swatch and the word, both in the
// colour. Used by the colour preferences page and under the settings hub's colour row.
#include "settings/market_colors.h"
#include "ui/screen.h"

namespace ui {
class ColorSwatch;
class PaintedText;
}

namespace settings {

class ColorPreferences;

inline constexpr int kSampleSwatchSize = 12;
inline constexpr int kSampleSwatchRadius = 3;
inline constexpr int kSampleSwatchGap = 5;
inline constexpr int kSamplePairGap = 14;
inline constexpr int kSampleLineGap = 4;

// A 12 px swatch, 5 px, and the text in the same colour (semi-bold). Keyed `key`, its swatch
// `key` + "_swatch".
class ColorSampleChip : public QWidget {
    Q_OBJECT
public:
    ColorSampleChip(const QString &key, QWidget *parent = nullptr);
    void setColor(const QColor &c);
    void setText(const QString &text);
    QColor color() const { return m_color; }
    QString text() const;

private:
    QColor m_color;
    ui::ColorSwatch *m_swatch;
    ui::PaintedText *m_label;
};

// The up and down samples side by side (wrapping when narrow), keyed
// "color_preference_" + name + "_up_sample" / "_down_sample".
class ColorSamplePair : public ui::Screen {
    Q_OBJECT
public:
    explicit ColorSamplePair(const QString &name, QWidget *parent = nullptr);
    void setColors(const QColor &up, const QColor &down);
    ColorSampleChip *upSample() const { return m_up; }
    ColorSampleChip *downSample() const { return m_down; }

protected:
    void retranslate() override;

private:
    ColorSampleChip *m_up;
    ColorSampleChip *m_down;
};

// The name in the sample keys of a preset: "green", "red", "blueOrange", "custom".
QString presetSampleName(ColorPreset preset);
// The up and down colours a preset shows; `custom` shows the colours in use.
std::pair<QColor, QColor> presetSampleColors(ColorPreset preset, const ColorPreferences *prefs);

// A preset's samples; the custom one follows the preferences.
class ColorPresetPreview : public ColorSamplePair {
    Q_OBJECT
public:
    ColorPresetPreview(ColorPreset preset, QWidget *parent = nullptr);
    void refresh(const ColorPreferences *prefs);

private:
    ColorPreset m_preset;
};

// A scheme's samples with base green and base red, for the settings hub.
class MarketColorSchemePreview : public ColorSamplePair {
    Q_OBJECT
public:
    explicit MarketColorSchemePreview(const MarketColorScheme &scheme, QWidget *parent = nullptr);
    void setScheme(const MarketColorScheme &scheme);
};

} // namespace settings
