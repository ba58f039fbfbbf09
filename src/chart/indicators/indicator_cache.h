#pragma once
// The chart's store of computed indicator results: one entry per key text, computed at most
// once per candle list. The key fixes the result type: an entry is only ever read back as the
// type its producer stored.
//
// A new candle list (beginCandleList) empties the store. The entries of the previous list are
// kept aside until the new ones are built: a producer that saved checkpoints continues from
// them when the new list equals the previous one up to some candle (firstChangedIndex), and
// produces exactly what a computation from scratch would.
#include "plot/series.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace market {
struct Kline;
}

namespace indicators {

// The candle fields the producers read: one double per candle, oldest first.
struct CandleSeries {
    plot::Series open;
    plot::Series high;
    plot::Series low;
    plot::Series close;
    plot::Series volume;
};

CandleSeries candleSeriesFromKlines(std::span<const market::Kline> klines);

// What a producer that continues from checkpoints returns and stores.
template <class T, class C>
struct Resumable {
    T value;
    C checkpoint;
    // How many leading values of every series of `value` were copied from the previous result
    // (0: not said). The cache hands that previous result back as the spare of the next run.
    int sameAsPrevious = 0;
};

// The previous list's entry of a key, handed to its producer after a new candle list arrived.
// Candles before firstChanged are the same in both lists (every field, bit for bit).
template <class T, class C>
struct ResumeFrom {
    const T &previous;
    const C &checkpoint;
    int firstChanged;
    // The result before `previous`, which nothing reads any more: a run may move it into its
    // output and write over it instead of copying the whole history again. Its series equal
    // `previous`'s before `spareSame`. Null when there is none.
    T *spare = nullptr;
    int spareSame = 0;
};

class IndicatorCache {
public:
    IndicatorCache();
    ~IndicatorCache();
    IndicatorCache(const IndicatorCache &) = delete;
    IndicatorCache &operator=(const IndicatorCache &) = delete;

    // A new candle list: every entry is dropped from view; the previous list's entries stay
    // aside for their producers to continue from. The same list object again changes nothing.
    // `knownSame` leading candles are known to be the previous list's (not compared again).
    void beginCandleList(std::shared_ptr<const CandleSeries> candles, int knownSame = 0);
    // The current list (empty fields before the first one).
    const CandleSeries &candles() const;
    // The first candle whose fields differ between the previous list and the current one (the
    // shorter length when one is a prefix of the other); -1 when there was no previous list.
    int firstChangedIndex() const { return m_firstChanged; }

    // The stored entry of `key` when there is one of type T, else nullptr.
    template <class T>
    const T *find(std::string_view key) const
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.type != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<const T *>(it->second.value.get());
    }
    bool contains(std::string_view key) const { return m_entries.find(key) != m_entries.end(); }
    // The stored entry `stored` refers to, shared (it outlives its removal from the store); null
    // when `stored` is not an entry of the current list.
    template <class T>
    std::shared_ptr<const T> sharedOf(const T &stored) const
    {
        for (const auto &[key, entry] : m_entries)
            if (entry.value.get() == static_cast<const void *>(&stored) && entry.type == std::type_index(typeid(T)))
                return std::static_pointer_cast<const T>(entry.value);
        return nullptr;
    }
    int size() const { return int(m_entries.size()); }

    // The stored entry of `key`; when there is none, compute() runs once and its result is
    // stored first. A stored empty result is a valid entry and is not recomputed. The reference
    // stays valid until the entry is removed or the store emptied.
    template <class F>
    const std::decay_t<std::invoke_result_t<F &>> &getOrCompute(std::string_view key, F &&compute)
    {
        using T = std::decay_t<std::invoke_result_t<F &>>;
        if (const T *stored = storedOrMismatch<T>(key))
            return *stored;
        auto value = std::make_shared<const T>(compute());
        const T &ref = *value;
        store(key, typeid(T), std::move(value), typeid(void), nullptr);
        return ref;
    }

    // Like getOrCompute for a producer that saves checkpoints: compute receives a pointer to the
    // previous list's entry and checkpoint (nullptr when there is none to continue from) and
    // returns a Resumable<T, C>.
    template <class T, class C, class F>
    const T &getOrResume(std::string_view key, F &&compute)
    {
        if (const T *stored = storedOrMismatch<T>(key))
            return *stored;
        const ResumeFrom<T, C> *from = nullptr;
        std::optional<ResumeFrom<T, C>> held;
        std::shared_ptr<const void> previous, spareHeld;
        const auto prev = m_previous.find(key);
        if (m_firstChanged >= 0 && prev != m_previous.end() && prev->second.type == std::type_index(typeid(T))
            && prev->second.checkpointType == std::type_index(typeid(C))) {
            Entry &was = prev->second;
            previous = was.value;
            // The result the previous one continued is written over only when this entry is its
            // last holder: a reader that still has it keeps its values.
            if (was.older && was.older.use_count() == 1)
                spareHeld = std::exchange(was.older, nullptr);
            T *spare = static_cast<T *>(const_cast<void *>(spareHeld.get()));
            held.emplace(ResumeFrom<T, C>{*static_cast<const T *>(was.value.get()),
                                          *static_cast<const C *>(was.checkpoint.get()), m_firstChanged, spare,
                                          spare ? was.olderSame : 0});
            from = &*held;
        }
        Resumable<T, C> result = compute(from);
        const int sameAsPrevious = from ? std::max(0, result.sameAsPrevious) : 0;
        held.reset();
        // Made writable: it may be the spare of a later run once nothing else holds it.
        auto value = std::make_shared<T>(std::move(result.value));
        auto checkpoint = std::make_shared<const C>(std::move(result.checkpoint));
        const T &ref = *value;
        store(key, typeid(T), std::move(value), typeid(C), std::move(checkpoint));
        if (previous && sameAsPrevious > 0) {
            Entry &made = m_entries.find(key)->second;
            made.older = std::move(previous);
            made.olderSame = sameAsPrevious;
        }
        return ref;
    }

    // Drops one key (the data behind it changed); its next request computes it from scratch.
    void remove(std::string_view key);
    // Drops every entry, the previous list's ones included.
    void clear();

private:
    struct Entry {
        std::type_index type = typeid(void);
        std::shared_ptr<const void> value;
        std::type_index checkpointType = typeid(void);
        std::shared_ptr<const void> checkpoint;
        // The result `value` continued (made by getOrResume, so writable), kept as the spare of
        // the next run of the key; its series equal value's before olderSame.
        std::shared_ptr<const void> older;
        int olderSame = 0;
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    template <class T>
    const T *storedOrMismatch(std::string_view key)
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        if (it->second.type == std::type_index(typeid(T)))
            return static_cast<const T *>(it->second.value.get());
        reportTypeMismatch(key);
        m_entries.erase(it);
        return nullptr;
    }
    void store(std::string_view key, std::type_index type, std::shared_ptr<const void> value,
               std::type_index checkpointType, std::shared_ptr<const void> checkpoint);
    static void reportTypeMismatch(std::string_view key);

    Map m_entries;
    Map m_previous;
    std::shared_ptr<const CandleSeries> m_candles;
    int m_firstChanged = -1;
};

} // namespace indicators
