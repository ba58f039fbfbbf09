// One price check pass over the user's alerts, and decoding the all-prices reply it starts from.
#include "bench_main.h"
#include "alerts/price_alert_monitor.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/kline_client.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// 200 armed alerts over 300 coins, none of them reached, so a pass compares every alert and
// starts no request.
void BM_PriceAlertCheck(benchmark::State &state)
{
    market::BinanceAvailability availability;
    alerts::PriceAlertMonitor monitor{market::FallbackTickerCache(availability)};
    const QString token = QStringLiteral("bench-token");
    // The same token goes to the start, the list and the check, so all three concern one session.
    monitor.startPriceAlertMonitor(token);
    alerts::PriceAlertList list;
    for (int i = 0; i < 200; ++i) {
        alerts::PriceAlert a;
        a.id = i;
        // With 200 alerts, `i % 300` is just `i`: every alert has its own coin, and COIN200 to
        // COIN299 have a price but no alert.
        a.symbol = QStringLiteral("COIN%1").arg(i % 300);
        a.isUp = i % 2 == 0;
        // The prices below run from 100 to 399, so an upward target of 1000000 and a downward one
        // of 0.5 both stay out of reach.
        a.targetPrice = a.isUp ? QStringLiteral("1000000") : QStringLiteral("0.5");
        a.frequency = alerts::PriceAlertFrequency::everyTime;
        a.enabled = true;
        a.armed = true;
        list.alerts.append(a);
    }
    monitor.applyPriceAlertList(token, list);
    // Keys carry a USDT suffix that the alerts' symbols lack: COIN7 goes with COIN7USDT.
    QHash<QString, double> prices;
    for (int i = 0; i < 300; ++i)
        prices.insert(QStringLiteral("COIN%1USDT").arg(i), 100.0 + i);
    for (auto _ : state)
        monitor.checkAgainst(token, prices);
    // Counts alerts, not passes; the 200 must follow the loop that fills the list.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_PriceAlertCheck)->Unit(benchmark::kMicrosecond);

void BM_DecodeAllFuturesPrices(benchmark::State &state)
{
    // Built before the timed loop, so only the parsing is measured.
    QByteArray body = "[";
    for (int i = 0; i < 600; ++i) {
        if (i > 0)
            body += ',';
        // Prices are quoted texts with four decimals: entry 1 reads "100.3700".
        body += "{\"symbol\":\"COIN" + QByteArray::number(i) + "USDT\",\"price\":\"" + QByteArray::number(100.0 + i * 0.37, 'f', 4)
              + "\",\"time\":1589437530011}";
    }
    body += "]";
    for (auto _ : state) {
        std::optional<market::PriceMap> map = market::parseFuturesPrices(body);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeAllFuturesPrices)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
