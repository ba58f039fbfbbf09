#include "settings/app_theme.h"

#include "settings/tonal_palette.h"

namespace settings {

ui::Theme buildAppTheme(ui::Brightness brightness)
{
    ui::Theme t;
    t.colors = schemeFromSeed(kSeedColor, brightness);
    t.filledButtonMinHeight = 50;
    if (brightness == ui::Brightness::Light) {
        ui::ColorScheme &c = t.colors;
        c.primary = QColor(0x00, 0x68, 0x74);
        c.onPrimary = Qt::white;
        c.primaryContainer = QColor(0xA7, 0xED, 0xF5);
        c.onPrimaryContainer = QColor(0x00, 0x20, 0x23);
        c.secondary = QColor(0x3E, 0x62, 0x68);
        c.onSecondary = Qt::white;
        c.onSurface = QColor(0x17, 0x21, 0x24);
        c.onSurfaceVariant = QColor(0x3F, 0x4F, 0x54);
        c.outline = QColor(0x68, 0x78, 0x7D);
        c.outlineVariant = QColor(0xC3, 0xCD, 0xD0);
        c.surface = Qt::white;
        c.surfaceContainerLowest = Qt::white;
        c.surfaceContainerLow = QColor(0xF8, 0xFA, 0xFA);
        c.surfaceContainer = QColor(0xF2, 0xF5, 0xF6);
        c.surfaceContainerHigh = QColor(0xED, 0xF1, 0xF2);
        c.surfaceContainerHighest = QColor(0xE3, 0xE9, 0xEB);
        t.cardBorder = true;
        t.cardElevation = 0;
        t.inputFillOpacity = 0.55;
    } else {
        t.cardBorder = false;
        t.cardElevation = 1;
        t.inputFillOpacity = 0.35;
    }
    return t;
}

void applyAppThemes()
{
    ui::theme().setThemes(buildAppTheme(ui::Brightness::Light), buildAppTheme(ui::Brightness::Dark));
}

} // namespace settings
