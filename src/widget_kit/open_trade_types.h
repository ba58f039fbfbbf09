#pragma once
// The dashboard's open trades as records: each row's values in the open trades table's 14
// columns, with what its actions and its tint read, made once from the listing's rows by
// readOpenTradeRows. The dashboard keeps and sorts them, the open trades tab shows them.
#include "core/json.h"
#include "core/json_coercion.h"
#include "signal_vocabulary/signal_keys.h"
#include "widget_kit/missing_last_order.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>

namespace widget_kit {

inline constexpr int kOpenTradeColumnCount = 14;

// The 14 columns in order: id, symbol, timeframe, direction, leverage, entry_type, entry_price,
// entry_time, position_size, confidence_score, market_regime, bull_score, bear_score, status.
inline const QStringList &openTradeColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),          QStringLiteral("symbol"),        QStringLiteral("timeframe"),
        QStringLiteral("direction"),   QStringLiteral("leverage"),      QStringLiteral("entry_type"),
        QStringLiteral("entry_price"), QStringLiteral("entry_time"),    QStringLiteral("position_size"),
        QStringLiteral("confidence_score"), QStringLiteral("market_regime"), QStringLiteral("bull_score"),
        QStringLiteral("bear_score"),  QStringLiteral("status")};
    return columns;
}

// One member of a row in one column: the value the cell formats (absent for a missing or null
// member) and what a sort by its column compares.
struct OpenTradeCell {
    sig::SignalValue value;
    bool number = false;  // a JSON number: two of them compare numerically
    // The text a sort compares when either side is no number (json::textOf: "1" for the real 1).
    QString sortText;

    bool operator==(const OpenTradeCell &other) const
    {
        return number == other.number && value.isAbsent() == other.value.isAbsent()
            && value.isText() == other.value.isText() && value.number() == other.value.number()
            && value.flag() == other.value.flag() && value.text() == other.value.text();
    }
};

inline OpenTradeCell readOpenTradeCell(const json::Value *value)
{
    OpenTradeCell cell;
    cell.value = sig::SignalValue(value);
    if (cell.value.isAbsent())
        return cell;
    cell.number = value->is_number();
    // Texts, whole numbers and flags sort by the text the value shows; reals and lists by theirs.
    cell.sortText = value->is_double() || value->is_object() || value->is_array()
        ? json::textOf(value).value_or(QString())
        : cell.value.text();
    return cell;
}

struct OpenTradeRow {
    std::array<OpenTradeCell, kOpenTradeColumnCount> cells;  // in openTradeColumns() order
    QString idText;                // the id as the reply shows it (the record details' key)
    std::optional<qint64> id;      // a whole number or a text of one (the editor's lookup)
    QString symbol;
    bool manual = false;           // `signal_candle_time` absent or null: a trade placed by hand

    // The cell of a column; none for a name outside the 14.
    const OpenTradeCell *cell(const QString &column) const
    {
        const qsizetype at = openTradeColumns().indexOf(column);
        return at < 0 ? nullptr : &cells[size_t(at)];
    }
    bool operator==(const OpenTradeRow &other) const
    {
        return cells == other.cells && idText == other.idText && id == other.id && symbol == other.symbol
            && manual == other.manual;
    }
};

inline OpenTradeRow readOpenTradeRow(const json::Object &row)
{
    OpenTradeRow record;
    const QStringList &columns = openTradeColumns();
    for (int c = 0; c < kOpenTradeColumnCount; ++c)
        record.cells[size_t(c)] = readOpenTradeCell(row.if_contains(columns.at(c).toStdString()));
    record.idText = json::memberText(row, "id");
    record.id = json::coerceInt(row.if_contains("id"));
    record.symbol = json::memberText(row, "symbol");
    const json::Value *signalTime = row.if_contains("signal_candle_time");
    record.manual = !signalTime || signalTime->is_null();
    return record;
}

// The object rows of a listing, in order; other elements are skipped.
inline QList<OpenTradeRow> readOpenTradeRows(const json::Array &rows)
{
    QList<OpenTradeRow> records;
    records.reserve(qsizetype(rows.size()));
    for (const json::Value &row : rows)
        if (const json::Object *object = row.if_object())
            records.push_back(readOpenTradeRow(*object));
    return records;
}

// Negative, zero or positive by the column at `column` of openTradeColumns(). Missing and null
// values count as larger than any value (last when ascending); two numbers compare numerically;
// anything else by the sort texts' code units.
inline int compareOpenTradeRows(const OpenTradeRow &a, const OpenTradeRow &b, int column, bool ascending)
{
    const OpenTradeCell &ca = a.cells[size_t(column)];
    const OpenTradeCell &cb = b.cells[size_t(column)];
    return compareMissingLast(ca.value.isAbsent(), cb.value.isAbsent(), ascending, [&ca, &cb] {
        return ca.number && cb.number ? threeWayOrder(*ca.value.number(), *cb.value.number()) : threeWayOrder(ca.sortText, cb.sortText);
    });
}

} // namespace widget_kit
