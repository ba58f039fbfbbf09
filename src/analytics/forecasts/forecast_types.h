#pragma once
// The records of a market forecast reply as the view holds them: the reply itself (shared and
// never changed once decoded) and its prepared records, each the reply's object read by key with
// its horizon made whole. A record of an older model contract is replaced by a bare stand-in that
// the prepared list owns.
#include "core/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace analytics {

using ForecastReply = std::shared_ptr<const json::Object>;

struct ForecastRecord {
    const json::Object *fields = nullptr; // never null in a prepared list
    int horizonMinutes = 60;

    const json::Object &object() const { return *fields; }
};

// Move-only: the records point into the reply and into `standIns`.
struct PreparedForecasts {
    QList<ForecastRecord> records;
    std::vector<std::unique_ptr<json::Object>> standIns;

    qsizetype size() const { return records.size(); }
    bool isEmpty() const { return records.isEmpty(); }
    const ForecastRecord &operator[](qsizetype i) const { return records[i]; }
};

} // namespace analytics
