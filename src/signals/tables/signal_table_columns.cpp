/*
 * Works out the columns a signal table shows, their order, its opening sort and the search column
 * that stays valid. A reply's columns are first filtered by visibility and then ordered, and the
 * result can be given to repairedSearchField. The functions share no state and return new values,
 * so they can be called in any order.
 */
#include "signals/tables/signal_table_columns.h"

#include "widget_kit/column_labels.h"

namespace sig {

TableSort defaultTableSort(const QString &table)
{
    // Compared exactly, case included, while orderTableColumns trims and lower-cases the id first.
    if (table == QLatin1String(kScannerSignalsTable))
        return {QStringLiteral("trend"), QStringLiteral("asc")};
    return {QStringLiteral("id"), QStringLiteral("desc")};
}

QStringList moveColumnsAfter(const QStringList &columns, const QString &anchor, const QStringList &names)
{
    QStringList rest = columns;
    QStringList moved;
    for (const QString &name : names) {
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i).toLower() == name.toLower()) {
                // Only the first match per name is taken, with its own spelling; a second equal
                // column stays in place.
                moved << rest.takeAt(i);
                break;
            }
        }
    }
    if (moved.isEmpty())
        return columns;
    qsizetype at = -1;
    // Searched after the removal, so an anchor that is also in `names` is no longer found. With
    // id, tp, sl, TP2 and anchor tp, `rest` is id, tp, sl, `at` is 1 and the result is id, tp,
    // TP2, sl.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i).toLower() == anchor.toLower()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return rest + moved;
    QStringList out = rest.mid(0, at + 1);
    out += moved;
    out += rest.mid(at + 1);
    return out;
}

QStringList orderTableColumns(const QString &table, const QStringList &columns)
{
    if (table.trimmed().toLower() != QLatin1String(kStrategyTradesTable))
        return columns;
    QStringList out = moveColumnsAfter(columns, QStringLiteral("reward"),
                                       {QStringLiteral("market_regime"), QStringLiteral("confidence_score"),
                                        QStringLiteral("exit_price"), QStringLiteral("exit_time"),
                                        QStringLiteral("exit_reason"), QStringLiteral("pnl"), QStringLiteral("status"),
                                        QStringLiteral("bull_score"), QStringLiteral("bear_score")});
    out = moveColumnsAfter(out, QStringLiteral("tp"), {QStringLiteral("tp2"), QStringLiteral("tp3")});
    return moveColumnsAfter(out, QStringLiteral("lowest_price"), {QStringLiteral("description")});
}

QStringList visibleTableColumns(const QString &table, const QStringList &columns, bool isAdmin, bool isSubadmin)
{
    QStringList kept;
    for (const QString &column : columns) {
        if (widget_kit::isTableColumnVisible(table, column, isAdmin, isSubadmin))
            kept << column;
    }
    // Ordering sees only the kept columns: when an anchor is hidden, its followers go to the end.
    return orderTableColumns(table, kept);
}

QString repairedSearchField(const QString &searchField, const QStringList &visibleColumns)
{
    // This match is case-sensitive. The empty list returns here, which first() below relies on.
    if (visibleColumns.isEmpty() || (!searchField.isEmpty() && visibleColumns.contains(searchField)))
        return searchField;
    if (visibleColumns.contains(QStringLiteral("symbol")))
        return QStringLiteral("symbol");
    return visibleColumns.first();
}

} // namespace sig
