#include "dashboard/open_trade_rows.h"

#include "widget_kit/column_labels.h"

#include <algorithm>
#include <vector>

namespace dashboard {

void OpenTradeRows::setRows(json::Array rows)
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
    std::vector<json::Value> sorted(m_rows.begin(), m_rows.end());
    static const json::Object kNoRow;
    const bool ascending = m_sortAscending;
    std::stable_sort(sorted.begin(), sorted.end(), [&key, ascending](const json::Value &a, const json::Value &b) {
        const json::Object *ra = a.if_object();
        const json::Object *rb = b.if_object();
        return widget_kit::compareRowsByKey(ra ? *ra : kNoRow, rb ? *rb : kNoRow, key, ascending) < 0;
    });
    json::Array next;
    next.reserve(sorted.size());
    for (json::Value &v : sorted)
        next.push_back(std::move(v));
    setRows(std::move(next));
}

} // namespace dashboard
