#pragma once
// Which columns of a signal table page the grid shows and in which order, and the default sort of
// a table. Plain functions over Qt's text types.
#include <QString>
#include <QStringList>

namespace sig {

inline constexpr char kScannerSignalsTable[] = "scanner_signals";
inline constexpr char kScannerSummaryTable[] = "scanner_summary";
inline constexpr char kStrategyTradesTable[] = "strategy_trades";

// The sort a table opens with: "trend" ascending for scanner_signals, "id" descending for any
// other table (the empty id included).
struct TableSort {
    QString by;
    QString dir;
    bool operator==(const TableSort &o) const { return by == o.by && dir == o.dir; }
};
TableSort defaultTableSort(const QString &table);

// Takes the named columns that are present out of `columns`, in the order of `names` (compared
// lower-cased), and puts them back right after the first column equal to `anchor`, or at the end
// when there is no such column.
QStringList moveColumnsAfter(const QStringList &columns, const QString &anchor, const QStringList &names);

// The backend's order, except for strategy_trades (id compared trimmed and lower-cased): the
// result columns after reward, tp2 and tp3 after tp, description after lowest_price.
QStringList orderTableColumns(const QString &table, const QStringList &columns);

// The reply's columns the signed-in user sees (widget_kit::isTableColumnVisible, a display rule
// only: the backend decides what a user may read), in display order.
QStringList visibleTableColumns(const QString &table, const QStringList &columns, bool isAdmin, bool isSubadmin);

// The search column after a reply: unchanged when the visible columns hold it or are empty; else
// "symbol" when they hold it, else their first column.
QString repairedSearchField(const QString &searchField, const QStringList &visibleColumns);

} // namespace sig
