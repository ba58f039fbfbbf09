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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The flat form of MACD rows that the budget reads, made once per reply (a page's when it
// arrives, the held reply's kept with it): per row its timestamp key and, per profile in the
// row's order, whether the reading is an object, its direction and its histogram. Reading it
// instead of the JSON rows spares the scattered lookups of 40,000 readings per merge.
struct MacdRowsForm {
    // Texts (profile keys, directions) are held as ids of one table shared by all forms.
    struct Reading {
        std::uint32_t profile = 0;
        std::uint32_t fastDirection = 0;  // a plain ASCII string: trimmed (blanks, tabs, line ends), upper-cased
        std::uint32_t direction = 0;      // any present value: its text trimmed and upper-cased
        double histogram = 0;
        bool hasDirection = false;        // present and not null
        bool asciiDirection = false;
        bool hasHistogram = false;
        bool isObject = false;
    };
    std::string stampBytes;                      // the rows' timestamp keys, one after the other
    std::vector<std::uint32_t> stampStart{0};    // per row and one more: where its key starts
    std::vector<char> hasProfiles;               // per row: `macd_profiles` is an object
    std::vector<std::uint32_t> firstReading{0};  // per row and one more: where its readings start
    std::vector<Reading> readings;

    int rowCount() const { return int(hasProfiles.size()); }
    std::string_view stamp(int row) const
    {
        return std::string_view(stampBytes).substr(stampStart[std::size_t(row)],
                                                   stampStart[std::size_t(row) + 1] - stampStart[std::size_t(row)]);
    }
    void append(const MacdRowsForm &other);
    MacdRowsForm subset(const QList<int> &rows) const;
};
// macdTurnBetween over two rows of a form (`previous` and `row` are row positions in it).
bool macdTurnBetween(const MacdRowsForm &form, int previous, int row);
// The form of `rows` (objects), in their order.
MacdRowsForm macdRowsForm(const QList<const json::Object *> &rows);
// The form of the object entries of a reply's `data`.
MacdRowsForm macdRowsForm(const json::Value *data);

// The rows kept of `rows` (objects) with the timestamp keys of events and trades in `keepKeys`,
// ascending; every index when there are no more than kMacdRowBudget rows.
QList<int> macdRowsKept(const QList<const json::Object *> &rows, const QSet<QString> &keepKeys);
QList<int> macdRowsKept(const MacdRowsForm &form, const QSet<QString> &keepKeys);
// The kept rows themselves (moved out of `rows`); entries that are not objects are dropped.
json::Array downsampleMacdRows(json::Array rows, const QSet<QString> &keepKeys);
// The same over the form of the object entries of `rows`; `keptForm`, when given, gets the form of
// the rows kept.
json::Array downsampleMacdRows(json::Array rows, const MacdRowsForm &form, const QSet<QString> &keepKeys,
                               MacdRowsForm *keptForm = nullptr);

// An older Signal Timeline page in front of the held rows; `added` is the page's row count.
struct TimelineMerge {
    json::Object reply;
    int added = 0;
};
TimelineMerge mergeTimelinePage(const json::Object &held, const json::Object &page);

// An older MACD Profiles page: events, divergences and trades put in front, the rows thinned with
// their keys kept, price points kept only for kept rows.
json::Object mergeMacdPage(const json::Object &held, const json::Object &page);
// mergeMacdPage over a held reply that no one changes while it runs (for a worker).
json::Object mergeHeldMacdPage(std::shared_ptr<const json::Object> held, json::Object page);
// The same with the forms of both replies' rows at hand; `mergedForm`, when given, gets the form
// of the merged rows.
json::Object mergeMacdPage(const json::Object &held, const MacdRowsForm &heldForm, const json::Object &page,
                           const MacdRowsForm &pageForm, MacdRowsForm *mergedForm = nullptr);

} // namespace sig
