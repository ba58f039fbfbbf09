#pragma once
// The plain values every forecast evidence table is made of: cells, rows and the model of one
// table, the missing-value cell, the row builder over the horizons of one symbol, and the
// geometry of a table at a width (first column, value columns, overflow).
#include "analytics/forecasts/forecast_types.h"
#include "core/json.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace analytics {

struct MetricsTableCell {
    QString text;
    std::optional<QColor> color; // none: the row's default colour
    bool bold = false;
    QString semanticLabel;       // empty: none
    QString key;                 // empty: none

    bool operator==(const MetricsTableCell &) const = default;
};

struct MetricsTableRow {
    QString label;
    QList<MetricsTableCell> cells;
    bool emphasised = false;
};

struct MetricsTableModel {
    QString id;
    QString firstColumnHeader;
    QStringList columnLabels;
    QList<MetricsTableRow> rows;
};

// "—", not bold, without colour, label or key.
MetricsTableCell missingMetricsCell();
// A cell with a text, a colour (none: the row's default) and a weight.
MetricsTableCell tintedMetricsCell(QString text, std::optional<QColor> color, bool bold = false);

// A symbol's records by horizon minutes (usually its shown records).
using ForecastEntries = QMap<int, const ForecastRecord *>;
using MetricsCellBuilder = std::function<MetricsTableCell(const ForecastRecord &record, int horizonMinutes)>;

// One cell per horizon: the missing cell where there is no record (or, with `requireShadow`, where
// it is not a shadow record), else the builder's; every cell's semantic label its own or
// "<label>: <text>".
MetricsTableRow buildMetricsRow(const QString &label, const QList<int> &horizons, const ForecastEntries &entries,
                                const MetricsCellBuilder &cell, bool requireShadow = true);

// The same over one section object per horizon (a record's trade or book figures, a research
// table's horizon entry); no entry: the missing cell.
using ForecastSectionEntries = QMap<int, const json::Object *>;
using SectionCellBuilder = std::function<MetricsTableCell(const json::Object &section, int horizonMinutes)>;
MetricsTableRow buildSectionRow(const QString &label, const QList<int> &horizons, const ForecastSectionEntries &entries,
                                const SectionCellBuilder &cell);

// The same over one typed section per horizon (a trade's entries, a book's figures); no entry: the
// missing cell. `cell` takes (const Section &, int horizonMinutes).
template <typename Section, typename Cell>
MetricsTableRow buildEntryRow(const QString &label, const QList<int> &horizons, const QMap<int, const Section *> &entries,
                              Cell &&cell)
{
    MetricsTableRow row;
    row.label = label;
    row.cells.reserve(horizons.size());
    for (int h : horizons) {
        const Section *section = entries.value(h, nullptr);
        MetricsTableCell c = section ? cell(*section, h) : missingMetricsCell();
        if (c.semanticLabel.isEmpty())
            c.semanticLabel = label + QStringLiteral(": ") + c.text;
        row.cells.append(std::move(c));
    }
    return row;
}

// The widths of a table at the offered width W and text scale s: the first column
// L = min(0.48 W, clamp(0.28 W, 110 s, 250 s)), the value columns C = max((W - L) / n, m) with
// m = W - L for one column and 170 s otherwise, overflowing when n C > W - L + 0.5.
struct MetricsTableGeometry {
    double firstColumn = 0;
    double valueColumn = 0;
    bool overflows = false;
};
MetricsTableGeometry metricsTableGeometry(double width, int columns, double textScale);

} // namespace analytics
