/*
 * Stores the open-trade rows and their sort state; both loading and sorting end in setRows(),
 * which sends the notice.
 */
#include "dashboard/open_trade_rows.h"

#include <algorithm>

namespace dashboard {

void OpenTradeRows::setRows(QList<widget_kit::OpenTradeRow> rows)
{
    m_rows = std::move(rows);
    notifyListeners();
}

void OpenTradeRows::sortOpenTradesBy(const QString &key)
{
    if (key == m_sortKey) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortKey = key;
        m_sortAscending = true;
    }
    QList<widget_kit::OpenTradeRow> sorted = m_rows;
    const int column = int(widget_kit::openTradeColumns().indexOf(key));
    if (column >= 0) {
        const bool ascending = m_sortAscending;
        // Rows that compare as equal keep their previous order, so an earlier sort by another
        // column remains as the tie-break.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [column, ascending](const widget_kit::OpenTradeRow &a, const widget_kit::OpenTradeRow &b) {
                             return widget_kit::compareOpenTradeRows(a, b, column, ascending) < 0;
                         });
    }
    setRows(std::move(sorted));
}

} // namespace dashboard
