/*
 * Copies a scheme's surface colour and replaces its alpha, leaving the scheme itself unchanged.
 */
#include "plot/readout_backdrop.h"

#include "ui/theme.h"

namespace plot {

QColor readoutBackgroundColor(const ui::ColorScheme *scheme)
{
    QColor c = (scheme ? *scheme : ui::theme().colors()).surface;
    c.setAlphaF(float(kReadoutBackdropOpacity));
    return c;
}

} // namespace plot
