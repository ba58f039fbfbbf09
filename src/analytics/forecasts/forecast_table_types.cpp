/*
 * Builds table rows with one cell per horizon and works out a table's column widths. Both row
 * builders go through rowOver, which looks up the horizon's entry and passes it to a small
 * wrapper; the wrapper answers a null entry with the missing cell, so the caller's builder
 * receives a reference.
 */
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

namespace {

template <typename Entries, typename Cell>
MetricsTableRow rowOver(const QString &label, const QList<int> &horizons, const Entries &entries, Cell &&cell)
{
    MetricsTableRow row;
    row.label = label;
    row.cells.reserve(horizons.size());
    for (int h : horizons) {
        MetricsTableCell c = cell(entries.value(h, nullptr), h);
        // A builder may set its own semantic label; otherwise it is made here, while `c` still
        // holds its text.
        if (c.semanticLabel.isEmpty())
            c.semanticLabel = label + QStringLiteral(": ") + c.text;
        row.cells.append(std::move(c));
    }
    return row;
}

} // namespace

MetricsTableRow buildMetricsRow(const QString &label, const QList<int> &horizons, const ForecastEntries &entries,
                                const MetricsCellBuilder &cell, bool requireShadow)
{
    return rowOver(label, horizons, entries, [&](const ForecastRecord *record, int h) {
        return !record || (requireShadow && !record->shadow) ? missingMetricsCell() : cell(*record, h);
    });
}

MetricsTableRow buildSectionRow(const QString &label, const QList<int> &horizons, const ForecastSectionEntries &entries,
                                const SectionCellBuilder &cell)
{
    return rowOver(label, horizons, entries, [&](const json::Object *section, int h) {
        return section ? cell(*section, h) : missingMetricsCell();
    });
}

MetricsTableGeometry metricsTableGeometry(double width, int columns, double textScale)
{
    MetricsTableGeometry g;
    const double w = std::max(0.0, width);
    const int n = std::max(1, columns);
    // At scale 1, width 1000 gives 250 (280 clamped); width 200 gives 96, since 0.48 of the width
    // undercuts the 110 minimum. `textScale` must not be negative, as std::clamp needs ordered
    // bounds.
    g.firstColumn = std::min(0.48 * w, std::clamp(0.28 * w, 110 * textScale, 250 * textScale));
    const double rest = w - g.firstColumn;
    const double minimum = n == 1 ? rest : 170 * textScale;
    g.valueColumn = std::max(rest / n, minimum);
    // Four columns at width 600 get 170 each: 680 exceeds the remaining 432, so the table
    // overflows.
    g.overflows = g.valueColumn * n > rest + 0.5;
    return g;
}

} // namespace analytics
