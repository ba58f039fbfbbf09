#include "analytics/forecasts/forecast_table_types.h"

#include "analytics/forecasts/forecast_formats.h"

#include <algorithm>

namespace analytics {

MetricsTableCell missingMetricsCell()
{
    return MetricsTableCell{QStringLiteral("—")};
}

MetricsTableCell tintedMetricsCell(QString text, std::optional<QColor> color, bool bold)
{
    MetricsTableCell c{std::move(text)};
    c.color = color;
    c.bold = bold;
    return c;
}

MetricsTableRow buildMetricsRow(const QString &label, const QList<int> &horizons, const ForecastEntries &entries,
                                const MetricsCellBuilder &cell, bool requireShadow)
{
    MetricsTableRow row;
    row.label = label;
    for (int h : horizons) {
        const json::Object *entry = entries.value(h, nullptr);
        MetricsTableCell c = !entry || (requireShadow && !textIs(*entry, "status", "SHADOW")) ? missingMetricsCell()
                                                                                              : cell(*entry, h);
        if (c.semanticLabel.isEmpty())
            c.semanticLabel = label + QStringLiteral(": ") + c.text;
        row.cells.append(std::move(c));
    }
    return row;
}

MetricsTableGeometry metricsTableGeometry(double width, int columns, double textScale)
{
    MetricsTableGeometry g;
    const double w = std::max(0.0, width);
    const int n = std::max(1, columns);
    g.firstColumn = std::min(0.48 * w, std::clamp(0.28 * w, 110 * textScale, 250 * textScale));
    const double rest = w - g.firstColumn;
    const double minimum = n == 1 ? rest : 170 * textScale;
    g.valueColumn = std::max(rest / n, minimum);
    g.overflows = g.valueColumn * n > rest + 0.5;
    return g;
}

} // namespace analytics
