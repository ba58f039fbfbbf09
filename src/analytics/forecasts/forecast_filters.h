#pragma once
// The forecast view's filter model: the query parameters of the choices, the preparation of a
// reply's records, the same choices applied again on the device, the offered symbols and trade
// timeframes, and the paging of the shown records.
#include "analytics/forecasts/forecast_types.h"
#include "analytics/forecasts/forecast_view_state.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace analytics {

using ForecastQuery = QList<QPair<QString, QString>>;

inline const QList<int> &defaultForecastHorizons()
{
    static const QList<int> horizons{30, 60, 240};
    return horizons;
}

// The filters of the current sub-view as query parameters, in the order the backend documents;
// empty filters are never sent.
ForecastQuery forecastQueryFilters(const ForecastViewState &choices, bool fullMode);

// One trade-risk entry against the set trade filters.
bool tradeRiskEntryMatches(const ForecastTradeRisk &entry, const ForecastViewState &choices);

// A prepared record against every filter of the current sub-view.
bool recordMatchesFilters(const ForecastRecord &record, const ForecastViewState &choices, bool fullMode);

// "15m" 15, "4h" 240, "1d" 1440; 0 when the number does not parse.
int timeframeMinutes(const QString &timeframe);

// The symbol pick's symbols: facets.symbols when a list, else the records' symbols; sorted,
// unique, the set filter added at the end when missing.
QStringList offeredForecastSymbols(const ForecastFacets &facets, const QList<ForecastRecord> &records,
                                   const QString &symbolFilter);

// facets.timeframes when a list, else the records' trade-risk timeframes; by length, unique.
QStringList knownTradeTimeframes(const ForecastFacets &facets, const QList<ForecastRecord> &records);

// Paging: the number of pages of `total` records (at least 1) and the page shown for a stored
// page (clamped; the stored page itself is kept by the caller).
int forecastPageCount(int total, int pageSize);
inline int shownForecastPage(int storedPage, int pageCount) { return std::clamp(storedPage, 1, std::max(1, pageCount)); }

// The book picker's books in order, key -> label (a later equal key replaces the label):
// facets.books, then per record its baseline books and its trade-risk books.
QList<QPair<QString, QString>> knownForecastBooks(const ForecastFacets &facets, const QList<ForecastRecord> &records);

// A symbol's records by horizon, in the order each horizon first occurs; a later record of the
// same horizon takes the earlier one's place. The records are the reply's own (its prepared list).
using ForecastGroups = QHash<QString, QList<const ForecastRecord *>>;
void addToForecastGroup(ForecastGroups &groups, const ForecastRecord &record QV_LIFETIMEBOUND);

// Everything a build of the view shows of one reply: prepared and filtered records grouped by
// symbol, the symbols to show, the total, the pages and the symbols of the page shown.
struct ForecastPageModel {
    ForecastReply reply; // the groups point into its records
    ForecastGroups allGroups;
    ForecastGroups filteredGroups;
    QStringList symbols; // of the filtered groups, ascending
    bool serverPaged = false;
    int total = 0;
    int pageCount = 1;
    int shownPage = 1; // the stored page clamped; the stored page itself is not changed
    QStringList shownSymbols;

    // The reply's prepared records (none without a reply).
    const QList<ForecastRecord> &records() const;
};

// Without a reply: an empty model of one page.
ForecastPageModel buildForecastPage(const ForecastReply &reply, const ForecastViewState &choices, bool fullMode);

} // namespace analytics
