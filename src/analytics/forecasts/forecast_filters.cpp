/*
 * Applies the user's choices to forecasts on both sides of a request: as query parameters for the
 * server, and as checks on the records that come back. Both use the same view index, with view 1
 * for trade risks and view 2 for validation, and read only the choices that belong to that view.
 * The page builder groups the matching records by symbol and cuts out the page, unless the server
 * has already paged. Further functions gather the options offered in the filters from the reply's
 * facets or its records. A new filter has to be added to the query and the record check alike.
 */
#include "analytics/forecasts/forecast_filters.h"

#include "analytics/forecasts/forecast_formats.h"

#include <cmath>
#include <limits>
#include <set>

namespace analytics {

ForecastQuery forecastQueryFilters(const ForecastViewState &c, bool fullMode)
{
    ForecastQuery q;
    // An empty choice means no filter, so its parameter is left out instead of being sent empty.
    const auto add = [&q](const char *key, const QString &value) {
        if (!value.isEmpty())
            q.append({QLatin1String(key), value});
    };
    // The index selects from arrays kept per view, so an index out of range is pulled in first: -1
    // becomes 0 and 7 becomes 2.
    const size_t view = size_t(std::clamp(c.viewIndex, 0, 2));
    add("symbol", c.symbol);
    add("horizon", c.horizon);
    if (fullMode)
        add("quality", c.qualityByView[view]);
    // Readiness does not apply to the trade-risk view; recordMatchesFilters leaves it out there
    // too.
    if (view != 1)
        add("readiness", c.readinessByView[view]);
    if (view == 0) {
        add("direction", c.direction);
        add("minimum_probability", c.minimumProbability);
    } else if (view == 1) {
        add("book", c.book);
        add("trade_direction", c.tradeDirection);
        add("trade_timeframe", c.tradeTimeframe);
        add("risk_availability", c.riskAvailability);
    } else {
        add("validation_metric", c.validationMetric);
    }
    return q;
}

bool tradeRiskEntryMatches(const ForecastTradeRisk &entry, const ForecastViewState &c)
{
    // An empty filter accepts anything; otherwise the texts must be identical, including case.
    const auto equals = [](const ForecastFigure &value, const QString &filter) {
        return filter.isEmpty() || value.string() == filter;
    };
    if (!equals(entry.bookKey, c.book) || !equals(entry.direction, c.tradeDirection) || !equals(entry.timeframe, c.tradeTimeframe))
        return false;
    // "available" asks for entries with rates, and any other non-empty choice asks for entries
    // without them.
    if (!c.riskAvailability.isEmpty() && entry.ratesAvailable != (c.riskAvailability == u"available"))
        return false;
    return true;
}

bool recordMatchesFilters(const ForecastRecord &prepared, const ForecastViewState &c, bool fullMode)
{
    const size_t view = size_t(std::clamp(c.viewIndex, 0, 2));
    // From here on a record is dropped at the first filter it fails, so the order of the checks
    // does not change the outcome.
    if (!c.symbol.isEmpty() && prepared.symbol != c.symbol)
        return false;
    // Compared as text, so the choice has to be written as the plain number of minutes, such as
    // "60".
    if (!c.horizon.isEmpty() && QString::number(prepared.horizonMinutes) != c.horizon)
        return false;
    if (fullMode && !c.qualityByView[view].isEmpty()) {
        // A record without a quality counts as INSUFFICIENT_EVIDENCE, so choosing that quality
        // finds it as well.
        if (prepared.modelQuality.value_or(QStringLiteral("INSUFFICIENT_EVIDENCE")) != c.qualityByView[view])
            return false;
    }
    const QString &readiness = c.readinessByView[view];
    if (view != 1 && !readiness.isEmpty()) {
        if (prepared.shadow != (readiness == u"ready"))
            return false;
    }
    if (view == 0) {
        if (c.direction.isEmpty() && c.minimumProbability.isEmpty())
            return true;
        const QString &dominant = prepared.direction;
        if (!c.direction.isEmpty() && dominant != c.direction)
            return false;
        if (!c.minimumProbability.isEmpty()) {
            // A record without a dominant direction cannot meet a minimum, whatever its
            // probabilities are.
            if (dominant.isEmpty())
                return false;
            const double minimum = c.minimumProbability.toDouble();
            const std::optional<double> highest = prepared.sections->highestProbability;
            // Written as a negated >= so that NaN is refused too. With a minimum of 0.5, a highest
            // probability of 0.5 passes and 0.48 does not.
            if (!highest || !(*highest >= minimum))
                return false;
        }
    } else if (view == 1) {
        const bool anyTrade = !c.book.isEmpty() || !c.tradeDirection.isEmpty() || !c.tradeTimeframe.isEmpty()
            || !c.riskAvailability.isEmpty();
        if (anyTrade) {
            // A single entry has to satisfy all trade filters together. One entry with the right
            // book and another with the right timeframe do not make a match.
            for (const ForecastTradeRisk &entry : prepared.sections->tradeRisks) {
                if (tradeRiskEntryMatches(entry, c))
                    return true;
            }
            // With the book as the only trade filter, a record without a matching entry still
            // counts if its shadow baseline has that book. The other filters describe properties
            // of an entry, so they rule this out.
            const bool bookOnly = c.tradeDirection.isEmpty() && c.tradeTimeframe.isEmpty() && c.riskAvailability.isEmpty();
            return bookOnly && prepared.sections->shadowBaseline.keys.contains(c.book);
        }
    } else if (!c.validationMetric.isEmpty()) {
        const ForecastEvidence &v = prepared.sections->validation;
        if (!prepared.shadow || !v.object)
            return false;
        const auto isNumber = [](const ForecastFigure &f) { return f.kind == ForecastFigure::Kind::Number; };
        // Both figures must be numbers and the score strictly lower; a tie with the baseline does
        // not pass.
        const auto below = [&isNumber](const ForecastFigure &a, const ForecastFigure &b) {
            return isNumber(a) && isNumber(b) && a.number < b.number;
        };
        const QString &metric = c.validationMetric;
        if (metric == u"brier")
            return below(v.brier, v.baselineBrier);
        if (metric == u"mae")
            return below(v.returnMaePct, v.noChangeMaePct);
        const ForecastFigure &coverage = v.intervalCoverage;
        // Exactly 0.8 belongs to the high group, so a numeric coverage falls into just one of the
        // two.
        if (metric == u"coverage_high")
            return isNumber(coverage) && coverage.number >= 0.8;
        if (metric == u"coverage_low")
            return isNumber(coverage) && coverage.number < 0.8;
        // A metric not known here matches no record, so the list is empty rather than unfiltered.
        return false;
    }
    return true;
}

int timeframeMinutes(const QString &timeframe)
{
    // Needed before the calls below, since back() must not be used on an empty string.
    if (timeframe.isEmpty())
        return 0;
    bool ok = false;
    const int n = timeframe.left(timeframe.size() - 1).toInt(&ok);
    if (!ok)
        return 0;
    const QChar unit = timeframe.back();
    // "4h" gives 240, "1d" gives 1440 and "15m" gives 15; a unit other than d or h counts as
    // minutes.
    return n * (unit == u'd' ? 1440 : unit == u'h' ? 60 : 1);
}

QStringList offeredForecastSymbols(const ForecastFacets &facets, const QList<ForecastRecord> &records,
                                   const QString &symbolFilter)
{
    std::set<QString> unique;
    // A facet list that is present replaces the records as the source, even when it is empty. The
    // set removes duplicates and sorts.
    if (facets.symbols) {
        unique.insert(facets.symbols->begin(), facets.symbols->end());
    } else {
        for (const ForecastRecord &r : records) {
            if (r.symbolIsText)
                unique.insert(r.symbol);
        }
    }
    QStringList symbols(unique.begin(), unique.end());
    // The active filter stays on offer even when the reply no longer has that symbol. It goes to
    // the end, outside the sorted order.
    if (!symbolFilter.isEmpty() && !symbols.contains(symbolFilter))
        symbols.append(symbolFilter);
    return symbols;
}

QStringList knownTradeTimeframes(const ForecastFacets &facets, const QList<ForecastRecord> &records)
{
    QStringList frames;
    const auto add = [&frames](const ForecastFigure &v) {
        const QString t = v.string();
        if (!t.isEmpty() && !frames.contains(t))
            frames.append(t);
    };
    if (facets.timeframes) {
        frames = *facets.timeframes;
    } else {
        for (const ForecastRecord &r : records) {
            for (const ForecastTradeRisk &entry : r.sections->tradeRisks)
                add(entry.timeframe);
        }
    }
    // Sorted by length and not as text, which would put "15m" before "5m". The sort is stable, so
    // "60m" and "1h" keep the order they had, and unreadable frames come first with 0.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const QString &a, const QString &b) { return timeframeMinutes(a) < timeframeMinutes(b); });
    return frames;
}

int forecastPageCount(int total, int pageSize)
{
    if (total <= 0 || pageSize <= 0)
        return 1;
    // Rounds up: 41 symbols at 20 a page give 60 / 20 = 3 pages, and 40 give 59 / 20 = 2. An empty
    // list still has one page.
    return (total + pageSize - 1) / pageSize;
}

} // namespace analytics

