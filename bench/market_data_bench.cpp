// Parsing a full klines page and applying a burst of mini-ticker messages.
#include "bench_main.h"
#include "core/json.h"
#include "market_data/kline_client.h"
#include "market_data/shared_ticker_store.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QV_SHARED_FIXTURES_DIR "/exchange/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", name);
    return f.readAll();
}

// The documented klines row repeated with consecutive minute open times.
QByteArray klinesReply(int rows)
{
    const json::Value sample = json::decode(fixture("binance_fapi_v1_klines.json"));
    const json::Array &row = sample.as_array().at(0).as_array();
    json::Array out;
    out.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        json::Array r = row;
        r[0] = row[0].as_int64() + qint64(i) * 60000;
        out.push_back(std::move(r));
    }
    return json::encode(out);
}

// Combined-stream messages of the documented mini ticker for `symbols` different pairs.
QList<QByteArray> miniTickerMessages(int count, int symbols)
{
    const json::Value sample = json::decode(fixture("binance_ws_miniTicker.json"));
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        json::Value data = sample;
        const QString symbol = QStringLiteral("C%1USDT").arg(i % symbols);
        data.as_object()["s"] = json::str(symbol);
        data.as_object()["c"] = json::str(QString::number(1.0 + i * 0.001));
        json::Object wrapper;
        wrapper["stream"] = json::str(symbol.toLower() + "@miniTicker");
        wrapper["data"] = std::move(data);
        out << json::encode(wrapper);
    }
    return out;
}

void BM_ParseKlinesPage(benchmark::State &state)
{
    const QByteArray body = klinesReply(int(state.range(0)));
    for (auto _ : state) {
        auto page = market::parseBinanceKlines(body);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseKlinesPage)->Arg(1500)->Unit(benchmark::kMicrosecond);

void BM_ApplyMiniTickerMessages(benchmark::State &state)
{
    const QList<QByteArray> messages = miniTickerMessages(int(state.range(0)), 200);
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache(availability);
    market::SharedTickerStore store(cache, availability);
    // The store keeps only what was asked for: every pair of the burst is subscribed. The socket
    // this opens never connects (no event loop runs).
    QStringList symbols;
    for (int i = 0; i < 200; ++i)
        symbols << QStringLiteral("C%1USDT").arg(i);
    int owner = 0;
    store.setTickerSubscription(&owner, symbols);
    for (auto _ : state) {
        for (const QByteArray &m : messages)
            store.applyStreamMessage(m);
    }
    benchmark::DoNotOptimize(store.tickers().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * messages.size());
}
BENCHMARK(BM_ApplyMiniTickerMessages)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // the store's timers need an event dispatcher
    return runBenchmarks(argc, argv);
}
