#pragma once
// Sizes that scale between the compact (phone-sized) and the wide layout of the window.
#include "ui/layout.h"

class QWidget;

namespace ui {

// The logical size of the window that holds `w` (its own size when it is a window).
QSize windowSizeOf(const QWidget *w);
// The shorter side of w's window is below 600.
bool isCompactLayout(const QWidget *w);

// Compact: the size itself, at least 10. Wide: 12 up to 10.5, 14 up to 12, 16 up to 16, above
// that size x 1.25 rounded half away from zero.
double scaledFontSize(bool compact, double size);
inline double scaledFontSize(const QWidget *w, double size) { return scaledFontSize(isCompactLayout(w), size); }
// Compact: the length itself; wide: length x 14 / 11.
double layoutScaled(bool compact, double length);
inline double layoutScaled(const QWidget *w, double length) { return layoutScaled(isCompactLayout(w), length); }

} // namespace ui
