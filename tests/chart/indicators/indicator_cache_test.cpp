// The indicator cache: hits, misses, typed entries, invalidation by key and by a new candle
// list, and continued computations that equal full ones bit for bit.
#include "chart/indicators/indicator_cache.h"

#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/indicator_test_support.h"
#include "chart/indicators/trend_overlays.h"
#include "indicator_dump.h"
#include "chart/plot_model_compare.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace indicators;
using namespace indicatortest;

namespace {

// Each call makes a new list object, even for equal candles. The cache keeps its entries only for
// the same object, so passing this to beginCandleList always counts as a new list.
std::shared_ptr<const CandleSeries> walkList(const testsupport::CandleColumns &c) { return shared(toCandleSeries(c)); }

// The text of every candle-derived entry, computed from scratch over `candles`.
std::string fullDump(const testsupport::CandleColumns &candles)
{
    // A new cache holds no earlier results to continue from, so every entry in the text comes from
    // a full computation.
    IndicatorCache fresh;
    fresh.beginCandleList(walkList(candles));
    return indicator_dump::dumpCandleDerivedEntries(fresh);
}

// Empty when the texts are equal, else where they first differ.
QString textDifference(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return {};
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    // Shows up to 80 characters before the difference. The test for short offsets avoids wrapping
    // below zero: offset 200 starts at 120, offset 50 starts at 0. If one text is a prefix of the
    // other, the offset is the shorter length, which substr still accepts.
    const size_t from = i < 80 ? 0 : i - 80;
    // The two excerpts go into a single arg call, which replaces both places at once. In separate
    // calls, a percent sign followed by a digit in the first excerpt could be taken for a place
    // marker.
    return QStringLiteral("differs at %1: ...%2... expected ...%3...")
        .arg(i)
        .arg(QString::fromStdString(actual.substr(from, 160)), QString::fromStdString(expected.substr(from, 160)));
}

} // namespace

// A macro because QVERIFY2 returns from the function it stands in: inside a helper function it
// would end only the helper and the test would run on. The do-while makes it a single statement,
// usable in an unbraced if.
#define QV_EXPECT_SAME_TEXT(actual, expected)                                                                          \
    do {                                                                                                               \
        const QString qvDiff = textDifference((actual), (expected));                                                   \
        QVERIFY2(qvDiff.isEmpty(), qPrintable(qvDiff));                                                                \
    } while (false)

class IndicatorCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whether a key is present decides a hit, not whether its value has content. Otherwise an
    // indicator with too few candles would be computed again on every request.
    void computesOnceAndKeepsEmptyResults()
    {
        IndicatorCache cache;
        int calls = 0;
        const auto compute = [&] {
            ++calls;
            return plot::Series{};
        };
        const plot::Series &first = cache.getOrCompute("k", compute);
        const plot::Series &second = cache.getOrCompute("k", compute);
        QCOMPARE(calls, 1);
        // Equal addresses show that the second call returned the stored object itself rather than
        // an equal one.
        QCOMPARE(&first, &second);
        QVERIFY(cache.contains("k"));

        int recordCalls = 0;
        const auto record = [&] {
            ++recordCalls;
            return BollingerSeries{};
        };
        // A record type lives in the same cache as plain series, each under its own key.
        cache.getOrCompute("other", record);
        cache.getOrCompute("other", record);
        QCOMPARE(recordCalls, 1);
        QCOMPARE(cache.size(), 2);
    }

    void entriesKeepTheirType()
    {
        IndicatorCache cache;
        cache.getOrCompute("ma", [] { return SeriesList{plot::Series{1, 2}}; });
        QVERIFY(cache.find<SeriesList>("ma"));
        QCOMPARE(cache.find<SeriesList>("ma")->at(0).size(), size_t(2));
        // Asking with the wrong type gives null, just as for a missing key, so find alone cannot
        // tell the two cases apart.
        QVERIFY(!cache.find<plot::Series>("ma"));
        QVERIFY(!cache.find<SeriesList>("missing"));

        // Asked for under another type, the entry is not reinterpreted: it is computed anew.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("entry \"?ma\"? requested as another type"));
        int calls = 0;
        const plot::Series &asSeries = cache.getOrCompute("ma", [&] {
            ++calls;
            return plot::Series{7};
        });
        QCOMPARE(calls, 1);
        QCOMPARE(asSeries, plot::Series{7});
        // The new result replaced the old one, so a key holds one type at a time. Two producers
        // sharing a key with different types would keep discarding each other's entry.
        QVERIFY(!cache.find<SeriesList>("ma"));
    }

    void invalidation()
    {
        IndicatorCache cache;
        const auto list = walkList(testsupport::randomWalkCandles(3, 50));
        cache.beginCandleList(list);
        // Overlay functions store their result in the cache as a side effect, so these two calls
        // account for the size of 2.
        maOverlay(cache);
        donchianOverlay(cache);
        QCOMPARE(cache.size(), 2);

        // A rebuild with the same list object keeps every entry.
        const SeriesList *stored = cache.find<SeriesList>(keys::kMa);
        cache.beginCandleList(list);
        QCOMPARE(cache.find<SeriesList>(keys::kMa), stored);

        // Removing one key leaves the others and the current list alone.
        cache.remove(keys::kMa);
        QVERIFY(!cache.contains(keys::kMa));
        QVERIFY(cache.contains(keys::kDc));

        // A new list object empties the cache, even with the same candles.
        cache.beginCandleList(shared(*list));
        QCOMPARE(cache.size(), 0);
        // All 50 candles are alike, so the first changed index equals the length: nothing differs.
        // The comparison with the old list is still made although no entry is served from it.
        QCOMPARE(cache.firstChangedIndex(), 50);
        donchianOverlay(cache);
        // Clearing also forgets the comparison with the earlier list, so the index goes back to
        // -1, the value for nothing to compare with.
        cache.clear();
        QCOMPARE(cache.size(), 0);
        QCOMPARE(cache.firstChangedIndex(), -1);
    }

    void producersReadTheCurrentList()
    {
        IndicatorCache cache;
        // Without a list the overlay still returns a first series, only an empty one, so indexing
        // it is valid.
        QVERIFY(maOverlay(cache)[0].empty());  // no list yet
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(5, 120);
        cache.beginCandleList(walkList(walk));
        const SeriesList &ma = maOverlay(cache);
        // Compared bit for bit with the plain function over the same columns, so the cached path
        // may not differ even in the last digit.
        QVERIFY(sameBits(ma[1], computeMaOverlay(walk.close)[1]));
        const IchimokuSeries &ich = ichimokuOverlay(cache);
        QVERIFY(sameBits(ich.leadingSpanB, computeIchimokuOverlay(walk.high, walk.low, walk.close).leadingSpanB));
    }

    void firstChangedIndex_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("known");  // leading candles the caller knows alike
        QTest::addColumn<int>("expected");
        QTest::newRow("last candle changed") << 0 << 0 << 299;
        QTest::newRow("one candle appended") << 1 << 0 << 300;
        // Older candles in front shift every position, so index 0 already differs and no leading
        // part can be kept.
        QTest::newRow("older page prepended") << 2 << 0 << 0;
        // Volume counts as part of a candle: a change there alone marks the candle as changed.
        QTest::newRow("volume of candle 120 changed") << 3 << 0 << 120;
        // The 299 remaining candles are all alike, so the index is the new length, one past the
        // last valid position.
        QTest::newRow("last candle dropped") << 4 << 0 << 299;
        QTest::newRow("last candle changed, the others known") << 0 << 299 << 299;
        QTest::newRow("one candle appended, the others known") << 1 << 300 << 300;
        // The known count is only where the comparison may start, not its answer: from 50 the
        // search must still go on to find the change at 120.
        QTest::newRow("candle 120 changed, 50 known") << 3 << 50 << 120;
    }
    void firstChangedIndex()
    {
        QFETCH(int, change);
        QFETCH(int, known);
        QFETCH(int, expected);
        const testsupport::CandleColumns all = testsupport::randomWalkCandles(11, 400);
        // The second argument is a count: this takes 300 candles from position 100, leaving 100
        // older ones in front for the prepended case.
        const testsupport::CandleColumns before = all.slice(100, 300);
        testsupport::CandleColumns after = before;
        if (change == 0)
            after.close.back() += 0.5;
        else if (change == 1)
            after = all.slice(100, 301);
        else if (change == 2)
            after = all.slice(0, 400);
        else if (change == 3)
            after.volume[120] += 1;
        else
            after = all.slice(100, 299);
        IndicatorCache cache;
        QCOMPARE(cache.firstChangedIndex(), -1);
        cache.beginCandleList(walkList(before));
        // The first list has nothing before it to be compared with, so the index stays -1.
        QCOMPARE(cache.firstChangedIndex(), -1);
        cache.beginCandleList(walkList(after), known);
        QCOMPARE(cache.firstChangedIndex(), expected);
    }

    // Every candle-derived entry after a new list equals, bit for bit, the entry computed from
    // scratch over that list.
    void continuedEqualsFull_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("history");
        QTest::newRow("last candle changed") << "last" << 400;
        QTest::newRow("one candle appended") << "append" << 400;
        QTest::newRow("last closed, one appended") << "close-append" << 400;
        QTest::newRow("older page prepended") << "prepend" << 400;
        QTest::newRow("same candles, new list") << "same" << 400;
        QTest::newRow("two candles back changed") << "two-back" << 400;
        QTest::newRow("older candle changed") << "older" << 400;
        QTest::newRow("last candle dropped") << "drop" << 400;
        QTest::newRow("volume of the last candle changed") << "volume" << 400;
        QTest::newRow("last candle plunged (a fear spike)") << "plunge" << 400;
        QTest::newRow("one flat candle appended") << "flat-append" << 400;
        // With a history of one candle the changed candle is also the first, so there is no
        // unchanged part to continue from.
        QTest::newRow("one candle, changed") << "last" << 1;
        QTest::newRow("one candle, one appended") << "append" << 1;
        QTest::newRow("20,000 candles, last changed") << "last" << 20000;
        QTest::newRow("20,000 candles, one appended") << "append" << 20000;
    }
    // Fills the cache over one list, replaces the list and compares all entries with a computation
    // from scratch. The fill must come before the second list, or there would be no earlier
    // results to continue and the test would prove nothing.
    void continuedEqualsFull()
    {
        QFETCH(QString, change);
        QFETCH(int, history);
        // The first list starts 200 candles in, leaving 200 older ones to prepend and 100 newer
        // ones to append. With a history of 400 it covers positions 200 to 599 of 700.
        const testsupport::CandleColumns all = testsupport::randomWalkCandles(2024, 300 + history);
        const testsupport::CandleColumns before = all.slice(200, history);
        testsupport::CandleColumns after = before;
        const int last = before.size() - 1;
        // The row "same" matches no branch on purpose: the candles stay equal and only the list
        // object is new.
        if (change == "last") {
            after.close[size_t(last)] += 0.37;
            // Raising the close may lift it above the high, so the high follows to keep the candle
            // valid.
            after.high[size_t(last)] = std::max(after.high[size_t(last)], after.close[size_t(last)]);
        } else if (change == "append") {
            after = all.slice(200, history + 1);
        } else if (change == "close-append") {
            after = all.slice(200, history + 1);
            // This index is now the candle before the appended one, so two candles at the end
            // differ from the old list, as when a live candle gets its final values and the next
            // one opens.
            after.low[size_t(last)] -= 0.5;
        } else if (change == "prepend") {
            after = all.slice(0, 600);
        } else if (change == "two-back") {
            // The change lies before the last candle, so results may be kept only up to that
            // point, not up to the last candle.
            after.high[size_t(last - 1)] += 2;
        } else if (change == "older") {
            after.close[100] -= 1;
        } else if (change == "drop") {
            after = all.slice(200, 399);
        } else if (change == "volume") {
            after.volume[size_t(last)] += 55;
        } else if (change == "plunge") {
            // The low falls by 20 % and the close is set onto it, so the candle closes at its
            // lowest price.
            after.low[size_t(last)] *= 0.8;
            after.close[size_t(last)] = after.low[size_t(last)];
        } else if (change == "flat-append") {
            // All four prices are equal and the volume is 0, so the candle has no range, an edge
            // case for any formula that divides by range or volume.
            const double c = before.close.back();
            after.append(c, c, c, c, 0);
        }
        IndicatorCache cache;
        cache.beginCandleList(walkList(before));
        fillCandleDerivedKeys(cache);
        cache.beginCandleList(walkList(after));
        QV_EXPECT_SAME_TEXT(indicator_dump::dumpCandleDerivedEntries(cache), fullDump(after));
    }

    // A live candle ticking and closing, again and again on one cache: each state equals a
    // computation from scratch.
    void liveTicksEqualFull()
    {
        const testsupport::CandleColumns all = testsupport::randomWalkCandles(99, 460);
        // A fixed seed gives the same ticks on every run, so a failing step can be repeated.
        testsupport::SeededRandom rng(5);
        IndicatorCache cache;
        testsupport::CandleColumns live = all.slice(0, 400);
        cache.beginCandleList(walkList(live));
        fillCandleDerivedKeys(cache);
        // Of the 30 steps every third appends a candle and the other 20 move the last one. Errors
        // carried from one continued result to the next would add up here, which a single change
        // cannot show.
        for (int step = 0; step < 30; ++step) {
            if (step % 3 == 2) {
                live.append(live.close.back(), live.close.back() + 0.2, live.close.back() - 0.2, live.close.back(), 0);
            } else {
                const double price = live.close.back() + rng.between(-0.8, 0.8);
                // The high and low only widen to take in the new price, as they do for a candle
                // still in progress.
                live.close.back() = price;
                live.high.back() = std::max(live.high.back(), price);
                live.low.back() = std::min(live.low.back(), price);
                live.volume.back() += 1;
            }
            cache.beginCandleList(walkList(live));
            // Some keys are skipped now and then, as when an overlay is switched off.
            if (step % 5 == 4)
                maOverlay(cache);
            else
                fillCandleDerivedKeys(cache);
            QV_EXPECT_SAME_TEXT(indicator_dump::dumpCandleDerivedEntries(cache), fullDump(live));
        }
    }

    // A tick writes over the result from two lists back only once nothing else holds it: a reader
    // that kept an older result reads the values it got, and a result nobody holds is reused.
    void olderResultsKeepTheirValuesWhileHeld()
    {
        const testsupport::CandleColumns all = testsupport::randomWalkCandles(7, 400);
        testsupport::CandleColumns live = all.slice(0, 300);
        IndicatorCache cache;
        cache.beginCandleList(walkList(live));
        // Each reader pairs the shared result with the values it had when read, so a later write
        // into the shared one would show as a difference.
        std::vector<std::pair<std::shared_ptr<const SeriesList>, SeriesList>> readers;
        // Only an address to compare with, not an owner: the result may be gone or overwritten, so
        // it must not be read through.
        const double *released = nullptr;
        bool reused = false;
        for (int step = 0; step < 12; ++step) {
            const SeriesList &ma = maOverlay(cache);
            reused = reused || (released && !ma.empty() && ma.front().data() == released);
            // Every third result is held by a reader, with a copy of what it read; the others are
            // let go.
            std::shared_ptr<const SeriesList> held = cache.sharedOf(ma);
            QVERIFY(held);
            // Steps 0, 3, 6 and 9 are held to the end. The others lose their holder when the loop
            // body ends, after the next list has begun.
            if (step % 3 == 0)
                readers.emplace_back(held, *held);
            else if (!held->empty())
                released = held->front().data();
            // Steps 3, 7 and 11 append a candle, so held results must survive a growing list as
            // well as a changed last candle.
            if (step % 4 == 3)
                live.append(live.close.back(), live.close.back() + 0.3, live.close.back() - 0.3, live.close.back(), 2);
            else
                live.close.back() += (step % 2 ? -0.45 : 0.6);
            live.high.back() = std::max(live.high.back(), live.close.back());
            live.low.back() = std::min(live.low.back(), live.close.back());
            cache.beginCandleList(walkList(live));
        }
        for (const auto &[held, copy] : readers) {
            QCOMPARE(held->size(), copy.size());
            for (size_t k = 0; k < copy.size(); ++k)
                QVERIFY(charttest::sameSeriesBits((*held)[k], copy[k]));
        }
        // Guards the test itself: a cache that allocated anew each time would pass every check
        // above without overwriting anything.
        QVERIFY2(reused, "no released result was written over");
        // Writing into old storage must leave no stale values behind, so the final state is also
        // compared with a full computation.
        QV_EXPECT_SAME_TEXT(indicator_dump::dumpCandleDerivedEntries(cache), fullDump(live));
    }
};

QV_TEST_CLASS(IndicatorCacheTest)
#include "indicator_cache_test.moc"
