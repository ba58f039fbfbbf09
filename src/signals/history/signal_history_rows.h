#pragma once
// The history rows of VIRE Dozazo Rizevazo and the merge of an older page into the held reply:
// Signal Timeline pages are put in front as they come; MACD Profiles pages are put in front and
// the rows thinned to a budget of 4,000 that keeps the first and last row, every row an event or a
// trade points at, then the rows where a profile turns, then the rest sampled evenly (the price
// points of dropped rows go with them). Pages merge as they come: rows at or after the held first
// row are not removed (the fake backend serves strictly older ones).
#include "core/json.h"

#include <QList>
#include <QSet>
#include <QString>

namespace sig {

inline constexpr int kMacdRowBudget = 4000;

// `count` entries of the ascending `indices`, evenly spread: none for a count of 0 or less or an
// empty list, all for a count at least the length, the middle one for 1, else the entries at
// round((length - 1) x i / (count - 1)) (halves away from zero), each once, ascending.
QList<int> evenlySampleIndices(const QList<int> &indices, int count);

// Whether a profile turns between two rows: a direction that differs (trimmed, upper-cased; an
// absent one differs from a present one) or a histogram that crosses zero, over the profiles
// both rows read as objects.
bool macdTurnBetween(const json::Object &previous, const json::Object &row);

// The rows kept of `rows` (objects) with the timestamp keys of events and trades in `keepKeys`,
// ascending; every index when there are no more than kMacdRowBudget rows.
QList<int> macdRowsKept(const QList<const json::Object *> &rows, const QSet<QString> &keepKeys);
// The kept rows themselves (moved out of `rows`); entries that are not objects are dropped.
json::Array downsampleMacdRows(json::Array rows, const QSet<QString> &keepKeys);

// An older Signal Timeline page in front of the held rows; `added` is the page's row count.
struct TimelineMerge {
    json::Object reply;
    int added = 0;
};
TimelineMerge mergeTimelinePage(const json::Object &held, const json::Object &page);

// An older MACD Profiles page: events, divergences and trades put in front, the rows thinned with
// their keys kept, price points kept only for kept rows.
json::Object mergeMacdPage(const json::Object &held, const json::Object &page);

} // namespace sig