namespace analytics {

QList<QPair<QString, QString>> knownForecastBooks(const ForecastFacets &facets, const QList<ForecastRecord> &records)
{
    QList<QPair<QString, QString>> books;
    // No descriptive label is known for a book here: it reads as its key.
    const auto put = [&books](const QString &key) {
        for (auto &entry : books) {
            if (entry.first == key) {
                entry.second = key;
                return;
            }
        }
        books.append({key, key});
    };
    // Unlike symbols and timeframes, books are joined from the facets and the records. They keep
    // the order in which they were first seen.
    for (const QString &key : facets.bookKeys.value_or(QStringList()))
        put(key);
    for (const ForecastRecord &record : records) {
        for (const QString &key : record.sections->shadowBaseline.keys)
            put(key);
        for (const ForecastTradeRisk &entry : record.sections->tradeRisks) {
            if (entry.bookKey.kind == ForecastFigure::Kind::Text)
                put(entry.bookKey.text);
        }
    }
    return books;
}

void addToForecastGroup(ForecastGroups &groups, const ForecastRecord &record)
{
    QList<const ForecastRecord *> &group = groups[record.symbol];
    // The reference to the pointer lets a later record with the same horizon take the earlier
    // one's place in the list. The group holds pointers only, so the records must outlive it.
    for (const ForecastRecord *&held : group) {
        if (held->horizonMinutes == record.horizonMinutes) {
            held = &record;
            return;
        }
    }
    group.append(&record);
}

const QList<ForecastRecord> &ForecastPageModel::records() const
{
    static const QList<ForecastRecord> none;
    return reply ? reply->records.records : none;
}

ForecastPageModel buildForecastPage(const ForecastReply &reply, const ForecastViewState &choices, bool fullMode)
{
    ForecastPageModel model;
    const size_t view = size_t(std::clamp(choices.viewIndex, 0, 2));
    if (!reply) {
        // Without a reply the model is still usable: the lists stay empty and the page is worked
        // out as if there were one page.
        model.shownPage = shownForecastPage(choices.pageByView[view], 1);
        return model;
    }
    model.reply = reply;
    for (const ForecastRecord &record : reply->records.records) {
        // The unfiltered group is kept beside the filtered one so that a card can tell a horizon
        // hidden by filters from one without data. Both point into the reply's records, which the
        // model's reply belongs with.
        addToForecastGroup(model.allGroups, record);
        if (recordMatchesFilters(record, choices, fullMode))
            addToForecastGroup(model.filteredGroups, record);
    }
    model.symbols = model.filteredGroups.keys();
    // Gives the symbols a fixed order, so that the page slices below do not depend on how the
    // records arrived.
    std::sort(model.symbols.begin(), model.symbols.end());
    model.serverPaged = reply->pagination.serverPaged;
    if (model.serverPaged) {
        // The server's count is 64 bits wide and is brought into int range before the cast; a
        // negative count becomes 0.
        model.total = int(std::clamp<qint64>(reply->pagination.totalSymbols, 0, std::numeric_limits<int>::max()));
    } else {
        model.total = int(model.symbols.size());
    }
    const int pageSize = std::max(1, choices.pageSize);
    model.pageCount = forecastPageCount(model.total, pageSize);
    model.shownPage = shownForecastPage(choices.pageByView[view], model.pageCount);
    // A server-paged reply holds just the wanted page, so slicing it again would lose symbols.
    // Otherwise page 2 at 20 a page starts at index 20, and mid() shortens the last page by
    // itself.
    if (model.serverPaged)
        model.shownSymbols = model.symbols;
    else
        model.shownSymbols = model.symbols.mid(qsizetype(model.shownPage - 1) * pageSize, pageSize);
    return model;
}

} // namespace analytics
