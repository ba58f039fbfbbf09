#pragma once
// One row of a backend table as the record details show it: every member as sent, in the row's
// order, each value kept as the signal vocabulary reads it (its label follows the language, so
// the text is made when the row is shown). The one place that row's JSON is read.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>

#include <vector>

namespace dashboard {

struct RecordField {
    QString column;
    sig::SignalValue value;  // null reads as absent
};

struct RecordDetailsRow {
    std::vector<RecordField> fields;  // in the row's order
};

inline RecordDetailsRow readRecordDetailsRow(const json::Object &row)
{
    RecordDetailsRow read;
    read.fields.reserve(row.size());
    for (const auto &entry : row)
        read.fields.push_back({QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())), sig::SignalValue(entry.value())});
    return read;
}

} // namespace dashboard
