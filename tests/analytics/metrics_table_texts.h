#pragma once
// The texts of a forecast table row, as the forecast tests compare them.
#include "analytics/forecasts/forecast_table_types.h"

#include <QStringList>

namespace forecasttest {

// A row's cell texts, left to right.
inline QStringList cellTexts(const analytics::MetricsTableRow &row)
{
    QStringList out;
    for (const analytics::MetricsTableCell &c : row.cells)
        out << c.text;
    return out;
}

} // namespace forecasttest
