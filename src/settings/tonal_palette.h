#pragma once
// Colours in hue, chroma and tone (CAM16 hue and chroma, CIE L* tone), tonal palettes, and the
// light and dark colour schemes generated from one seed colour.
#include "ui/theme.h"

#include <QColor>

namespace settings {

struct Hct {
    double hue = 0;     // degrees, [0, 360)
    double chroma = 0;
    double tone = 0;    // CIE L*, 0 (black) to 100 (white)

    static Hct fromColor(const QColor &color);
    // The sRGB colour nearest to this hue and tone; the chroma is reduced to the gamut when needed.
    QColor toColor() const;
};

// CIE L* of a colour (its tone).
double lstarOf(const QColor &color);
// The grey of tone `lstar`.
QColor colorFromLstar(double lstar);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    QColor tone(double t) const { return Hct{m_hue, m_chroma, t}.toColor(); }
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue, m_chroma;
};

// The five palettes of a seed (primary, secondary, tertiary 60 degrees on, neutral, neutral variant)
// and the error palette.
struct SeedPalettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
    static SeedPalettes of(const QColor &seed);
};

// Every role of the scheme for `brightness`, taken from the seed's palettes at the standard tones.
// The schemes of recent seeds are kept, so asking again costs a lookup.
ui::ColorScheme schemeFromSeed(const QColor &seed, ui::Brightness brightness);
// The same scheme computed afresh, without the kept ones.
ui::ColorScheme computeSchemeFromSeed(const QColor &seed, ui::Brightness brightness);

} // namespace settings
