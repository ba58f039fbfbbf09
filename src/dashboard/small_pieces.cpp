#include "dashboard/small_pieces.h"

#include "core/number_text.h"

#include <cmath>

namespace dashboard {

json::Object toJsonMap(const json::Object &object) { return json::Object(object); }

QString formatSignedPercent(double x)
{
    QString text;
    if (x > 0)
        text = QStringLiteral("\u25B2");
    else if (x < 0)
        text = QStringLiteral("\u25BC");
    text += numtext::fixed(x == 0 ? 0.0 : std::fabs(x), 2);
    return text + QLatin1Char('%');
}

} // namespace dashboard
