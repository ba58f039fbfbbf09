/*
 * Moves a chart's remembered settings between the preference store and plain structs, and cleans
 * what comes back. Writing stores the snapshot as given; the cleaning happens on reading, where
 * ids pass through the known and panel lists and the timeframe is mapped to one the chart opens.
 * The watch-list sort has its own path: parsed from text, cycled by taps, and stored as text
 * again.
 */
#include "chart/model/chart_preferences.h"

#include "chart/model/chart_indicator_ids.h"
#include "platform/preferences.h"

namespace chart {

namespace {

QString chartPrefKey(const char *base, const QString &suffix) { return QString::fromLatin1(base) + suffix; }

// The symbol column starts ascending, the others descending; cycleWatchListSort uses this both for
// the first tap and to tell whether the second direction has been reached.
bool descendsByDefault(WatchListSortColumn column) { return column != WatchListSortColumn::Symbol; }

} // namespace

// These names are the stored form of a sort. parseWatchListSort and watchListSortText both use
// them, so renaming one makes sorts already saved under it read as unsorted.
QString watchListColumnName(WatchListSortColumn column)
{
    switch (column) {
    case WatchListSortColumn::Symbol: return QStringLiteral("symbol");
    case WatchListSortColumn::Price: return QStringLiteral("price");
    case WatchListSortColumn::Change: return QStringLiteral("change");
    }
    return {};
}


void writeChartPreferences(platform::PreferenceStore &store, const QString &suffix, const ChartPreferenceSnapshot &values)
{
    store.setBool(chartPrefKey(prefkey::kShowReadout, suffix), values.showReadout);
    store.setBool(chartPrefKey(prefkey::kTakerDivergences, suffix), values.takerDivergences);
    store.setStringList(chartPrefKey(prefkey::kTabs, suffix), values.coinTabs);
    store.setBool(chartPrefKey(prefkey::kWatchPanel, suffix), values.watchPanelVisible);
    store.setStringList(chartPrefKey(prefkey::kIndicators, suffix), values.indicators);
    store.setStringList(chartPrefKey(prefkey::kPanelOrder, suffix), values.panelOrder);
    // An unset optional skips its write, so the value stored earlier stays in place rather than
    // being removed.
    if (values.shortcuts)
        store.setStringList(chartPrefKey(prefkey::kShortcuts, suffix), *values.shortcuts);
    if (values.symbol)
        store.setString(chartPrefKey(prefkey::kSymbol, suffix), *values.symbol);
    if (values.timeframe)
        store.setString(chartPrefKey(prefkey::kTimeframe, suffix), *values.timeframe);
}

SavedChartPreferences readChartPreferences(const platform::PreferenceStore &store, const QString &suffix)
{
    SavedChartPreferences out;
    if (std::optional<QString> symbol = store.getString(chartPrefKey(prefkey::kSymbol, suffix)); symbol && !symbol->isEmpty())
        out.symbol = *symbol;
    out.timeframe = openedTimeframe(store.getString(chartPrefKey(prefkey::kTimeframe, suffix)));
    if (std::optional<QStringList> saved = store.getStringList(chartPrefKey(prefkey::kIndicators, suffix)))
        out.indicators = cleanSavedIndicators(*saved);
    // Needs the cleaned indicators read just above, because a panel is kept only when its
    // indicator is on. With no saved indicator list the panel order comes out empty, whatever was
    // stored for it.
    out.panelOrder = rebuildPanelOrder(store.getStringList(chartPrefKey(prefkey::kPanelOrder, suffix)).value_or(QStringList()),
                                       out.indicators.value_or(QStringList()));
    out.showReadout = store.getBool(chartPrefKey(prefkey::kShowReadout, suffix)).value_or(true);
    out.takerDivergences = store.getBool(chartPrefKey(prefkey::kTakerDivergences, suffix)).value_or(false);
    out.coinTabs = store.getStringList(chartPrefKey(prefkey::kTabs, suffix)).value_or(QStringList()).mid(0, kMaxCoinTabs);
    out.watchPanelVisible = store.getBool(chartPrefKey(prefkey::kWatchPanel, suffix)).value_or(true);
    if (std::optional<QStringList> shortcuts = store.getStringList(chartPrefKey(prefkey::kShortcuts, suffix)))
        out.shortcuts = cleanShortcuts(*shortcuts);
    return out;
}

QStringList cleanSavedIndicators(const QStringList &saved)
{
    QStringList out;
    for (const QString &raw : saved) {
        // The rename comes before the duplicate check, so a list holding both "oiDelta" and "oi"
        // yields a single "oi".
        const QString id = raw == QLatin1String("oiDelta") ? QStringLiteral("oi") : raw;
        if (isKnownIndicatorId(id) && !out.contains(id))
            out.append(id);
    }
    return out;
}

// Saved order rsi, volume, kdj with indicators volume, rsi, macd gives rsi, volume, macd: kdj is
// off and drops out, and macd was not in the saved order, so the second pass adds it.
QStringList rebuildPanelOrder(const QStringList &savedOrder, const QStringList &indicators)
{
    QStringList out;
    for (const QString &id : savedOrder)
        if (isPanelId(id) && indicators.contains(id) && !out.contains(id))
            out.append(id);
    for (const QString &id : panelIds())
        if (indicators.contains(id) && !out.contains(id))
            out.append(id);
    return out;
}

QStringList cleanShortcuts(const QStringList &ids)
{
    QStringList out;
    for (const QString &id : ids) {
        // The limit counts kept ids, so unknown and repeated ones use up no place. Unlike
        // cleanSavedIndicators, this does not translate "oiDelta"; it is dropped as unknown.
        if (out.size() >= kMaxShortcuts)
            break;
        if (isKnownIndicatorId(id) && !out.contains(id))
            out.append(id);
    }
    return out;
}

std::optional<QString> openedTimeframe(const std::optional<QString> &saved)
{
    if (!saved || saved->isEmpty())
        return std::nullopt;
    // The comparison is case-sensitive: "1M" opens as "1w", while "1m" passes through unchanged.
    if (*saved == QLatin1String("1M") || *saved == QLatin1String("3M") || *saved == QLatin1String("1y"))
        return QStringLiteral("1w");
    return *saved;
}

// The order of the input has no effect: volume, ma is uploaded as ma, volume. Ids in neither list
// are dropped.
QStringList shortcutUploadList(const QStringList &shortcuts)
{
    QStringList out;
    for (const QStringList *order : {&overlayUploadOrder(), &panelIds()})
        for (const QString &id : *order)
            if (shortcuts.contains(id) && !out.contains(id))
                out.append(id);
    return out;
}

WatchListSort parseWatchListSort(const QString &text)
{
    // The added colon guarantees at least two parts, so at(1) below is valid even for "price" or
    // an empty text. A text without a direction reads as ascending.
    const QStringList parts = (text + QLatin1Char(':')).split(QLatin1Char(':'));
    WatchListSort sort;
    for (WatchListSortColumn column : {WatchListSortColumn::Symbol, WatchListSortColumn::Price, WatchListSortColumn::Change})
        if (parts.at(0) == watchListColumnName(column))
            sort.column = column;
    // Without a known column the direction stays false, so the result equals a default
    // WatchListSort.
    sort.descending = sort.column && parts.at(1) == QLatin1String("desc");
    return sort;
}

std::optional<QString> watchListSortText(const WatchListSort &sort)
{
    if (!sort.column)
        return std::nullopt;
    return watchListColumnName(*sort.column) + QLatin1Char(':') + (sort.descending ? QStringLiteral("desc") : QStringLiteral("asc"));
}

// Successive taps on price go from unsorted to descending, ascending and unsorted again; on symbol
// the two directions swap. An unsorted list takes the first branch, since an empty optional
// differs from every column.
WatchListSort cycleWatchListSort(const WatchListSort &current, WatchListSortColumn tapped)
{
    if (current.column != tapped)
        return {tapped, descendsByDefault(tapped)};
    if (current.descending == descendsByDefault(tapped))
        return {tapped, !current.descending};
    return {};
}

void storeWatchListSort(platform::PreferenceStore &store, const WatchListSort &sort)
{
    if (const std::optional<QString> text = watchListSortText(sort))
        store.setString(QString::fromLatin1(prefkey::kWatchListSort), *text);
    else
        store.remove(QString::fromLatin1(prefkey::kWatchListSort));
}

} // namespace chart
