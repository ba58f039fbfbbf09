/*
 * Maps a screen's icon name to a glyph the font has, by dropping an "_outlined" ending, and draws
 * that glyph.
 */
#include "ui/material_icon_names.h"

#include "ui/theme.h"

namespace ui {

QString materialGlyphName(const QString &iconName)
{
    static const QLatin1String suffix("_outlined");
    return iconName.endsWith(suffix) ? iconName.chopped(suffix.size()) : iconName;
}

QIcon namedMaterialIcon(const QString &iconName, const QColor &color, int px)
{
    return materialIcon(materialGlyphName(iconName), color, px);
}

} // namespace ui
