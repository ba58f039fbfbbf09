#pragma once
// The rows of the open-trades table with the column they are sorted by. Freshly loaded rows keep
// the order they arrived in while the sort state reads "id", descending; sorting by a column
// again reverses the direction, a new column starts ascending.
#include "ui/notifier.h"
#include "widget_kit/open_trade_types.h"

#include <QList>
#include <QString>

namespace dashboard {

class OpenTradeRows : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    const QList<widget_kit::OpenTradeRow> &rows() const { return m_rows; }
    // A new list (as loaded); notifies the table.
    void setRows(QList<widget_kit::OpenTradeRow> rows);

    const QString &sortKey() const { return m_sortKey; }
    bool sortAscending() const { return m_sortAscending; }
    // The header's sort: flips the direction for the current column, or starts ascending on a
    // new one, then stores a sorted copy of the rows (which notifies). A name outside the
    // table's columns keeps the order.
    void sortOpenTradesBy(const QString &key);

private:
    QList<widget_kit::OpenTradeRow> m_rows;
    QString m_sortKey = QStringLiteral("id");
    bool m_sortAscending = false;
};

} // namespace dashboard
