// The chart's history paging: an older page of 300 candles, from its reply text, put in front of
// 10,000 candles with the zoom carried and the view refitted, and the indicator cache moved to the
// merged list. The budget is 2 ms.
#include "chart/candle_payload.h"
#include "chart/chart_viewport.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/older_page_merge.h"
#include "core/json.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr long long kBenchHourMs = 3600000;
constexpr long long kBenchFirstOpenMs = 1700000000000;

std::vector<chart::CandleRecord> benchCandles(int count, long long firstOpenMs)
{
    std::vector<chart::CandleRecord> out;
    out.reserve(size_t(count));
    double price = 30000;
    for (int i = 0; i < count; ++i) {
        chart::CandleRecord c;
        c.openTimeMs = firstOpenMs + i * kBenchHourMs;
        c.openTimeIsNumber = true;
        c.timestamp = QStringLiteral("2023-11-15 06:00:00");
        c.open = price;
        price += (i % 7) - 3;
        c.close = price;
        c.high = std::max(c.open, c.close) + 5;
        c.low = std::min(c.open, c.close) - 5;
        c.volume = 10 + i % 13;
        out.push_back(std::move(c));
    }
    return out;
}

// A backend reply with `count` candles ending just before `beforeMs`, numbers as the backend sends
// them (some as numeric texts).
QByteArray olderPageText(int count, long long beforeMs)
{
    json::Array data;
    for (int i = 0; i < count; ++i) {
        json::Object c;
        c["open_time_ms"] = beforeMs - (count - i) * kBenchHourMs;
        c["timestamp"] = "2023-10-30 12:00:00";
        c["open"] = "29950.5";
        c["high"] = 30010.25;
        c["low"] = "29900";
        c["close"] = 29990.75;
        c["volume"] = "12.5";
        data.push_back(std::move(c));
    }
    json::Object reply;
    reply["symbol"] = "BTC/USDT";
    reply["timeframe"] = "1h";
    reply["data"] = std::move(data);
    reply["has_more_history"] = true;
    return json::encode(json::Value(std::move(reply)));
}

void BM_ChartOlderPageMerge(benchmark::State &state)
{
    const int current = int(state.range(0));
    const auto currentList = std::make_shared<const chart::CandleList>(benchCandles(current, kBenchFirstOpenMs));
    const QByteArray page = olderPageText(300, kBenchFirstOpenMs);
    const chart::ChartScreen screen = chart::ChartScreen::of(QSize(1280, 720));
    indicators::IndicatorCache cache;
    for (auto _ : state) {
        cache.beginCandleList(currentList->series());
        const chart::CandlePayloadPtr older = chart::CandlePayload::fromObject(json::decode(page).as_object());
        const chart::OlderPageMerge merge =
            chart::mergeOlderPage(screen, *currentList, older->data(), 3.0, true, 858.0, 300.0);
        cache.beginCandleList(merge.merged->series());
        benchmark::DoNotOptimize(merge.refitRange);
    }
    state.SetItemsProcessed(state.iterations() * (current + 300));
}
BENCHMARK(BM_ChartOlderPageMerge)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
