/*
 * Supplies indicator tests with input candles and with ways to compare the resulting series.
 * Candles come either from a recorded klines reply or from the generators, both end up as a
 * CandleSeries, and shared() wraps one for an IndicatorCache. Absent values are NaN, which the
 * comparisons treat explicitly. seriesMismatch() describes the first difference as text and
 * QV_EXPECT_SERIES turns that text into a test failure. A fixture that is missing or does not
 * parse ends the whole program through qFatal.
 */
#pragma once
// Helpers of the indicator tests: the real klines fixture as candle fields, series
// comparisons with a tolerance or bit for bit.
#include "chart/indicators/indicator_cache.h"
#include "market_data/kline_client.h"
#include "support/candle_generators.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace indicatortest {

// Being NaN, it is not equal to itself, so test for it with std::isnan and not with ==.
inline constexpr double na = plot::kAbsent;

inline QByteArray fixtureBytes(const char *name)
{
    QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/exchange/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", name);
    return f.readAll();
}

// The ten real 1-minute candles of the spot klines fixture.
inline indicators::CandleSeries fixtureCandles()
{
    const auto klines = market::parseBinanceKlines(fixtureBytes("binance_api_v3_klines.json"));
    // Tests address these candles by fixed index, so any other count stops here.
    if (!klines || klines->size() != 10)
        qFatal("The spot klines fixture did not parse into ten candles");
    return indicators::candleSeriesFromKlines(std::span<const market::Kline>(klines->constData(), size_t(klines->size())));
}

inline indicators::CandleSeries toCandleSeries(const testsupport::CandleColumns &c)
{
    // Filled by position: the order must match the members of CandleSeries.
    return indicators::CandleSeries{c.open, c.high, c.low, c.close, c.volume};
}

inline std::shared_ptr<const indicators::CandleSeries> shared(indicators::CandleSeries s)
{
    return std::make_shared<const indicators::CandleSeries>(std::move(s));
}

inline plot::Series series(std::initializer_list<double> v) { return plot::Series(v); }

inline plot::Series ramp(int count, double first = 1, double step = 1)
{
    plot::Series out;
    // ramp(4, 10, 5) gives 10, 15, 20, 25. Multiplying instead of adding up keeps rounding errors
    // from accumulating.
    for (int i = 0; i < count; ++i)
        out.push_back(first + step * i);
    return out;
}

// Empty when `actual` matches `expected` (same length, absent at the same indexes, values
// within `tolerance`); otherwise a description of the first difference.
inline QString seriesMismatch(const plot::Series &actual, const plot::Series &expected, double tolerance)
{
    if (actual.size() != expected.size())
        return QStringLiteral("length %1, expected %2").arg(actual.size()).arg(expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const double a = actual[i];
        const double e = expected[i];
        // The tolerance is inclusive. Two equal infinities do not match, because their difference
        // is NaN.
        const bool ok = (std::isnan(a) && std::isnan(e)) || (!std::isnan(a) && !std::isnan(e) && std::abs(a - e) <= tolerance);
        if (!ok)
            return QStringLiteral("index %1: %2, expected %3").arg(i).arg(a, 0, 'g', 17).arg(e, 0, 'g', 17);
    }
    return {};
}

inline bool sameBits(const plot::Series &a, const plot::Series &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return false;
    return true;
}

// Indexes that hold a value.
inline QList<int> presentIndexes(const plot::Series &s)
{
    QList<int> out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isnan(s[i]))
            out << int(i);
    return out;
}

// Both ends are included, for comparison with presentIndexes(): 6 and 9 give 6, 7, 8, 9. It is
// empty if `last` is below `first`.
inline QList<int> indexRange(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

} // namespace indicatortest

// Lets a series be a column of a data-driven test.
Q_DECLARE_METATYPE(plot::Series)

#define QV_EXPECT_SERIES(actual, expected, tolerance)                                                                  \
    do {                                                                                                               \
        const QString qvMismatch = indicatortest::seriesMismatch((actual), (expected), (tolerance));                  \
        QVERIFY2(qvMismatch.isEmpty(), qPrintable(qvMismatch));                                                        \
    } while (false)
