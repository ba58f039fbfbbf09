#pragma once
// The records of the signal tables browser, read once when a reply lands: the backend's list of
// tables and the rows of a page. The state holds them; the grid and the browser read no JSON.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace sig {

// One entry of the list of tables: "id" and "name" as strings (empty when missing, null or not a
// string); an entry that is no object is kept with `object` false.
struct SignalTableEntry {
    bool object = false;
    QString id;
    QString name;
};
std::vector<SignalTableEntry> readSignalTableList(const json::Array &tables);

// One row of a page: every member's value by its name, the market regime that tints a trade row
// and whether the row is a manual trade; a row that is no object holds no value.
struct SignalTableRow {
    bool object = false;
    QHash<QString, SignalValue> values;
    std::optional<QString> marketRegime; // its compact text; none when missing or null
    bool manualTrade = false;            // an object without a signal candle time (or with null)

    // The value of a column; absent when the row lacks it.
    SignalValue value(const QString &column) const { return values.value(column); }
};
SignalTableRow readSignalTableRow(const json::Value &row);
std::vector<SignalTableRow> readSignalTableRows(const json::Array &rows);

} // namespace sig
