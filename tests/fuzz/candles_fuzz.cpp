// Any bytes as an exchange reply: the candle, price and ticker parsers never fault, candles
// keep real dates, and derived buckets of any candle stay within them.
#include "market_data/fallback_ticker_cache.h"
#include "market_data/kline_client.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<market::KlineList> candles = market::parseBinanceKlines(bytes)) {
        for (const market::Kline &k : *candles) {
            if (k.openTimeMs < market::kEarliestKlineTimeMs || k.openTimeMs > market::kLatestKlineTimeMs)
                std::abort();
            for (const auto &[base, n] : {std::pair<const char *, int>{"1d", 2}, {"1d", 5}, {"1M", 3}, {"1M", 12}}) {
                const qint64 bucket = market::bucketOpenTime(k.openTimeMs, QString::fromLatin1(base), n);
                if (bucket > k.openTimeMs)
                    std::abort();
            }
        }
        (void)market::mergeKlineBuckets(*candles, true, 300, 2, QStringLiteral("1d"));
        (void)market::mergeKlineBuckets(*candles, false, 300, 3, QStringLiteral("1M"));
    }
    (void)market::parseFuturesPrices(bytes);
    (void)market::parse24hTickers(bytes);
    return 0;
}
