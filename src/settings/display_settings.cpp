/*
 * Stores the theme mode and text size by name, and computes text scale and readable text colours
 * from plain inputs. Both settings load when constructed, fall back to a default for an absent or
 * unknown name, and ignore a change to the value already held. The colour helpers build on each
 * other: luminance feeds the contrast ratio, which picks black or white text.
 */
#include "settings/display_settings.h"

#include "platform/services.h"

#include <algorithm>
#include <cmath>

namespace settings {
namespace {
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kTextSize = QStringLiteral("text_size");
} // namespace

// These names are what gets stored, and load compares against them, so renaming one sends users
// who saved it back to dark.
QString themeModeName(ui::ThemeMode mode)
{
    switch (mode) {
    case ui::ThemeMode::System: return QStringLiteral("system");
    case ui::ThemeMode::Light: return QStringLiteral("light");
    case ui::ThemeMode::Dark: return QStringLiteral("dark");
    }
    return QStringLiteral("dark");
}

QString textSizeName(TextSize size)
{
    switch (size) {
    case TextSize::Small: return QStringLiteral("small");
    case TextSize::Medium: return QStringLiteral("medium");
    case TextSize::Large: return QStringLiteral("large");
    case TextSize::ExtraLarge: return QStringLiteral("extraLarge");
    }
    return QStringLiteral("medium");
}

ThemeModeSetting::ThemeModeSetting(QObject *parent) : ui::Notifier(parent) { load(); }

void ThemeModeSetting::load()
{
    const QString stored = platform::preferences().getString(kThemeMode).value_or(QString());
    m_mode = ui::ThemeMode::Dark;
    for (ui::ThemeMode m : {ui::ThemeMode::System, ui::ThemeMode::Light, ui::ThemeMode::Dark})
        if (themeModeName(m) == stored)
            m_mode = m;
    notifyListeners();
}

void ThemeModeSetting::setThemeMode(ui::ThemeMode mode)
{
    if (mode == m_mode)
        return;
    // Set and stored before notifying, so a listener that reads the mode back gets the new one.
    m_mode = mode;
    platform::preferences().setString(kThemeMode, themeModeName(mode));
    notifyListeners();
}

TextSizeSetting::TextSizeSetting(QObject *parent) : ui::Notifier(parent) { load(); }

void TextSizeSetting::load()
{
    const QString stored = platform::preferences().getString(kTextSize).value_or(QString());
    m_size = TextSize::Medium;
    for (TextSize s : {TextSize::Small, TextSize::Medium, TextSize::Large, TextSize::ExtraLarge})
        if (textSizeName(s) == stored)
            m_size = s;
    notifyListeners();
}

void TextSizeSetting::setTextSize(TextSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    platform::preferences().setString(kTextSize, textSizeName(size));
    notifyListeners();
}

double textScaleFor(QSize window, TextSize size)
{
    // Indexed by the enum's value, so TextSize must count from zero, small to extra large.
    static constexpr double compact[] = {0.88, 0.96, 1.08, 1.2};
    static constexpr double wideShort[] = {0.98, 1.08, 1.22, 1.38};
    static constexpr double regular[] = {0.9, 1.0, 1.15, 1.3};
    const int i = int(size);
    const int w = window.width(), h = window.height();
    // Tested first, so a 1200 by 590 window is compact despite its width.
    if (std::min(w, h) < 600)
        return compact[i];
    // 1280 by 800 has ratio 1.6 and qualifies; 1100 by 720 has about 1.53 and stays regular.
    if (w >= 1100 && h <= 800 && h > 0 && double(w) / h >= 1.55)
        return wideShort[i];
    return regular[i];
}

double effectiveTextScale(TextSize size, QSize window, double systemScaledFontPx)
{
    // A system size of 14 is neutral. Medium in a regular window with 21 gives 1.5; extra large
    // with 28 gives 2.6, cut to 2.0.
    return std::clamp(textScaleFor(window, size) * systemScaledFontPx / 14.0, 0.8, 2.0);
}

double relativeLuminance(const QColor &c)
{
    // Undoes the sRGB curve per channel. The weights add up to 1, so white gives 1 and black 0;
    // alpha is ignored.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Argument order does not matter. White on black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastTextColor(const QColor &c)
{
    // A tie goes to white. Pure red gives white about 4.0 and black about 5.25, so its text is
    // black.
    return contrastRatio(Qt::white, c) >= contrastRatio(Qt::black, c) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace settings
