#pragma once
// Material Icons by the names the screens use ("near_me_outlined", "push_pin"). The bundled icon
// font has only the regular set, so an "_outlined" name is drawn with its regular glyph.
#include <QColor>
#include <QIcon>
#include <QString>

namespace ui {

// "near_me_outlined" -> "near_me"; any other name unchanged.
QString materialGlyphName(const QString &iconName);
// materialIcon of the name's glyph.
QIcon namedMaterialIcon(const QString &iconName, const QColor &color, int px = 24);

} // namespace ui
