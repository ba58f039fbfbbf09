#pragma once
// A chart page in a window on a chart rig, and the random-walk candles its screenshots show.
#include "chart_state_rig.h"
#include "support/candle_generators.h"

#include "chart/page/price_chart_page.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace charttest {

// A chart page in a window of `size` on the rig's backend, with `indicators` saved as enabled.
struct PageWindow {
    QWidget window;
    chart::PriceChartScreen *page = nullptr;

    PageWindow(ChartRig &rig, QSize size, bool workspace, const QStringList &indicators = {})
    {
        if (!indicators.isEmpty()) {
            rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kIndicators), indicators);
            rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kPanelOrder), indicators);
        }
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        chart::PriceChartScreenParams params;
        params.workspace = workspace;
        params.hostHeight = workspace ? std::nullopt : std::optional<double>(size.height());
        page = new chart::PriceChartScreen(rig.services(), params);
        layout->addWidget(page);
        window.show();
    }
};

// The candles route's reply: `count` candles of a random walk (`seed`, from `start`), one hour
// apart with their real times, the newest opening at `newest`.
inline json::Object walkCandlesReply(std::uint64_t seed, int count, double start, qint64 newest, bool hasMore)
{
    const testsupport::CandleColumns walk = testsupport::randomWalkCandles(seed, std::max(count, 1), start);
    json::Array data;
    for (int i = 0; i < count; ++i) {
        const qint64 open = newest - qint64(count - 1 - i) * kHourMs;
        json::Object c;
        c["open_time_ms"] = open;
        c["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(open, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        c["open"] = walk.open[size_t(i)];
        c["high"] = walk.high[size_t(i)];
        c["low"] = walk.low[size_t(i)];
        c["close"] = walk.close[size_t(i)];
        c["volume"] = walk.volume[size_t(i)];
        data.push_back(std::move(c));
    }
    json::Object o;
    o["symbol"] = "BTC/USDT";
    o["timeframe"] = "1h";
    o["data"] = std::move(data);
    o["has_more_history"] = hasMore;
    return o;
}

// Candles of a random walk with their real times, as the screenshots show them: 300 for the first
// page, 120 older ones for the page before; `symbols` become the payload's available symbols.
inline void serveWalkCandles(ChartRig &rig, const QStringList &symbols = {})
{
    rig.backend.onHandler("GET", kCandlesPath, [symbols](const testsupport::RecordedRequest &r) {
        const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
        const qint64 newest = older ? r.query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong() - kHourMs
                                    : kFirstOpenMs + 419 * kHourMs;
        json::Object o = older ? walkCandlesReply(7, 120, 29500, newest, false) : walkCandlesReply(11, 300, 30000, newest, true);
        if (!symbols.isEmpty()) {
            json::Array list;
            for (const QString &s : symbols)
                list.push_back(json::str(s));
            o["available_symbols"] = std::move(list);
        }
        return testsupport::FakeResponse::json(200, json::encode(json::Value(std::move(o))));
    });
}

} // namespace charttest
