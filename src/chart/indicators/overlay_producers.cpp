/*
 * Ties overlay ids to the functions that compute them and gathers the enabled results in one
 * struct. registerStandard stores each producer under its result type, and readPriceOverlays asks
 * for the same id with the type of the slot it fills, so the two lists must agree on both;
 * otherwise the slot stays null. The slots point at what the producers return by reference and are
 * valid only as long as those objects live.
 */
#include "chart/indicators/overlay_producers.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"

namespace indicators {

void OverlayProducerTable::remove(std::string_view id)
{
    // The map's std::less<> lets find take the string_view without building a string.
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        m_entries.erase(it);
}

void OverlayProducerTable::clear() { m_entries.clear(); }

bool OverlayProducerTable::contains(std::string_view id) const { return m_entries.find(id) != m_entries.end(); }

void OverlayProducerTable::registerStandard()
{
    // set overwrites an entry of the same id, so this replaces a fixture held under a standard id
    // and leaves other ids alone.
    set<SeriesList>(keys::kMa, maOverlay);
    set<SeriesList>(keys::kEma, emaOverlay);
    set<plot::Series>(keys::kBbi, bbiOverlay);
    set<BollingerSeries>(keys::kBoll, bollingerOverlay);
    set<ParabolicSarSeries>(keys::kSar, parabolicSarOverlay);
    set<SupertrendSeries>(keys::kSupertrend, supertrendOverlay);
    set<DonchianChannelSeries>(keys::kDc, donchianOverlay);
    set<KeltnerChannelSeries>(keys::kKc, keltnerOverlay);
    set<IchimokuSeries>(keys::kIchimoku, ichimokuOverlay);
    set<TdSequentialCounts>(keys::kTd, tdSequentialOverlay);
    set<TestedZoneList>(keys::kSr, testedZonesOverlay);
    set<SwingLevels>(keys::kSwing, swingLevelsOverlay);
    set<RsiDivergenceList>(keys::kRsiDiv, rsiDivergenceOverlay);
}

OverlayProducerTable OverlayProducerTable::standard()
{
    OverlayProducerTable table;
    table.registerStandard();
    return table;
}

PriceOverlayResults readPriceOverlays(IndicatorCache &cache, const QStringList &enabled, const OverlayProducerTable &table)
{
    PriceOverlayResults r;
    // T is deduced from the slot, so the field's type decides what is asked of the table. The
    // producer of an id that isn't enabled is not run.
    auto read = [&]<class T>(const T *&slot, std::string_view id) {
        if (enabled.contains(QLatin1String(id.data(), qsizetype(id.size()))))
            slot = table.produce<T>(id, cache);
    };
    read(r.ma, keys::kMa);
    read(r.ema, keys::kEma);
    read(r.bbi, keys::kBbi);
    read(r.boll, keys::kBoll);
    read(r.sar, keys::kSar);
    read(r.supertrend, keys::kSupertrend);
    read(r.dc, keys::kDc);
    read(r.kc, keys::kKc);
    read(r.ichimoku, keys::kIchimoku);
    read(r.td, keys::kTd);
    read(r.sr, keys::kSr);
    read(r.swing, keys::kSwing);
    read(r.rsidiv, keys::kRsiDiv);
    return r;
}

} // namespace indicators
