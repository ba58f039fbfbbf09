#pragma once
// The table from a price overlay's id to the producer of its result. The price panel, the
// readout and the swing chips read every overlay through it: an id without a producer (or with
// one of another result type) counts as absent. Each chart state owns one table holding the
// standard producers; tests and benchmarks put fixture producers on their own table or on the
// state's.
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/structure_overlays.h"
#include "chart/indicators/trend_overlays.h"

#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeindex>

namespace indicators {

class IndicatorCache;

class OverlayProducerTable {
public:
    template <class T>
    using Producer = std::function<const T &(IndicatorCache &)>;

    template <class T>
    void set(std::string_view id, Producer<T> producer)
    {
        Entry entry;
        entry.type = typeid(T);
        entry.produce = [producer = std::move(producer)](IndicatorCache &cache) -> const void * {
            return &producer(cache);
        };
        m_entries[std::string(id)] = std::move(entry);
    }
    void remove(std::string_view id);
    void clear();
    bool contains(std::string_view id) const;

    // The result of `id` for the cache's candles, or nullptr without a producer of type T.
    template <class T>
    const T *produce(std::string_view id, IndicatorCache &cache) const
    {
        const auto it = m_entries.find(id);
        if (it == m_entries.end() || it->second.type != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<const T *>(it->second.produce(cache));
    }

    // The chart's producers: ma, ema, bbi, boll, sar, supertrend, dc, kc, ichimoku, td, sr,
    // swing and rsidiv.
    void registerStandard();
    // A table holding the standard producers.
    static OverlayProducerTable standard();

private:
    struct Entry {
        std::type_index type = typeid(void);
        std::function<const void *(IndicatorCache &)> produce;
    };
    std::map<std::string, Entry, std::less<>> m_entries;
};

// The overlay results one build of the price panel reads, in the table order of the price
// panel; an overlay that is off or has no producer is null.
struct PriceOverlayResults {
    const SeriesList *ma = nullptr;
    const SeriesList *ema = nullptr;
    const plot::Series *bbi = nullptr;
    const BollingerSeries *boll = nullptr;
    const ParabolicSarSeries *sar = nullptr;
    const SupertrendSeries *supertrend = nullptr;
    const DonchianChannelSeries *dc = nullptr;
    const KeltnerChannelSeries *kc = nullptr;
    const IchimokuSeries *ichimoku = nullptr;
    const TdSequentialCounts *td = nullptr;
    const TestedZoneList *sr = nullptr;
    const SwingLevels *swing = nullptr;
    const RsiDivergenceList *rsidiv = nullptr;
};

// The enabled overlays of `enabled` (indicator ids) through `table`, in the order above.
PriceOverlayResults readPriceOverlays(IndicatorCache &cache, const QStringList &enabled, const OverlayProducerTable &table);

} // namespace indicators
